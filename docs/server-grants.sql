-- The office's roles on a server database made ready by `piecework-cli init`: what each person's login may do.
-- Run by the server's administrator (a superuser), on the factory's database, once after `init` and again after
-- an upgrade of the program (it may be run any number of times):
--
--   sudo -u postgres psql -d factory -v ON_ERROR_STOP=1 -f server-grants.sql
--   sudo -u postgres psql -d factory -v ON_ERROR_STOP=1 -v accountants=acc -v clerks=clk -f server-grants.sql
--
-- It makes three group roles (no login) unless they exist, named after the database unless given:
--   accountants  (factory_accountant)  pay run, archive, restore, rates, titles, deletions, bundles, tickets, badges
--   clerks       (factory_clerk)       piece work and scans; reads what entry needs
--   lock holder  (factory_writelock)   owns the writers' lock function only
--   kiosks       (factory_kiosk)       the kiosk PC (工人查询): reads one worker's month by the badge, nothing else
-- and gives them their rights on this database only. The owner of the database (who ran `init`) keeps the schema,
-- `copy` and upgrades. Each person then gets a login role of their own, a member of one group:
--   CREATE ROLE wang LOGIN PASSWORD '…' IN ROLE factory_clerk;
--
-- A table that is not named below (one a later version adds) is readable by the owner only until a section for it
-- is added here; add a section per table group, in the same form.

\set ON_ERROR_STOP on
SET client_min_messages = warning;

SELECT current_database() AS db, pg_get_userbyid(d.datdba) AS owner, r.rolsuper AS superuser
  FROM pg_database d, pg_roles r
 WHERE d.datname = current_database() AND r.rolname = current_user \gset
\if :superuser
\else
  \warn 'server-grants.sql: run it as the server''s administrator (a superuser), e.g. sudo -u postgres psql -d DATABASE -f server-grants.sql'
  \quit
\endif
SELECT to_regclass('public.ttasklist') IS NOT NULL AS ready \gset
\if :ready
\else
  \warn 'server-grants.sql: this database is not made ready yet: run piecework-cli init on it first'
  \quit
\endif
\if :{?accountants}
\else
  \set accountants :db _accountant
\endif
\if :{?clerks}
\else
  \set clerks :db _clerk
\endif
\if :{?kiosks}
\else
  \set kiosks :db _kiosk
\endif
\set lockholder :db _writelock

BEGIN;

-- --- roles and the database -------------------------------------------------------------------------------------

SELECT format('CREATE ROLE %I NOLOGIN', r)
  FROM unnest(ARRAY[:'accountants', :'clerks', :'lockholder']) AS r
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) \gexec

-- Only the office's roles reach this database (a clerk of another factory on the same server does not).
SELECT format('REVOKE ALL ON DATABASE %I FROM PUBLIC', :'db') \gexec
SELECT format('GRANT CONNECT, TEMPORARY ON DATABASE %I TO %I, %I', :'db', :'accountants', :'clerks') \gexec
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO :"accountants", :"clerks";

-- Start from nothing, so that a second run leaves exactly what this file says.
REVOKE ALL ON ALL TABLES IN SCHEMA public FROM PUBLIC, :"accountants", :"clerks";
REVOKE ALL ON ALL SEQUENCES IN SCHEMA public FROM PUBLIC, :"accountants", :"clerks";

-- --- master data: workshops, employees, dictionary, process names, styles and their piece rates ---------------

GRANT SELECT ON tgroup, temployee, tdic, tdicdtl, tprolib, tstyle, tprocedure TO :"accountants", :"clerks";
GRANT INSERT, UPDATE, DELETE ON tgroup, temployee, tdic, tdicdtl, tprolib, tstyle, tprocedure TO :"accountants";
-- Dated piece rates: everyone's piece work is priced by them (the stored queries read them); the accountants date
-- a price.
GRANT SELECT ON tprocedureprice TO :"accountants", :"clerks";
GRANT INSERT, UPDATE, DELETE ON tprocedureprice TO :"accountants";

