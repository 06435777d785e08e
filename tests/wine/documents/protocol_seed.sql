-- The protocol export's Wine test: one user per case, folders inside the Wine prefix's drive C.
-- 1: a protocol and a label folder that the test creates.
INSERT INTO AUK_PROTOKOL (ID_UZYTKOWNIKA, ID_OBIEKTU, PROTOKOL) VALUES (1, 9, X'255044462D312E3420707277737A79');
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 1, 'PdfKatalog', 'C:\paczki-protokol\etykiety', 2);
-- 2: a protocol and a label folder that no longer exists.
INSERT INTO AUK_PROTOKOL (ID_UZYTKOWNIKA, ID_OBIEKTU, PROTOKOL) VALUES (2, 9, X'25504446206472756769');
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 2, 'PdfKatalog', 'C:\paczki-protokol\usuniety', 2);
-- 3: nothing at all.
-- 4: a protocol and a label folder whose protocol file the test keeps locked.
INSERT INTO AUK_PROTOKOL (ID_UZYTKOWNIKA, ID_OBIEKTU, PROTOKOL) VALUES (4, 9, X'2550444620637A77617274');
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 4, 'PdfKatalog', 'C:\paczki-protokol\zablokowany', 2);
