#!/usr/bin/env bash
# Builds the template cluster that every test server copies: initdb, the
# authentication rules of a real installation (local socket by peer map, TCP by
# password), the program's superuser login, and CentralDB from sql/central.
#   make-template.sh SQL_DIR TEMPLATE_DIR
# TEMPLATE_DIR (relative to the current folder or absolute) receives the
# login's credentials and the path of the cluster. The cluster itself lives
# in a folder of its own under /tmp that the server's account can use,
# wherever the checkout is (a clone in a 0700 folder included).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SQL_DIR TEMPLATE_DIR" >&2; exit 2; }
sql_dir=$(realpath -e -- "$1")
tpl=$(realpath -m -- "$2")

fail() {
    echo "make-template: $1" >&2
    shift
    for log in "$@"; do
        [ -s "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
    done
    exit 1
}

pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$pgbin" ] || fail "no PostgreSQL server under /usr/lib/postgresql (run scripts/install-deps)"
if [ "$(id -u)" = 0 ]; then
    os_user=postgres
    as_server() { runuser -u postgres -- "$@"; }
else
    os_user=$(id -un)
    as_server() { "$@"; }
fi

# The previous cluster of this template goes first.
if [ -f "$tpl/cluster" ]; then
    old=$(cat "$tpl/cluster")
    case "$old" in
        /tmp/vkt-*) [ -d "$old" ] && [ ! -L "$old" ] && rm -rf -- "$old" ;;
    esac
fi
rm -rf -- "$tpl"
mkdir -p -- "$tpl"
chmod 0700 "$tpl"
cluster=$(mktemp -d /tmp/vkt-XXXXXX)
sock=$(mktemp -d /tmp/vkt.XXXXXX)
if [ "$(id -u)" = 0 ]; then chown "$os_user" "$cluster" "$sock"; fi
cd /tmp

as_server "$pgbin/initdb" -D "$cluster/data" -U "$os_user" -E UTF8 --locale=C.UTF-8 \
    -A peer --auth-host=scram-sha-256 >"$cluster/initdb.log" 2>&1 \
    || fail "initdb as $os_user failed in $cluster" "$cluster/initdb.log"

conf=$(mktemp -d /tmp/vkt.XXXXXX)
cat >"$conf/pg_hba.conf" <<HBA
# The server's own OS account reaches its superuser and the read-only link
# role over the socket; every other login needs its password on TCP, where
# the link role never gets in.
local   all   all                  peer map=local
host    all   zolta_link   all     reject
host    all   all   127.0.0.1/32   scram-sha-256
host    all   all   ::1/128        scram-sha-256
HBA
cat >"$conf/pg_ident.conf" <<IDENT
local   $os_user   $os_user
local   $os_user   zolta_link
IDENT
# Commits reach the WAL before they return, as on a real server: a test that
# kills the server (an immediate restart) must not lose what was committed.
# Without fsync that costs a write to the page cache only.
cat >"$conf/postgresql.conf" <<CONF
fsync = off
synchronous_commit = on
full_page_writes = off
max_connections = 60
shared_buffers = 32MB
log_min_messages = warning
log_min_error_statement = panic
CONF
chmod 0755 "$conf"
chmod 0644 "$conf"/*
as_server sh -c "cat '$conf/pg_hba.conf' > '$cluster/data/pg_hba.conf' &&
                 cat '$conf/pg_ident.conf' > '$cluster/data/pg_ident.conf' &&
                 cat '$conf/postgresql.conf' >> '$cluster/data/postgresql.conf'"
rm -rf -- "$conf"

as_server "$pgbin/pg_ctl" -D "$cluster/data" -w -l "$cluster/template.log" \
    -o "-c listen_addresses='' -k $sock -p 5432" start >"$cluster/pg_ctl.log" 2>&1 \
    || fail "the template server did not start" "$cluster/pg_ctl.log" "$cluster/template.log"
trap 'as_server "$pgbin/pg_ctl" -D "$cluster/data" -m fast -w stop >/dev/null 2>&1 || true; rm -rf "$sock"' EXIT

login=varskad
password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
psql_run() { as_server "$pgbin/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p 5432 -U "$os_user" "$@"; }
psql_run -d postgres -v login="$login" -v pw="$password" <<'SQL' >/dev/null
CREATE ROLE :"login" LOGIN SUPERUSER PASSWORD :'pw';
CREATE ROLE zolta_link LOGIN;
SQL
psql_run -d postgres -c 'CREATE DATABASE "CentralDB"' >/dev/null
for f in $(ls "$sql_dir"/*.sql | sort); do
    psql_run -d CentralDB <"$f" >/dev/null || fail "$f did not run in CentralDB"
done

# A pristine copy lets a test start again from a fresh catalogue.
psql_run -d postgres -c 'CREATE DATABASE "CentralDB_template" TEMPLATE "CentralDB"' >/dev/null
# Ready only when CentralDB is really there.
[ "$(psql_run -d postgres -Atc "SELECT count(*) FROM pg_database WHERE datname = 'CentralDB'")" = 1 ] \
    || fail "CentralDB is missing from the template cluster"

umask 077
printf '%s\n' "$cluster" >"$tpl/cluster"
printf '%s\n%s\n%s\n' "$os_user" "$login" "$password" >"$tpl/credentials"
echo "template ready: $tpl (cluster in $cluster)"
