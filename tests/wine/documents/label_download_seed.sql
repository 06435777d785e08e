-- The label download's Wine test: one user per case in company 2 (the combined label in company
-- 5, lower-case "tak" in company 6); label folders below C:\paczki-etykiety, which the test makes.
INSERT INTO PARAM_PACZEK (ID_FIRMY, KOD, WARTOSC) VALUES (2, 'SHIPXZbiorczeEtykiety', 'Nie'),
  (5, 'SHIPXZbiorczeEtykiety', 'Tak'), (6, 'SHIPXZbiorczeEtykiety', 'tak');
-- 1: nothing selected.
-- 2: two parcels; the group question is answered no.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES
  (21, 'SHIPX', 'Nowak', 'NR21', 1, '2024-05-06'), (22, 'SHIPX', 'Kowalski', 'NR22', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (2, 21), (2, 22);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 2, 'PdfKatalog', 'C:\paczki-etykiety\u2', 2);
-- 3: two ShipX parcels in company 5, whose labels the database combines (parcel id 0).
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES
  (31, 'SHIPX', 'Nowak', 'NR31', 1, '2024-05-06'), (32, 'SHIPX', 'Kowalski', 'NR32', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (3, 31), (3, 32);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 3, 'PdfKatalog', 'C:\paczki-etykiety\u3', 5);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (0, CAST('%PDF zbiorcza' AS BLOB), 'PDF'),
  (31, CAST('%PDF 31' AS BLOB), 'pdf'), (32, CAST('%PDF 32' AS BLOB), 'pdf');
-- 4: a label folder that no longer exists; two PDF labels.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES
  (41, 'DPD', 'Nowak', 'NR41', 1, '2024-05-06'), (42, 'DPD', 'Wójcik', 'NR42', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (4, 41), (4, 42);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 4, 'PdfKatalog', 'C:\paczki-etykiety\usuniety', 2);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (41, CAST('%PDF 41' AS BLOB), 'pdf'),
  (42, CAST('%PDF 42' AS BLOB), 'pdf');
-- 5: one Polish Post parcel of dispatch 881.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES
  (51, 'POCZTAPOL', 'Hurtownia Łącka', 'PL51', 881, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (5, 51);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 5, 'PdfKatalog', 'C:\paczki-etykiety\u5', 2);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (51, CAST('%PDF 51' AS BLOB), 'pdf');
-- 6: the second parcel's id is beyond int32.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES
  (61, 'DPD', 'Nowak', 'NR61', 1, '2024-05-06'), (3000000000, 'DPD', 'Duży', 'NR62', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (6, 61), (6, 3000000000);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 6, 'PdfKatalog', 'C:\paczki-etykiety\u6', 2);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (61, CAST('%PDF 61' AS BLOB), 'pdf');
-- 8: ShipX parcels in company 6, whose switch is "tak": fetched one by one; the third label is missing.
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES
  (81, 'SHIPX', 'Zakład Usług Różnych', 'NR81', 1, '2024-05-06'), (82, 'SHIPX', '', 'NR82', 1, '2024-05-06'),
  (83, 'SHIPX', 'Brak', 'NR83', 1, '2024-05-06'), (84, 'SHIPX', 'Nowak', 'NR84', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES (8, 81), (8, 82), (8, 83), (8, 84);
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 8, 'PdfKatalog', 'C:\paczki-etykiety\u8', 6);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (81, CAST('%PDF 81' AS BLOB), 'pdf'),
  (82, CAST('%PDF 82' AS BLOB), 'pdf'), (84, CAST('%PDF 84' AS BLOB), 'pdf');
