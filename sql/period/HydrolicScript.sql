-- HydrolicScript: repair extension of the financial family.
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

CREATE TABLE IF NOT EXISTS dbo.SKindHydrolic (
    Skin01 integer,
    Skin02 varchar(50),
    Skin98 smallint,
    Skin99 char(10),
    CONSTRAINT PK_SKindHydrolic PRIMARY KEY (Skin01)
);

CREATE TABLE IF NOT EXISTS dbo.ShTamirHydrolic (
    Shtm01 integer,
    Shtm02 varchar(50),
    Shtm03 char(10),
    Shtm98 smallint,
    Shtm99 char(10),
    CONSTRAINT PK_ShTamirHydrolic PRIMARY KEY (Shtm01)
);

CREATE TABLE IF NOT EXISTS dbo.SdTamirHydrolic (
    Sdtm01 integer,
    Sdtm02 integer,
    Sdtm03 integer,
    Sdtm04 numeric(18,3),
    Sdtm98 smallint,
    Sdtm99 char(10),
    CONSTRAINT PK_SdTamirHydrolic PRIMARY KEY (Sdtm01, Sdtm02)
);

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
