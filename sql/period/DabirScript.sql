-- DabirScript: base script of the secretariat (system 201).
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

CREATE TABLE IF NOT EXISTS dbo.ICity (
    Icit01 integer,
    Icit02 varchar(50),
    Icit98 smallint,
    Icit99 char(10),
    CONSTRAINT PK_ICity PRIMARY KEY (Icit01)
);

CREATE TABLE IF NOT EXISTS dbo.IEbtal (
    Iebt01 integer,
    Iebt02 varchar(50),
    Iebt98 smallint,
    Iebt99 char(10),
    CONSTRAINT PK_IEbtal PRIMARY KEY (Iebt01)
);

CREATE TABLE IF NOT EXISTS dbo.IOnvan (
    Ionv01 integer,
    Ionv02 varchar(50),
    Ionv98 smallint,
    Ionv99 char(10),
    CONSTRAINT PK_IOnvan PRIMARY KEY (Ionv01)
);

CREATE TABLE IF NOT EXISTS dbo.ISemat (
    Isem01 integer,
    Isem02 varchar(50),
    Isem98 smallint,
    Isem99 char(10),
    CONSTRAINT PK_ISemat PRIMARY KEY (Isem01)
);

CREATE TABLE IF NOT EXISTS dbo.ISubject (
    Isub01 integer,
    Isub02 varchar(50),
    Isub98 smallint,
    Isub99 char(10),
    CONSTRAINT PK_ISubject PRIMARY KEY (Isub01)
);

CREATE TABLE IF NOT EXISTS dbo.IPost (
    Ipos01 integer,
    Ipos02 varchar(50),
    Ipos98 smallint,
    Ipos99 char(10),
    CONSTRAINT PK_IPost PRIMARY KEY (Ipos01)
);

CREATE TABLE IF NOT EXISTS dbo.ICenter (
    Icen01 integer,
    Icen02 varchar(50),
    Icen98 smallint,
    Icen99 char(10),
    CONSTRAINT PK_ICenter PRIMARY KEY (Icen01)
);

CREATE TABLE IF NOT EXISTS dbo.IhSendRec (
    Ihse01 integer,
    Ihse02 varchar(50),
    Ihse03 char(10),
    Ihse98 smallint,
    Ihse99 char(10),
    CONSTRAINT PK_IhSendRec PRIMARY KEY (Ihse01)
);

CREATE TABLE IF NOT EXISTS dbo.IdSendRec (
    Idse01 integer,
    Idse02 integer,
    Idse03 integer,
    Idse04 numeric(18,3),
    Idse98 smallint,
    Idse99 char(10),
    CONSTRAINT PK_IdSendRec PRIMARY KEY (Idse01, Idse02)
);

CREATE TABLE IF NOT EXISTS dbo.IArchive (
    Iarc01 integer,
    Iarc02 varchar(50),
    Iarc98 smallint,
    Iarc99 char(10),
    CONSTRAINT PK_IArchive PRIMARY KEY (Iarc01)
);

CREATE TABLE IF NOT EXISTS dbo.IPArchive (
    Ipar01 integer,
    Ipar02 varchar(50),
    Ipar98 smallint,
    Ipar99 char(10),
    CONSTRAINT PK_IPArchive PRIMARY KEY (Ipar01)
);

CREATE TABLE IF NOT EXISTS dbo.IActivity (
    Iact01 integer,
    Iact02 varchar(50),
    Iact98 smallint,
    Iact99 char(10),
    CONSTRAINT PK_IActivity PRIMARY KEY (Iact01)
);

CREATE TABLE IF NOT EXISTS dbo.IActUsers (
    Iacu01 integer,
    Iacu02 varchar(50),
    Iacu98 smallint,
    Iacu99 char(10),
    CONSTRAINT PK_IActUsers PRIMARY KEY (Iacu01)
);

CREATE TABLE IF NOT EXISTS dbo.IActCenters (
    Iacc01 integer,
    Iacc02 varchar(50),
    Iacc98 smallint,
    Iacc99 char(10),
    CONSTRAINT PK_IActCenters PRIMARY KEY (Iacc01)
);

