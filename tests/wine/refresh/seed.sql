-- The host database of the refresh's Wine test: ShipX in production mode, two RUCH points in the
-- carrier's own list, one apaczka point for PWR.
UPDATE auk_paczka_operatorzy SET tryb_testowy = 0 WHERE kod_operatora = 'SHIPX';
INSERT INTO AUK_PUNKTY_OPERATORA (KOD_PUNKTU, ULICA, MIEJSCOWOSC, KOD_OPERATORA) VALUES
  ('R1', 'Długa', 'Gdańsk', 'RUCH'), ('R2', 'Krótka', 'Łódź', 'RUCH');
INSERT INTO AUK_APACZKA_PUNKTY (KOD_OPERATORA, PUNKTY) VALUES ('PWR',
  '{"response":{"points":{"W1":{"type":"PUDO","name":"Żabka","address":{"street":"Żytnia","house_number":"3","postal_code":"01-014","city":"Warszawa"},"option_cod":false,"option_send":true,"option_deliver":true,"distance":0,"foreign_address_id":"W1"}}}}');
