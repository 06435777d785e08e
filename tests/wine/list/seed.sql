-- The operator point list's host tests (tests/wine/list, natively tests/native/points/list_hosts_test.cpp):
-- KONTRAHENT rows of four operators interleaved; each list reads its operator's rows in this order.
-- APACZKA's second row has no id, so a read of APACZKA ends after its first row.
INSERT INTO KONTRAHENT (ID_KONTRAHENTA, NIP, KOD_POCZTOWY, WOJEWODZTWO, ULICA_LOKAL, MIEJSCOWOSC, UWAGI, WYROZNIK) VALUES
  (101, '5250001009', '00-950', 'mazowieckie', 'Świętokrzyska 31/33', 'Warszawa', 'Przy kasie, obok poczty', 'RUCH'),
  (201, '6750000158', '30-001', 'małopolskie', 'Rynek Główny 1', 'Kraków', NULL, 'APACZKA'),
  (102, NULL, NULL, NULL, NULL, NULL, NULL, 'RUCH'),
  (301, '5830001217', '80-001', 'pomorskie', 'Długa 5', 'Gdańsk', 'Paczkomat', 'PACZKOMATY'),
  (NULL, '7770002296', '60-001', 'wielkopolskie', 'Półwiejska 2', 'Poznań', NULL, 'APACZKA'),
  (103, '7250001006', '90-001', 'łódzkie', 'Piotrkowska 1', 'Łódź', 'Róg ulicy', 'RUCH'),
  (203, '8970001033', '50-001', 'dolnośląskie', 'Świdnicka 3', 'Wrocław', NULL, 'APACZKA'),
  (401, '1130001129', '00-001', 'mazowieckie', 'Inna 1', 'Warszawa', NULL, 'INNY');