CREATE TABLE IF NOT EXISTS dbo.ITablo (
    Itab01 integer,
    Itab02 varchar(50),
    Itab98 smallint,
    Itab99 char(10),
    CONSTRAINT PK_ITablo PRIMARY KEY (Itab01)
);

CREATE TABLE IF NOT EXISTS dbo.IArcSub (
    Iars01 integer,
    Iars02 varchar(50),
    Iars98 smallint,
    Iars99 char(10),
    CONSTRAINT PK_IArcSub PRIMARY KEY (Iars01)
);

CREATE TABLE IF NOT EXISTS dbo.IBaySub (
    Ibay01 integer,
    Ibay02 varchar(50),
    Ibay98 smallint,
    Ibay99 char(10),
    CONSTRAINT PK_IBaySub PRIMARY KEY (Ibay01)
);

CREATE TABLE IF NOT EXISTS dbo.ITabArc (
    Itaa01 integer,
    Itaa02 varchar(50),
    Itaa98 smallint,
    Itaa99 char(10),
    CONSTRAINT PK_ITabArc PRIMARY KEY (Itaa01)
);

CREATE TABLE IF NOT EXISTS dbo.IArchiveBank (
    Iarh01 integer,
    Iarh02 varchar(50),
    Iarh98 smallint,
    Iarh99 char(10),
    CONSTRAINT PK_IArchiveBank PRIMARY KEY (Iarh01)
);

CREATE TABLE IF NOT EXISTS dbo.IAZamaemEL (
    Iaza01 integer,
    Iaza02 varchar(50),
    Iaza98 smallint,
    Iaza99 char(10),
    CONSTRAINT PK_IAZamaemEL PRIMARY KEY (Iaza01)
);

CREATE TABLE IF NOT EXISTS dbo.ILetters (
    Ilet01 integer,
    Ilet02 char(10),
    Ilet03 varchar(250),
    Ilet04 smallint,
    Ilet05 varchar(30),
    Ilet98 smallint,
    Ilet99 char(10),
    CONSTRAINT PK_ILetters PRIMARY KEY (Ilet01)
);

CREATE OR REPLACE FUNCTION dbo.IsKabiseh(p_year integer) RETURNS boolean
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
    SELECT ((25 * p_year::bigint + 11) % 33 + 33) % 33 < 8
$$;

-- "YYYY/MM/DD" of a Gregorian day; NULL before 1300/01/01 or after 9999.
CREATE OR REPLACE FUNCTION dbo.MiladiTOShamsi(p_date date) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    v_days integer := p_date - date '1921-03-21';
    v_year integer;
    v_length integer;
    v_month integer;
    v_day integer;
BEGIN
    IF v_days < 0 THEN
        RETURN NULL;
    END IF;
    -- 33 years hold 8 leap years: 12053 days.
    v_year := 1300 + (v_days / 12053) * 33;
    v_days := v_days % 12053;
    LOOP
        v_length := CASE WHEN dbo.IsKabiseh(v_year) THEN 366 ELSE 365 END;
        EXIT WHEN v_days < v_length;
        v_days := v_days - v_length;
        v_year := v_year + 1;
    END LOOP;
    IF v_year > 9999 THEN
        RETURN NULL;
    END IF;
    IF v_days < 186 THEN
        v_month := v_days / 31 + 1;
        v_day := v_days % 31 + 1;
    ELSE
        v_month := (v_days - 186) / 30 + 7;
        v_day := (v_days - 186) % 30 + 1;
    END IF;
    RETURN to_char(v_year, 'FM0000') || '/' || to_char(v_month, 'FM00') || '/' || to_char(v_day, 'FM00');
END
$$;

-- The Gregorian day of a Persian "YYYY/MM/DD"; NULL for a text that is not an
-- existing date of 1300 or later.
CREATE OR REPLACE FUNCTION dbo.ShamsiToMiladi(p_date text) RETURNS date
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE
AS $$
DECLARE
    v_year integer;
    v_month integer;
    v_day integer;
    v_length integer;
    v_days integer;