-- --- piece work -----------------------------------------------------------------------------------------------

GRANT SELECT, INSERT, UPDATE, DELETE ON ttasklist TO :"accountants", :"clerks";
GRANT SELECT, INSERT, UPDATE, DELETE ON ttaskkind TO :"accountants", :"clerks";

-- The entry screens change and delete one row at a time; a statement that changes or deletes more (a month's
-- rows) is the accountant's (the maintenance deletions) or the owner's. The program asks pw_may_change_many()
-- once per connection, to say so before anything is asked.
SELECT format($f$CREATE OR REPLACE FUNCTION public.pw_may_change_many() RETURNS boolean LANGUAGE sql STABLE AS
  $b$SELECT pg_catalog.pg_has_role(current_user, %L, 'USAGE') OR pg_catalog.pg_has_role(current_user, %L, 'USAGE')$b$
  $f$, :'owner', :'accountants') \gexec
ALTER FUNCTION public.pw_may_change_many() OWNER TO :"owner";
CREATE OR REPLACE FUNCTION public.pw_one_row_at_a_time() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM gone OFFSET 1) AND NOT public.pw_may_change_many() THEN
    RAISE EXCEPTION '只有会计可以一次改动或删除多条计件记录（%）', TG_OP USING ERRCODE = 'insufficient_privilege';
  END IF;
  RETURN NULL;
END $$;
ALTER FUNCTION public.pw_one_row_at_a_time() OWNER TO :"owner";
DROP TRIGGER IF EXISTS pw_ttasklist_delete ON ttasklist;
DROP TRIGGER IF EXISTS pw_ttasklist_update ON ttasklist;
CREATE TRIGGER pw_ttasklist_delete AFTER DELETE ON ttasklist REFERENCING OLD TABLE AS gone
  FOR EACH STATEMENT EXECUTE FUNCTION public.pw_one_row_at_a_time();
CREATE TRIGGER pw_ttasklist_update AFTER UPDATE ON ttasklist REFERENCING OLD TABLE AS gone
  FOR EACH STATEMENT EXECUTE FUNCTION public.pw_one_row_at_a_time();

-- --- pay: the pay sheet, its archive, the pay titles ------------------------------------------------------------

GRANT SELECT, INSERT, UPDATE, DELETE ON tpay, tpaybak, ttitle TO :"accountants";
-- The pay rules: column rules, dated settings, workers' dated pay fields, attendance.
GRANT SELECT, INSERT, UPDATE, DELETE ON tpayrule, tpaysetting, temployeepay, tattendance TO :"accountants";
-- Closed months: everyone reads which months are closed (the program checks before it writes); the accountants
-- close and reopen them, which only adds rows (the history is never changed, its own trigger sees to that).
GRANT SELECT ON tmonthclose TO :"accountants", :"clerks";
GRANT INSERT ON tmonthclose TO :"accountants";
-- The calendar presets the overtime kind of the piece work a clerk enters; the accountant keeps it.
GRANT SELECT ON tcalendar TO :"clerks";
GRANT SELECT, INSERT, UPDATE, DELETE ON tcalendar TO :"accountants";
-- Back pay of dated prices into an open month: the accountants' (it goes on the pay sheet).
GRANT SELECT, INSERT, UPDATE, DELETE ON tbackpay TO :"accountants";

-- --- bundles, coupons and the coupon key --------------------------------------------------------------------------

GRANT SELECT ON tbundle, tbundlecoupon TO :"clerks";
GRANT SELECT, INSERT, UPDATE, DELETE ON tbundle, tbundlecoupon TO :"accountants";
-- The key prints tickets and badges; whoever reads it can make a badge or coupon the scan accepts. The owner alone
-- may replace or delete it.
GRANT SELECT, INSERT ON tscankey TO :"accountants";

