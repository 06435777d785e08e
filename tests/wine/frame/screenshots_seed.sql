-- The data behind the screenshots (screenshots.cpp): one user per scene, label folders below
-- C:\paczki-zrzuty, which the program makes. One statement per line.
INSERT INTO PARAM_PACZEK (ID_FIRMY, KOD, WARTOSC) VALUES (2, 'SHIPXZbiorczeEtykiety', 'Nie'), (3, 'SHIPXZbiorczeEtykiety', 'Tak');
-- 1: one label whose folder was deleted: the folder chooser, then whether to open the file.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES (11, 'DPD', 'Hurtownia Łącka', 'NR11', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (1, 11);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 1, 'PdfKatalog', 'C:\paczki-zrzuty\etykiety\usunięty', 2);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (11, CAST('%PDF 11' AS BLOB), 'pdf');
-- 2: two labels: whether to download the selection, then whether to open the folder.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES (21, 'SHIPX', 'Nowak', 'NR21', 1, '2024-05-06'), (22, 'SHIPX', 'Wójcik', 'NR22', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (2, 21), (2, 22);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 2, 'PdfKatalog', 'C:\paczki-zrzuty\etykiety', 2);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (21, CAST('%PDF 21' AS BLOB), 'pdf'), (22, CAST('%PDF 22' AS BLOB), 'pdf');
-- 3: a parcel id beyond int32: the information box with the failure.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES (31, 'DPD', 'Nowak', 'NR31', 1, '2024-05-06'), (3000000000, 'DPD', 'Duży', 'NR32', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (3, 31), (3, 3000000000);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 3, 'PdfKatalog', 'C:\paczki-zrzuty\etykiety', 2);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (31, CAST('%PDF 31' AS BLOB), 'pdf');
-- 4: nothing selected for printing: the modal message window.
-- 5 (company 3): two ShipX parcels printed as one combined PDF label: the message and progress windows.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES (51, 'SHIPX', 'Sklep', '651', 0, ''), (52, 'SHIPX', 'Sklep', '652', 0, '');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (5, 51), (5, 52);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (0, CAST('%PDF-1.4 zbiorcza' AS BLOB), 'pdf');
INSERT INTO INTER_RAPORT_UZYTKOWNIK (ID_UZYTKOWNIKA, ID_RAPORTU, DRUKARKA) VALUES (5, 150, 'PDF1');
-- 6: one ZPL label and no thermal printer: the printer chooser over the message window.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES (61, 'INPOST', 'Sklep', '661', 0, '');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (6, 61);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (61, CAST('^XA^XZ' AS BLOB), 'zpl');
-- 7: a pickup protocol: whether to open it.
INSERT INTO AUK_PROTOKOL (ID_UZYTKOWNIKA, ID_OBIEKTU, PROTOKOL) VALUES (7, 9, X'255044462D312E34');
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 7, 'PdfKatalog', 'C:\paczki-zrzuty\etykiety', 2);