BEGIN
    IF p_date !~ '^[0-9]{4}/[0-9]{2}/[0-9]{2}$' THEN
        RETURN NULL;
    END IF;
    v_year := substr(p_date, 1, 4)::integer;
    v_month := substr(p_date, 6, 2)::integer;
    v_day := substr(p_date, 9, 2)::integer;
    v_length := CASE WHEN v_month <= 6 THEN 31 WHEN v_month <= 11 THEN 30
                     WHEN dbo.IsKabiseh(v_year) THEN 30 ELSE 29 END;
    IF v_year < 1300 OR v_month NOT BETWEEN 1 AND 12 OR v_day NOT BETWEEN 1 AND v_length THEN
        RETURN NULL;
    END IF;
    v_days := (v_year - 1300) * 365 + ((v_year - 1300) / 33) * 8;
    FOR y IN 1300 + ((v_year - 1300) / 33) * 33 .. v_year - 1 LOOP
        IF dbo.IsKabiseh(y) THEN
            v_days := v_days + 1;
        END IF;
    END LOOP;
    v_days := v_days + CASE WHEN v_month <= 6 THEN (v_month - 1) * 31 ELSE 186 + (v_month - 7) * 30 END
              + v_day - 1;
    RETURN date '1921-03-21' + v_days;
END
$$;

-- The value padded on the left to the length; a longer value is kept whole.
CREATE OR REPLACE FUNCTION dbo.PadL(p_value text, p_length integer, p_char text DEFAULT '0') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$
    SELECT CASE WHEN length(p_value) >= p_length THEN p_value ELSE lpad(p_value, p_length, p_char) END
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

-- Locks one row of a table of this database for the open transaction: the
-- table name (par0) is an identifier of schema dbo, the key values follow in
-- key order and are bound, never spliced. A busy row fails at once (55P03);
-- locked is false when the row does not exist.
CREATE OR REPLACE PROCEDURE dbo.Lock_Andicator(par0 text, par1 text DEFAULT NULL, par2 text DEFAULT NULL,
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

-- Registers a letter; a NULL number takes the next free one.
CREATE OR REPLACE PROCEDURE dbo.Insert_Letters(INOUT p_letter integer, p_date text, p_subject text,
                                               p_kind integer, p_number text, p_user integer,
                                               p_user_date text)
LANGUAGE plpgsql
AS $$
BEGIN
    IF p_letter IS NULL THEN
        SELECT coalesce(max(Ilet01), 0) + 1 INTO p_letter FROM dbo.ILetters;
    END IF;
    INSERT INTO dbo.ILetters (Ilet01, Ilet02, Ilet03, Ilet04, Ilet05, Ilet98, Ilet99)
    VALUES (p_letter, p_date, p_subject, p_kind, p_number, p_user, p_user_date);
END
$$;

CREATE OR REPLACE PROCEDURE dbo.Update_Letters(p_letter integer, p_date text, p_subject text,
                                               p_kind integer, p_number text, p_user integer,
                                               p_user_date text)
LANGUAGE plpgsql
AS $$
BEGIN
    UPDATE dbo.ILetters
       SET Ilet02 = p_date, Ilet03 = p_subject, Ilet04 = p_kind, Ilet05 = p_number,
           Ilet98 = p_user, Ilet99 = p_user_date
     WHERE Ilet01 = p_letter;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'no_data_found', MESSAGE = 'ركورد وجود ندارد.';
    END IF;
END
$$;

CREATE OR REPLACE PROCEDURE dbo.Delete_Letters(p_letter integer)
LANGUAGE plpgsql
AS $$
BEGIN
    DELETE FROM dbo.ILetters WHERE Ilet01 = p_letter;
    IF NOT FOUND THEN
        RAISE EXCEPTION USING ERRCODE = 'no_data_found', MESSAGE = 'ركورد وجود ندارد.';
    END IF;
END
$$;
