-- Nothing to seed: each test stores its user's thermal printer through the gateway.
SELECT 1;
