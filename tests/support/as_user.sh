#!/bin/sh
# Runs a test as an ordinary user when the tests run as root (as on CI), so that the faults file
# permissions make, which do not stop the superuser, are tried too.  as_user.sh PROGRAM ARGS...
# The build may sit where that user cannot go (a private home folder): the program is copied into
# a folder of its own that the user can reach, and runs there. A run that cannot be made as that
# user fails: a permission case that is not tried must not pass for one that was.
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
program=$1
shift
user=65534
as_user="setpriv --reuid=$user --regid=$user --clear-groups"

# /tmp, whatever TMPDIR says: a private temporary folder would be closed to that user too.
dir=$(mktemp -d /tmp/pastimo-as-user.XXXXXX) || {
    echo "FAIL: no folder to run $program from as user $user"
    exit 1
}
trap 'rm -rf "$dir"' EXIT
trap 'exit 1' HUP INT TERM
copy="$dir/$(basename "$program")"
if ! cp "$program" "$copy" || ! chmod 755 "$dir" "$copy"; then
    echo "FAIL: $program cannot be copied to $dir"
    exit 1
fi
if ! $as_user test -x "$copy"; then
    echo "FAIL: user $user cannot run $copy (is $(dirname "$dir") closed to others?)"
    exit 1
fi
# A home and a temporary folder of that user's own: the root's are closed to it.
home="$dir/home"
if ! mkdir "$home" || ! chown "$user:$user" "$home"; then
    echo "FAIL: no folder for user $user in $dir"
    exit 1
fi
cd "$dir" || exit 1
$as_user env -u XDG_RUNTIME_DIR HOME="$home" TMPDIR="$home" "$copy" "$@"
status=$?
exit $status
