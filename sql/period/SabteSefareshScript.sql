-- SabteSefareshScript: order registration (system 123).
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

CREATE TABLE IF NOT EXISTS dbo.RCompanySpecification (
    Rcom01 integer,
    Rcom02 varchar(50),
    Rcom98 smallint,
    Rcom99 char(10),
    CONSTRAINT PK_RCompanySpecification PRIMARY KEY (Rcom01)
);

CREATE TABLE IF NOT EXISTS dbo.RCompanyAccounts (
    Rcop01 integer,
    Rcop02 varchar(50),
    Rcop98 smallint,
    Rcop99 char(10),
    CONSTRAINT PK_RCompanyAccounts PRIMARY KEY (Rcop01)
);

CREATE TABLE IF NOT EXISTS dbo.RDocuments (
    Rdoc01 integer,
    Rdoc02 varchar(50),
    Rdoc98 smallint,
    Rdoc99 char(10),
    CONSTRAINT PK_RDocuments PRIMARY KEY (Rdoc01)
);
