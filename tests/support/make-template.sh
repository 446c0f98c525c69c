#!/usr/bin/env bash
# Builds the template cluster that every test server copies: initdb, the
# authentication rules of a real installation (local socket by peer map, TCP by
# password), the program's superuser login, and CentralDB from sql/central.
set -euo pipefail
sql_dir=$1
tpl=$2

pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
if [ "$(id -u)" = 0 ]; then
    os_user=postgres
    as_server() { runuser -u postgres -- "$@"; }
else
    os_user=$(id -un)
    as_server() { "$@"; }
fi

rm -rf "$tpl"
mkdir -p "$tpl"
chmod 0700 "$tpl"
sock=$(mktemp -d /tmp/vkt.XXXXXX)
if [ "$(id -u)" = 0 ]; then chown "$os_user" "$tpl" "$sock"; fi
cd /tmp

as_server "$pgbin/initdb" -D "$tpl/data" -U "$os_user" -E UTF8 --locale=C.UTF-8 \
    -A peer --auth-host=scram-sha-256 >"$tpl/initdb.log" 2>&1

cat >"$tpl/pg_hba.conf.new" <<HBA
# The server's own OS account reaches its superuser and the read-only link
# role over the socket; every other login needs its password on TCP.
local   all   all                  peer map=local
host    all   all   127.0.0.1/32   scram-sha-256
host    all   all   ::1/128        scram-sha-256
HBA
cat >"$tpl/pg_ident.conf.new" <<IDENT
local   $os_user   $os_user
local   $os_user   zolta_link
IDENT
cat >>"$tpl/postgresql.conf.new" <<CONF
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 60
shared_buffers = 32MB
log_min_messages = warning
log_min_error_statement = panic
CONF
if [ "$(id -u)" = 0 ]; then chown "$os_user" "$tpl"/*.new; fi
as_server sh -c "cat '$tpl/pg_hba.conf.new' > '$tpl/data/pg_hba.conf' &&
                 cat '$tpl/pg_ident.conf.new' > '$tpl/data/pg_ident.conf' &&
                 cat '$tpl/postgresql.conf.new' >> '$tpl/data/postgresql.conf'"
rm -f "$tpl"/*.new

as_server "$pgbin/pg_ctl" -D "$tpl/data" -w -l "$tpl/template.log" \
    -o "-c listen_addresses='' -k $sock -p 5432" start >/dev/null
trap 'as_server "$pgbin/pg_ctl" -D "$tpl/data" -m fast -w stop >/dev/null 2>&1 || true; rm -rf "$sock"' EXIT

login=varskad
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
psql_run() { as_server "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p 5432 -U "$os_user" "$@"; }
psql_run -d postgres -v login="$login" -v pw="$password" <<'SQL' >/dev/null
CREATE ROLE :"login" LOGIN SUPERUSER PASSWORD :'pw';
CREATE ROLE zolta_link LOGIN;
SQL
psql_run -d postgres -c 'CREATE DATABASE "CentralDB"' >/dev/null
for f in $(ls "$sql_dir"/*.sql | sort); do
    psql_run -d CentralDB <"$f" >/dev/null
done

# A pristine copy lets a test start again from a fresh catalogue.
psql_run -d postgres -c 'CREATE DATABASE "CentralDB_template" TEMPLATE "CentralDB"' >/dev/null

umask 077
printf '%s\n%s\n%s\n' "$os_user" "$login" "$password" >"$tpl/credentials"
echo "template ready: $tpl"
