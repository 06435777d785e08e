-- The label download benchmark: user 7 of company 3 has 200 DPD parcels selected, each with a PDF
-- label of 2 KB; the label folder is set by the benchmark.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA)
  SELECT i, 'DPD', 'Kontrahent ' || i, 'NR' || i, 40 + i, '2024-05-06' FROM n;
INSERT INTO ZAZNACZONE (ID_SESJI, ID) SELECT 7, ID_PACZKI FROM AUK_PACZKA;
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT)
  SELECT ID_PACZKI, CAST('%PDF-1.4 ' || hex(randomblob(1020)) AS BLOB), 'pdf' FROM AUK_PACZKA;
