-- Data rights for the office's everyday login on a server database made ready by `piecework-cli init`.
-- Run as the database's owner:  psql postgresql://pw_owner@dbhost/factory -v clerks=pw_clerk -f server-grants.sql
-- The clerks' role may read and change rows and make the program's per-connection stored queries; it may not
-- create, change or drop tables (the owner's `init` and upgrades do that).
GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO :"clerks";
GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO :"clerks";
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO :"clerks";
ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO :"clerks";
SELECT format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I', current_database(), :'clerks') \gexec
