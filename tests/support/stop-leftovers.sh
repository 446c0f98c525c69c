#!/usr/bin/env bash
# Stops any test server that a crashed test left running.
set -u
tpl=$1
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
for pidfile in /tmp/vk-*/data/postmaster.pid; do
    [ -f "$pidfile" ] || continue
    dir=$(dirname "$pidfile")
    grep -q "$tpl" "$(dirname "$dir")/template" 2>/dev/null || continue
    pid=$(head -n 1 "$pidfile")
    kill -QUIT "$pid" 2>/dev/null || true
done
exit 0
