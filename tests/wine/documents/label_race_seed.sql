-- The label download race under Wine: users 1 and 2 of company 2 share one label folder and select
-- parcels whose labels take the same file names, each with bytes of its own.
INSERT INTO PARAM_KONF (TYP, ID_OBIEKTU, KOD, WARTOSC, ID_FIRMY) VALUES ('u', 1, 'PdfKatalog', 'C:\paczki-wspolny', 2),
  ('u', 2, 'PdfKatalog', 'C:\paczki-wspolny', 2);
INSERT INTO AUK_PACZKA (ID_PACZKI, KOD_OPERATORA, KONTRAHENT, NR_PACZKI, ID_WYSLANE, DATA_NADANIA) VALUES
  (101, 'DPD', 'Sklep', 'NR1', 1, '2024-05-06'), (102, 'DPD', 'Sklep', 'NR2', 1, '2024-05-06'), (103, 'DPD', 'Sklep', 'NR3', 1, '2024-05-06'),
  (104, 'DPD', 'Sklep', 'NR4', 1, '2024-05-06'), (105, 'DPD', 'Sklep', 'NR5', 1, '2024-05-06'), (106, 'DPD', 'Sklep', 'NR6', 1, '2024-05-06'),
  (107, 'DPD', 'Sklep', 'NR7', 1, '2024-05-06'), (108, 'DPD', 'Sklep', 'NR8', 1, '2024-05-06'), (109, 'DPD', 'Sklep', 'NR9', 1, '2024-05-06'),
  (110, 'DPD', 'Sklep', 'NR10', 1, '2024-05-06'), (111, 'DPD', 'Sklep', 'NR11', 1, '2024-05-06'), (112, 'DPD', 'Sklep', 'NR12', 1, '2024-05-06'),
  (113, 'DPD', 'Sklep', 'NR13', 1, '2024-05-06'), (114, 'DPD', 'Sklep', 'NR14', 1, '2024-05-06'), (115, 'DPD', 'Sklep', 'NR15', 1, '2024-05-06'),
  (116, 'DPD', 'Sklep', 'NR16', 1, '2024-05-06'), (117, 'DPD', 'Sklep', 'NR17', 1, '2024-05-06'), (118, 'DPD', 'Sklep', 'NR18', 1, '2024-05-06'),
  (119, 'DPD', 'Sklep', 'NR19', 1, '2024-05-06'), (120, 'DPD', 'Sklep', 'NR20', 1, '2024-05-06'), (201, 'DPD', 'Sklep', 'NR1', 1, '2024-05-06'),
  (202, 'DPD', 'Sklep', 'NR2', 1, '2024-05-06'), (203, 'DPD', 'Sklep', 'NR3', 1, '2024-05-06'), (204, 'DPD', 'Sklep', 'NR4', 1, '2024-05-06'),
  (205, 'DPD', 'Sklep', 'NR5', 1, '2024-05-06'), (206, 'DPD', 'Sklep', 'NR6', 1, '2024-05-06'), (207, 'DPD', 'Sklep', 'NR7', 1, '2024-05-06'),
  (208, 'DPD', 'Sklep', 'NR8', 1, '2024-05-06'), (209, 'DPD', 'Sklep', 'NR9', 1, '2024-05-06'), (210, 'DPD', 'Sklep', 'NR10', 1, '2024-05-06'),
  (211, 'DPD', 'Sklep', 'NR11', 1, '2024-05-06'), (212, 'DPD', 'Sklep', 'NR12', 1, '2024-05-06'), (213, 'DPD', 'Sklep', 'NR13', 1, '2024-05-06'),
  (214, 'DPD', 'Sklep', 'NR14', 1, '2024-05-06'), (215, 'DPD', 'Sklep', 'NR15', 1, '2024-05-06'), (216, 'DPD', 'Sklep', 'NR16', 1, '2024-05-06'),
  (217, 'DPD', 'Sklep', 'NR17', 1, '2024-05-06'), (218, 'DPD', 'Sklep', 'NR18', 1, '2024-05-06'), (219, 'DPD', 'Sklep', 'NR19', 1, '2024-05-06'),
  (220, 'DPD', 'Sklep', 'NR20', 1, '2024-05-06');