-- A scan is checked, and its coupon marked, by the server with the key: a clerk never sees it.
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA public;

-- What a code says (as the program reads it: capital letters, no blanks): kind 'C' with bundle and procedure,
-- 'E' with the employee, no row for a code that is not one of this database.
CREATE OR REPLACE FUNCTION public.pw_scan_decode(code text)
RETURNS TABLE (kind text, first_key bigint, second_key bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER AS $$
DECLARE
  alphabet constant text := '23456789ABCDEFGHJKLMNPQRSTUVWXYZ';
  len integer;
  key bytea;
  mac bytea;
  bits bigint;
  chk text := '';
  v bigint;
  i integer;
BEGIN
  IF code IS NULL OR code !~ '^[2-9A-HJ-NP-Z]+$' THEN
    RETURN;
  END IF;
  len := CASE pg_catalog.left(code, 1) WHEN 'C' THEN 16 WHEN 'E' THEN 11 ELSE 0 END;
  IF pg_catalog.length(code) <> len THEN
    RETURN;
  END IF;
  SELECT pg_catalog.decode(k.keytext::text, 'hex') INTO key FROM public.tscankey k ORDER BY k.keyid LIMIT 1;
  IF key IS NULL OR pg_catalog.length(key) = 0 THEN
    RETURN;
  END IF;
  mac := public.hmac(pg_catalog.convert_to(pg_catalog.left(code, len - 5), 'UTF8'), key, 'sha256');
  bits := ((pg_catalog.get_byte(mac, 0)::bigint << 24) | (pg_catalog.get_byte(mac, 1)::bigint << 16)
           | (pg_catalog.get_byte(mac, 2)::bigint << 8) | pg_catalog.get_byte(mac, 3)::bigint) >> 7;
  FOR i IN 0..4 LOOP
    chk := chk || pg_catalog.substr(alphabet, ((bits >> (5 * (4 - i))) & 31)::integer + 1, 1);
  END LOOP;
  IF chk <> pg_catalog.right(code, 5) THEN
    RETURN;
  END IF;
  kind := pg_catalog.left(code, 1);
  v := 0;
  FOR i IN 2..6 LOOP
    v := (v << 5) | (pg_catalog.strpos(alphabet, pg_catalog.substr(code, i, 1)) - 1);
  END LOOP;
  first_key := v;
  second_key := NULL;
  IF kind = 'C' THEN
    v := 0;
    FOR i IN 7..11 LOOP
      v := (v << 5) | (pg_catalog.strpos(alphabet, pg_catalog.substr(code, i, 1)) - 1);
    END LOOP;
    second_key := v;
  END IF;
  RETURN NEXT;
END $$;

-- Marks the coupon of the code counted by the piece-work row the scan just saved (a row of the bundle's style and
-- the coupon's procedure): 1 when marked, 0 when it counts already (another program was quicker).
CREATE OR REPLACE FUNCTION public.pw_scan_mark(code text, task bigint, scanned text)
RETURNS integer LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
  bundle bigint;
  proc bigint;
  n integer;
BEGIN
  SELECT d.first_key, d.second_key INTO bundle, proc FROM public.pw_scan_decode(code) d WHERE d.kind = 'C';
  IF bundle IS NULL THEN
    RAISE EXCEPTION '无法识别的条码 %', code USING ERRCODE = 'invalid_parameter_value';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.ttasklist t JOIN public.tbundle b ON b.styleid = t.styleid
                  WHERE t.tasklistid = task AND b.bundleid = bundle AND t.procedureid = proc) THEN
    RAISE EXCEPTION '计件记录 % 不是这张工票的', task USING ERRCODE = 'invalid_parameter_value';
  END IF;
  UPDATE public.tbundlecoupon c SET tasklistid = task, scannedat = scanned
   WHERE c.bundleid = bundle AND c.procedureid = proc
     AND NOT EXISTS (SELECT 1 FROM public.ttasklist t WHERE t.tasklistid = c.tasklistid);
  GET DIAGNOSTICS n = ROW_COUNT;
  IF n = 0 AND NOT EXISTS (SELECT 1 FROM public.tbundlecoupon c WHERE c.bundleid = bundle AND c.procedureid = proc) THEN
    INSERT INTO public.tbundlecoupon (bundleid, procedureid, tasklistid, scannedat) VALUES (bundle, proc, task, scanned);
    n := 1;
  END IF;
  RETURN n;
END $$;
ALTER FUNCTION public.pw_scan_decode(text) OWNER TO :"owner";
ALTER FUNCTION public.pw_scan_mark(text, bigint, text) OWNER TO :"owner";
REVOKE ALL ON FUNCTION public.pw_scan_decode(text), public.pw_scan_mark(text, bigint, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.pw_scan_decode(text), public.pw_scan_mark(text, bigint, text)
  TO :"accountants", :"clerks";

-- --- the writers' lock ------------------------------------------------------------------------------------------

-- Writers take turns through the lock of one row that nobody but the lock function may lock: a session cannot
-- take it except through the function, nor keep it standing idle. The function sets the holder's idle bound, and
-- a writer that waited its full lock timeout ends a holder standing idle (or asleep) for more than 2 seconds: one
-- that set its bound back, or a program that hangs. A session that locked a whole table against writers and
-- stands idle is ended the same way. The function's owner may do no more than that.
SET ROLE :"owner";
CREATE TABLE IF NOT EXISTS public.pw_writer (id integer PRIMARY KEY CHECK (id = 1));
INSERT INTO public.pw_writer VALUES (1) ON CONFLICT DO NOTHING;
RESET ROLE;
REVOKE ALL ON public.pw_writer FROM PUBLIC, :"accountants", :"clerks";
GRANT SELECT, UPDATE ON public.pw_writer TO :"lockholder";
GRANT pg_signal_backend, pg_read_all_stats TO :"lockholder";

-- A table of the database locked against others (LOCK TABLE) by a session that stands idle (or asleep): ended once
-- it has stood so past the bound (waited for here, a tenth of a second at a time). The program calls it when it
-- connects; the lock function before each write.
CREATE OR REPLACE FUNCTION public.pw_end_idle_lockers() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
  since timestamptz;
  i integer;
BEGIN
  FOR i IN 1..30 LOOP
    EXIT WHEN NOT EXISTS (
      SELECT 1 FROM pg_catalog.pg_locks l
       WHERE l.locktype = 'relation' AND l.granted AND l.pid <> pg_catalog.pg_backend_pid()
         AND l.mode IN ('ShareLock', 'ShareRowExclusiveLock', 'ExclusiveLock', 'AccessExclusiveLock')
         AND l.database = (SELECT d.oid FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database()));
    SELECT min(a.state_change) INTO since
      FROM pg_catalog.pg_stat_activity a JOIN pg_catalog.pg_locks l ON l.pid = a.pid
     WHERE l.locktype = 'relation' AND l.granted AND l.pid <> pg_catalog.pg_backend_pid()
       AND l.mode IN ('ShareLock', 'ShareRowExclusiveLock', 'ExclusiveLock', 'AccessExclusiveLock')
       AND l.database = a.datid AND a.datname = pg_catalog.current_database()
       AND (a.state IN ('idle in transaction', 'idle in transaction (aborted)')
            OR (a.state = 'active' AND a.wait_event = 'PgSleep'));
    EXIT WHEN since IS NULL;
    IF since < pg_catalog.clock_timestamp() - interval '2 seconds' THEN
      PERFORM pg_catalog.pg_terminate_backend(a.pid, 5000)
         FROM pg_catalog.pg_stat_activity a JOIN pg_catalog.pg_locks l ON l.pid = a.pid
        WHERE l.locktype = 'relation' AND l.granted AND l.pid <> pg_catalog.pg_backend_pid()
          AND l.mode IN ('ShareLock', 'ShareRowExclusiveLock', 'ExclusiveLock', 'AccessExclusiveLock')
          AND l.database = a.datid AND a.datname = pg_catalog.current_database()
          AND (a.state IN ('idle in transaction', 'idle in transaction (aborted)')
               OR (a.state = 'active' AND a.wait_event = 'PgSleep'))
          AND a.state_change < pg_catalog.clock_timestamp() - interval '2 seconds';
      EXIT;
    END IF;
    PERFORM pg_catalog.pg_sleep(0.1);
  END LOOP;
END $$;
ALTER FUNCTION public.pw_end_idle_lockers() OWNER TO :"lockholder";
REVOKE ALL ON FUNCTION public.pw_end_idle_lockers() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.pw_end_idle_lockers() TO :"owner", :"accountants", :"clerks";

CREATE OR REPLACE FUNCTION public.pw_write_lock() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER AS $$
DECLARE
  ended integer;
BEGIN
  PERFORM pg_catalog.set_config('idle_in_transaction_session_timeout', '5s', true);
  PERFORM public.pw_end_idle_lockers();
  BEGIN
    PERFORM 1 FROM public.pw_writer WHERE id = 1 FOR UPDATE;
    RETURN;
  EXCEPTION WHEN lock_not_available THEN
    SELECT count(*) FILTER (WHERE pg_catalog.pg_terminate_backend(a.pid, 5000)) INTO ended
      FROM pg_catalog.pg_stat_activity a
     WHERE a.pid IN (SELECT l.pid FROM pg_catalog.pg_locks l
                      WHERE l.locktype = 'relation' AND l.relation = 'public.pw_writer'::pg_catalog.regclass
                        AND l.granted AND l.pid <> pg_catalog.pg_backend_pid())
       AND (a.state IN ('idle in transaction', 'idle in transaction (aborted)')
            OR (a.state = 'active' AND a.wait_event = 'PgSleep'))
       AND a.state_change < pg_catalog.clock_timestamp() - interval '2 seconds';
    IF ended = 0 THEN
      RAISE;
    END IF;
  END;
  PERFORM 1 FROM public.pw_writer WHERE id = 1 FOR UPDATE;
END $$;
ALTER FUNCTION public.pw_write_lock() OWNER TO :"lockholder";
REVOKE ALL ON FUNCTION public.pw_write_lock() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.pw_write_lock() TO :"owner", :"accountants", :"clerks";

-- --- the kiosk (工人查询) --------------------------------------------------------------------------------------

-- The kiosk PC's login is a member of the kiosk group: it reads no table at all, only one worker's month through
-- this function, found by the badge the server checks with the coupon key (a made-up or mistyped badge finds no
-- one). The rows come as the program reads them on a data file; it groups and prices them the same way.
SELECT format('CREATE ROLE %I NOLOGIN', :'kiosks') WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'kiosks')
\gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO %I', :'db', :'kiosks') \gexec
GRANT USAGE ON SCHEMA public TO :"kiosks";

CREATE OR REPLACE FUNCTION public.pw_kiosk_view(code text, ym text)
RETURNS json LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  emp bigint;
  kind text;
  who json;
BEGIN
  SELECT d.kind, d.first_key INTO kind, emp FROM public.pw_scan_decode(code) d;
  IF kind IS NULL OR kind <> 'E' THEN
    RETURN json_build_object('refusal', CASE WHEN kind = 'C' THEN 'coupon' ELSE 'unreadable' END);
  END IF;
  SELECT json_build_object('no', e.employeeno, 'name', e.employee, 'workshop', g.groupname,
                           'active', COALESCE(e.availability, 0) <> 0)
    INTO who FROM public.temployee e LEFT JOIN public.tgroup g ON g.groupid = e.groupid WHERE e.employeeid = emp;
  IF who IS NULL THEN
    RETURN json_build_object('refusal', 'unknown');
  END IF;
  IF NOT (who->>'active')::boolean THEN
    RETURN json_build_object('refusal', 'left', 'employee', who);
  END IF;
  RETURN json_build_object(
    'employee', who,
    -- Each row at the price in force in its month, as the program's VTaskPay prices it.
    'lines', (SELECT COALESCE(json_agg(json_build_array(t.styleid, s.stylename, p.procedureid, p.proid, p.proname,
                                                        t.quantity,
                                                        COALESCE((SELECT h.unitprice FROM public.tprocedureprice h
                                                                   WHERE h.procedureid = p.procedureid
                                                                     AND h.frommonth <= t.yearmonth
                                                                   ORDER BY h.frommonth DESC LIMIT 1), p.unitprice),
                                                        t.day)
                                       ORDER BY s.stylename, t.styleid, p.proid, p.procedureid, t.day, t.tasklistid),
                              '[]')
                FROM public.ttasklist t
                JOIN public.tprocedure p ON p.procedureid = t.procedureid AND p.styleid = t.styleid
                LEFT JOIN public.tstyle s ON s.styleid = t.styleid
               WHERE t.employeeid = emp AND t.yearmonth = ym),
    'coupons', (SELECT COALESCE(json_agg(json_build_array(s.stylename, b.bundleno, p.proid, p.proname, t.day,
                                                          t.quantity)
                                         ORDER BY t.day, c.scannedat, c.couponid), '[]')
                  FROM public.tbundlecoupon c
                  JOIN public.ttasklist t ON t.tasklistid = c.tasklistid
                  JOIN public.tbundle b ON b.bundleid = c.bundleid
                  LEFT JOIN public.tstyle s ON s.styleid = b.styleid
                  LEFT JOIN public.tprocedure p ON p.procedureid = c.procedureid
                 WHERE t.employeeid = emp AND t.yearmonth = ym),
    'closed', (SELECT COALESCE(json_agg(to_json(pb) ORDER BY pb.yearmonth DESC), '[]')
                 FROM public.tpaybak pb
                WHERE pb.employeeid = emp AND pb.yearmonth <= ym
                  AND (SELECT mc.closed FROM public.tmonthclose mc WHERE mc.yearmonth = pb.yearmonth
                        ORDER BY mc.closeid DESC LIMIT 1) <> 0),
    'title', (SELECT to_json(tt) FROM public.ttitle tt ORDER BY tt.id LIMIT 1));
END $$;
ALTER FUNCTION public.pw_kiosk_view(text, text) OWNER TO :"owner";
REVOKE ALL ON FUNCTION public.pw_kiosk_view(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.pw_kiosk_view(text, text) TO :"kiosks";
-- --- the trail of changes --------------------------------------------------------------------------------------

-- Everyone reads the trail (操作记录). Its entries are added only by the owner's trigger functions, which write
-- who did it themselves; the table refuses any other INSERT and every UPDATE, DELETE and TRUNCATE, whoever asks.
GRANT SELECT ON taudit TO :"accountants", :"clerks";

-- --- sequences of the keys --------------------------------------------------------------------------------------

-- A role that may add rows to a table reads the key it made: the key sequences of every table granted above (a new
-- table's section needs no line here).
SELECT format('GRANT USAGE, SELECT ON SEQUENCE %s TO %I', k.seq, k.role)
  FROM (SELECT g.role, pg_get_serial_sequence(format('public.%I', c.relname), a.attname) AS seq
          FROM (VALUES (:'accountants'), (:'clerks')) AS g(role)
          JOIN pg_class c ON c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'
                         AND has_table_privilege(g.role, c.oid, 'INSERT')
          JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped) AS k
 WHERE k.seq IS NOT NULL \gexec

COMMIT;
