-- UskaveldScript: base script of system 310 (budget and costing).
SET client_encoding = 'UTF8';
SET client_min_messages = warning;
CREATE SCHEMA IF NOT EXISTS dbo;
SET search_path = dbo, public;

-- Sessions of the period database find its objects unqualified, as the
-- suite's programs name them.
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET search_path = dbo, public', current_database());
END
$$;

CREATE TABLE IF NOT EXISTS dbo.SsanadMahsol (
    Ssan01 integer,
    Ssan02 varchar(50),
    Ssan98 smallint,
    Ssan99 char(10),
    CONSTRAINT PK_SsanadMahsol PRIMARY KEY (Ssan01)
);

CREATE TABLE IF NOT EXISTS dbo.SsanadKarDarJaryan (
    Ssaa01 integer,
    Ssaa02 varchar(50),
    Ssaa98 smallint,
    Ssaa99 char(10),
    CONSTRAINT PK_SsanadKarDarJaryan PRIMARY KEY (Ssaa01)
);

CREATE TABLE IF NOT EXISTS dbo.SsanadMavad (
    Ssad01 integer,
    Ssad02 varchar(50),
    Ssad98 smallint,
    Ssad99 char(10),
    CONSTRAINT PK_SsanadMavad PRIMARY KEY (Ssad01)
);

CREATE TABLE IF NOT EXISTS dbo.SsanadSarbar (
    Ssas01 integer,
    Ssas02 varchar(50),
    Ssas98 smallint,
    Ssas99 char(10),
    CONSTRAINT PK_SsanadSarbar PRIMARY KEY (Ssas01)
);

CREATE TABLE IF NOT EXISTS dbo.SsanadKar (
    Ssak01 integer,
    Ssak02 varchar(50),
    Ssak98 smallint,
    Ssak99 char(10),
    CONSTRAINT PK_SsanadKar PRIMARY KEY (Ssak01)
);

CREATE TABLE IF NOT EXISTS dbo.Smachine (
    Smac01 integer,
    Smac02 varchar(50),
    Smac98 smallint,
    Smac99 char(10),
    CONSTRAINT PK_Smachine PRIMARY KEY (Smac01)
);

CREATE TABLE IF NOT EXISTS dbo.Soperator (
    Sope01 integer,
    Sope02 varchar(50),
    Sope98 smallint,
    Sope99 char(10),
    CONSTRAINT PK_Soperator PRIMARY KEY (Sope01)
);

CREATE TABLE IF NOT EXISTS dbo.Skeifiat (
    Skei01 integer,
    Skei02 varchar(50),
    Skei98 smallint,
    Skei99 char(10),
    CONSTRAINT PK_Skeifiat PRIMARY KEY (Skei01)
);

CREATE TABLE IF NOT EXISTS dbo.Skstop (
    Skst01 integer,
    Skst02 varchar(50),
    Skst98 smallint,
    Skst99 char(10),
    CONSTRAINT PK_Skstop PRIMARY KEY (Skst01)
);

CREATE TABLE IF NOT EXISTS dbo.Skzaiat (
    Skzi01 integer,
    Skzi02 varchar(50),
    Skzi98 smallint,
    Skzi99 char(10),
    CONSTRAINT PK_Skzaiat PRIMARY KEY (Skzi01)
);

CREATE TABLE IF NOT EXISTS dbo.Sktashim (
    Skta01 integer,
    Skta02 varchar(50),
    Skta98 smallint,
    Skta99 char(10),
    CONSTRAINT PK_Sktashim PRIMARY KEY (Skta01)
);

CREATE TABLE IF NOT EXISTS dbo.Shtashim (
    Shth01 integer,
    Shth02 varchar(50),
    Shth03 char(10),
    Shth98 smallint,
    Shth99 char(10),
    CONSTRAINT PK_Shtashim PRIMARY KEY (Shth01)
);

CREATE TABLE IF NOT EXISTS dbo.Sdtashim (
    Sdti01 integer,
    Sdti02 integer,
    Sdti03 integer,
    Sdti04 numeric(18,3),
    Sdti98 smallint,
    Sdti99 char(10),
    CONSTRAINT PK_Sdtashim PRIMARY KEY (Sdti01, Sdti02)
);

