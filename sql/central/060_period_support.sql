-- What the period databases read from the catalogue through their link, and
-- the read-only role that link connects as. Safe to run again.

-- Holidays of the year, one row per day ("YYYY/MM/DD").
CREATE TABLE IF NOT EXISTS TatilatSalane (
    Tts01 char(10) PRIMARY KEY,
    Tts02 varchar(50),
    Tts98 smallint,
    Tts99 char(10)
);

-- Settings of the systems of the suite: one value per system and item.
CREATE TABLE IF NOT EXISTS SetSystem (
    Sts01 smallint NOT NULL,
    Sts02 smallint NOT NULL,
    Sts03 varchar(100),
    Sts04 varchar(100),
    Sts98 smallint,
    Sts99 char(10),
    PRIMARY KEY (Sts01, Sts02)
);

-- The links of the period databases connect as zolta_link: no password, no
-- rights beyond reading these tables, admitted only by the server's peer rule
-- for its own OS account. The set-up command makes the same role.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zolta_link') THEN
        CREATE ROLE zolta_link LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE;
    END IF;
END
$$;

-- The period databases' readers of the link run as varskad_link: it cannot
-- log in, holds nothing in CentralDB and is a member of nothing.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'varskad_link') THEN
        CREATE ROLE varskad_link NOLOGIN NOINHERIT;
    END IF;
END
$$;

GRANT USAGE ON SCHEMA public TO zolta_link;
GRANT SELECT ON UserTool, Doreh, TatilatSalane, SetSystem TO zolta_link;
