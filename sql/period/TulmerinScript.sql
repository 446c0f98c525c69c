-- TulmerinScript: sales extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.Fitem (
    Fite01 integer,
    Fite02 varchar(50),
    Fite98 smallint,
    Fite99 char(10),
    CONSTRAINT PK_Fitem PRIMARY KEY (Fite01)
);

CREATE TABLE IF NOT EXISTS dbo.Fhmohaseb (
    Fhma01 integer,
    Fhma02 varchar(50),
    Fhma03 char(10),
    Fhma98 smallint,
    Fhma99 char(10),
    CONSTRAINT PK_Fhmohaseb PRIMARY KEY (Fhma01)
);

CREATE TABLE IF NOT EXISTS dbo.Fdmohaseb (
    Fdme01 integer,
    Fdme02 integer,
    Fdme03 integer,
    Fdme04 numeric(18,3),
    Fdme98 smallint,
    Fdme99 char(10),
    CONSTRAINT PK_Fdmohaseb PRIMARY KEY (Fdme01, Fdme02)
);

CREATE TABLE IF NOT EXISTS dbo.Fhkalaprice (
    Fhkl01 integer,
    Fhkl02 varchar(50),
    Fhkl03 char(10),
    Fhkl98 smallint,
    Fhkl99 char(10),
    CONSTRAINT PK_Fhkalaprice PRIMARY KEY (Fhkl01)
);

CREATE TABLE IF NOT EXISTS dbo.Fdkalaprice (
    Fdkl01 integer,
    Fdkl02 integer,
    Fdkl03 integer,
    Fdkl04 numeric(18,3),
    Fdkl98 smallint,
    Fdkl99 char(10),
    CONSTRAINT PK_Fdkalaprice PRIMARY KEY (Fdkl01, Fdkl02)
);

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Forosh(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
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
