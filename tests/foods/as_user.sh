#!/bin/sh
# Runs a test as an ordinary user when the tests run as root (as on CI), so that the faults file
# permissions make, which do not stop the superuser, are tried too.  as_user.sh PROGRAM ARGS...
# Exit code 77 (skipped) when that user cannot reach the program (a build in a private folder).
if [ "$(id -u)" -eq 0 ]; then
    as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp"
    if ! $as_nobody test -x "$1"; then
        echo "SKIP: an ordinary user cannot run $1 from here"
        exit 77
    fi
    exec $as_nobody "$@"
fi
exec "$@"
