#!/bin/sh
# Runs a test as an ordinary user when the tests run as root (as on CI), so that the faults file
# permissions make, which do not stop the superuser, are tried too.  as_user.sh PROGRAM ARGS...
if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp "$@"
fi
exec "$@"
