-- The server's process and database catalogue in the shape the connections
-- monitor reads. Process ids are integers; a statement's text is never shown,
-- only its state or first keyword. Safe to run again.

CREATE SCHEMA IF NOT EXISTS master;

-- The server's own computer name: a client on the local socket or the
-- loopback address sits at it, so it is that client's host name.
CREATE OR REPLACE FUNCTION master.server_host_name()
RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog
AS $$
BEGIN
    RETURN NULLIF(split_part(btrim(pg_read_file('/proc/sys/kernel/hostname'), E' \t\r\n'), '.', 1), '');
EXCEPTION WHEN OTHERS THEN
    RETURN NULL;
END
$$;

-- What the kernel counts for one server process, read from /proc as the
-- server's own account (which owns every backend): processor time in ms,
-- disk reads and writes in 8 KB pages, resident memory in 8 KB pages. A
-- value that cannot be read is null.
CREATE OR REPLACE FUNCTION master.process_usage(p_pid integer,
                                                OUT cpu bigint, OUT physical_io bigint, OUT memusage bigint)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog
AS $$
DECLARE
    fields text[];
    io text;
BEGIN
    BEGIN
        -- The fields after the command name, which may hold blanks itself;
        -- utime and stime are the 12th and 13th, in ticks of 10 ms.
        fields := regexp_split_to_array(
            btrim(substring(pg_read_file('/proc/' || p_pid || '/stat') FROM '\)\s(.*)$')), '\s+');
        cpu := (fields[12]::bigint + fields[13]::bigint) * 10;
    EXCEPTION WHEN OTHERS THEN
        cpu := NULL;
    END;
    BEGIN
        io := pg_read_file('/proc/' || p_pid || '/io');
        physical_io := (substring(io FROM '(?:^|\n)read_bytes:\s*(\d+)')::bigint
                        + substring(io FROM '(?:^|\n)write_bytes:\s*(\d+)')::bigint) / 8192;
    EXCEPTION WHEN OTHERS THEN
        physical_io := NULL;
    END;
    BEGIN
        memusage := split_part(pg_read_file('/proc/' || p_pid || '/statm'), ' ', 2)::bigint * 4096 / 8192;
    EXCEPTION WHEN OTHERS THEN
        memusage := NULL;
    END;
END
$$;

CREATE OR REPLACE VIEW master.sysprocesses AS
SELECT a.pid AS spid,
       -- Each session is one process of its own, without threads: the
       -- process id is also the nearest thing to a thread id.
       a.pid AS kpid,
       a.usename::text AS loginame,
       COALESCE(a.datid, 0)::bigint AS dbid,
       COALESCE(a.usesysid, 0)::bigint AS uid,
       usage.cpu,
       usage.physical_io,
       usage.memusage,
       a.backend_start AS login_time,
       a.query_start AS last_batch,
       CASE WHEN a.xact_start IS NULL THEN 0 ELSE 1 END AS open_tran,
       COALESCE(a.state, a.backend_type) AS status,
       -- The client's host name (known when the server resolves names), the
       -- server's name for local clients, else the address, else the program.
       COALESCE(NULLIF(split_part(a.client_hostname, '.', 1), ''),
                CASE WHEN a.client_port = -1
                          OR a.client_addr <<= inet '127.0.0.0/8'
                          OR a.client_addr = inet '::1'
                     THEN h.name END,
                host(a.client_addr),
                NULLIF(a.application_name, '')) AS hostname,
       COALESCE(NULLIF(a.application_name, ''), a.backend_type) AS program_name,
       NULL::text AS hostprocess,
       CASE WHEN a.state = 'active'
                THEN upper(left(substring(a.query FROM '^\s*([A-Za-z]+)'), 16))
            WHEN a.state IS NOT NULL THEN 'AWAITING COMMAND'
            ELSE upper(left(a.backend_type, 16)) END AS cmd,
       NULL::text AS nt_domain,
       NULL::text AS nt_username,
       -- No network card address reaches the server: the client's address
       -- and port stand in its place.
       CASE WHEN a.client_addr IS NOT NULL AND a.client_port > 0
                THEN host(a.client_addr) || ':' || a.client_port END AS net_address,
       CASE WHEN a.client_port = -1 THEN 'Unix socket'
            WHEN a.client_addr IS NOT NULL THEN 'TCP/IP' END AS net_library,
       0 AS request_id
FROM pg_stat_activity a
CROSS JOIN (SELECT master.server_host_name() AS name) h
LEFT JOIN LATERAL master.process_usage(a.pid) usage ON true;

CREATE OR REPLACE VIEW master.sysdatabases AS
SELECT d.oid::bigint AS dbid,
       d.datname::text AS name
FROM pg_database d;

CREATE OR REPLACE VIEW master.dm_exec_connections AS
SELECT a.pid AS session_id,
       host(a.client_addr) AS client_net_address,
       NULLIF(a.client_port, -1) AS client_tcp_port
FROM pg_stat_activity a
WHERE a.client_port IS NOT NULL;
