#!/bin/sh
# Runs one test executable with a runtime folder of its own (mode 0700), as a
# desktop session gives every program: Qt and the program keep their lock and
# socket files there, and tests running side by side never meet in a shared
# /tmp/runtime-USER.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/varskad-test-run.XXXXXX") || {
    echo "run-test: no runtime folder under ${TMPDIR:-/tmp}" >&2
    exit 1
}
XDG_RUNTIME_DIR=$runtime
export XDG_RUNTIME_DIR
"$@"
status=$?
rm -rf "$runtime"
exit $status
