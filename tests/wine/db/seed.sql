-- The host database of the Wine tests (SQLite, run on the stand-in's fresh file).
UPDATE auk_paczka_operatorzy SET tryb_testowy = 1 WHERE kod_operatora = 'SHIPX';
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (5, X'255044460001FF', 'pdf');
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (6, NULL, 'zpl');
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES (7, zeroblob(3145728), 'pdf');