CREATE TABLE IF NOT EXISTS dbo.Staskhedmat (
    Stak01 integer,
    Stak02 varchar(50),
    Stak98 smallint,
    Stak99 char(10),
    CONSTRAINT PK_Staskhedmat PRIMARY KEY (Stak01)
);

CREATE TABLE IF NOT EXISTS dbo.Shprocess (
    Shpr01 integer,
    Shpr02 varchar(50),
    Shpr03 char(10),
    Shpr98 smallint,
    Shpr99 char(10),
    CONSTRAINT PK_Shprocess PRIMARY KEY (Shpr01)
);

CREATE TABLE IF NOT EXISTS dbo.Sdprocess (
    Sdpr01 integer,
    Sdpr02 integer,
    Sdpr03 integer,
    Sdpr04 numeric(18,3),
    Sdpr98 smallint,
    Sdpr99 char(10),
    CONSTRAINT PK_Sdprocess PRIMARY KEY (Sdpr01, Sdpr02)
);

CREATE TABLE IF NOT EXISTS dbo.Sdbom (
    Sdom01 integer,
    Sdom02 integer,
    Sdom03 integer,
    Sdom04 numeric(18,3),
    Sdom98 smallint,
    Sdom99 char(10),
    CONSTRAINT PK_Sdbom PRIMARY KEY (Sdom01, Sdom02)
);

CREATE TABLE IF NOT EXISTS dbo.JhBudjeh (
    Jhbu01 integer,
    Jhbu02 varchar(50),
    Jhbu03 char(10),
    Jhbu98 smallint,
    Jhbu99 char(10),
    CONSTRAINT PK_JhBudjeh PRIMARY KEY (Jhbu01)
);

CREATE TABLE IF NOT EXISTS dbo.JdBudjeh (
    Jdbu01 integer,
    Jdbu02 integer,
    Jdbu03 integer,
    Jdbu04 numeric(18,3),
    Jdbu98 smallint,
    Jdbu99 char(10),
    CONSTRAINT PK_JdBudjeh PRIMARY KEY (Jdbu01, Jdbu02)
);

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Budjeh(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Sanat(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
                                 par3 text DEFAULT NULL, par4 text DEFAULT NULL,
                                 par5 text DEFAULT NULL, INOUT locked boolean DEFAULT NULL)
LANGUAGE plpgsql
SET lock_timeout = '1ms'
AS $$
DECLARE
    v_table text := lower(rtrim(par0));
    v_oid oid := to_regclass(format('%I.%I', 'dbo', lower(rtrim(par0))));
    v_columns text[];
    v_types text[];
    v_where text := '';
BEGIN
    IF v_oid IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = 'undefined_table',
            MESSAGE = format('relation %s does not exist', quote_ident(v_table));
    END IF;
    SELECT array_agg(a.attname::text ORDER BY k.n),
           array_agg(format_type(a.atttypid, a.atttypmod) ORDER BY k.n)
      INTO v_columns, v_types
      FROM pg_index i
     CROSS JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY AS k(attnum, n)
      JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum
     WHERE i.indrelid = v_oid AND i.indisprimary;
    IF v_columns IS NULL OR array_length(v_columns, 1) > 5 THEN
        RAISE EXCEPTION USING ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('table %s has no key of at most five columns', quote_ident(v_table));
    END IF;
    FOR i IN 1 .. array_length(v_columns, 1) LOOP
        v_where := v_where || CASE WHEN i > 1 THEN ' AND ' ELSE '' END
                   || format('%I = CAST($%s AS %s)', v_columns[i], i, v_types[i]);
    END LOOP;
    EXECUTE format('SELECT true FROM %I.%I WHERE %s FOR NO KEY UPDATE', 'dbo', v_table, v_where)
        INTO locked USING par1, par2, par3, par4, par5;
    locked := coalesce(locked, false);
END
$$;

-- Runs the caller's statement with the caller's own rights, under a lock
-- time-out of 1 ms that ends with the call.
CREATE OR REPLACE PROCEDURE dbo.Rp_StoredProcedure(sqlstring text)
LANGUAGE plpgsql
SECURITY INVOKER
SET lock_timeout = '1ms'
AS $$
BEGIN
    EXECUTE sqlstring;
END
$$;