INSERT INTO ZAZNACZONE (ID_SESJI, ID) VALUES
  (1, 101), (1, 102), (1, 103), (1, 104), (1, 105), (1, 106), (1, 107), (1, 108), (1, 109), (1, 110),
  (1, 111), (1, 112), (1, 113), (1, 114), (1, 115), (1, 116), (1, 117), (1, 118), (1, 119), (1, 120),
  (2, 201), (2, 202), (2, 203), (2, 204), (2, 205), (2, 206), (2, 207), (2, 208), (2, 209), (2, 210),
  (2, 211), (2, 212), (2, 213), (2, 214), (2, 215), (2, 216), (2, 217), (2, 218), (2, 219), (2, 220);
INSERT INTO AUK_ETYKIETA (ID_PACZKI, ETYKIETA, FORMAT) VALUES
  (101, CAST('%PDF 101' AS BLOB), 'pdf'), (102, CAST('%PDF 102' AS BLOB), 'pdf'), (103, CAST('%PDF 103' AS BLOB), 'pdf'),
  (104, CAST('%PDF 104' AS BLOB), 'pdf'), (105, CAST('%PDF 105' AS BLOB), 'pdf'), (106, CAST('%PDF 106' AS BLOB), 'pdf'),
  (107, CAST('%PDF 107' AS BLOB), 'pdf'), (108, CAST('%PDF 108' AS BLOB), 'pdf'), (109, CAST('%PDF 109' AS BLOB), 'pdf'),
  (110, CAST('%PDF 110' AS BLOB), 'pdf'), (111, CAST('%PDF 111' AS BLOB), 'pdf'), (112, CAST('%PDF 112' AS BLOB), 'pdf'),
  (113, CAST('%PDF 113' AS BLOB), 'pdf'), (114, CAST('%PDF 114' AS BLOB), 'pdf'), (115, CAST('%PDF 115' AS BLOB), 'pdf'),
  (116, CAST('%PDF 116' AS BLOB), 'pdf'), (117, CAST('%PDF 117' AS BLOB), 'pdf'), (118, CAST('%PDF 118' AS BLOB), 'pdf'),
  (119, CAST('%PDF 119' AS BLOB), 'pdf'), (120, CAST('%PDF 120' AS BLOB), 'pdf'), (201, CAST('%PDF 201' AS BLOB), 'pdf'),
  (202, CAST('%PDF 202' AS BLOB), 'pdf'), (203, CAST('%PDF 203' AS BLOB), 'pdf'), (204, CAST('%PDF 204' AS BLOB), 'pdf'),
  (205, CAST('%PDF 205' AS BLOB), 'pdf'), (206, CAST('%PDF 206' AS BLOB), 'pdf'), (207, CAST('%PDF 207' AS BLOB), 'pdf'),
  (208, CAST('%PDF 208' AS BLOB), 'pdf'), (209, CAST('%PDF 209' AS BLOB), 'pdf'), (210, CAST('%PDF 210' AS BLOB), 'pdf'),
  (211, CAST('%PDF 211' AS BLOB), 'pdf'), (212, CAST('%PDF 212' AS BLOB), 'pdf'), (213, CAST('%PDF 213' AS BLOB), 'pdf'),
  (214, CAST('%PDF 214' AS BLOB), 'pdf'), (215, CAST('%PDF 215' AS BLOB), 'pdf'), (216, CAST('%PDF 216' AS BLOB), 'pdf'),
  (217, CAST('%PDF 217' AS BLOB), 'pdf'), (218, CAST('%PDF 218' AS BLOB), 'pdf'), (219, CAST('%PDF 219' AS BLOB), 'pdf'),
  (220, CAST('%PDF 220' AS BLOB), 'pdf');
