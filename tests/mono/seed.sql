-- The .NET host's database (tests/mono), after the list hosts' rows (tests/wine/list/seed.sql): one
-- RUCH point for the refresh to count, and PWR's apaczka points text cut short, whose error text the
-- refresh's result carries.
INSERT INTO AUK_PUNKTY_OPERATORA (KOD_PUNKTU, ULICA, MIEJSCOWOSC, KOD_OPERATORA) VALUES ('R1', 'Żeromskiego 2', 'Łódź', 'RUCH');
INSERT INTO AUK_APACZKA_PUNKTY (KOD_OPERATORA, PUNKTY) VALUES ('PWR', '{"status": 200, "message": "", "response": {"points": [');
