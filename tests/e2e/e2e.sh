#!/bin/sh
# Drives the real program in a real X server: e2e.sh CASE PROGRAM DATABASE OUTDIR
# Cases: start_exit (normal start, exit by the exit button), missing_db (start-up error box).
set -eu
case_name=$1 program=$2 database=$3 outdir=$4
if [ -z "${DISPLAY_READY:-}" ]; then
    export DISPLAY_READY=1
    exec xvfb-run -a -s '-screen 0 1280x1024x24' sh "$0" "$@"
fi

mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LANG=it_IT.UTF-8

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits for a window whose title matches; prints its id.
wait_window() {
    i=0
    while [ $i -lt 100 ]; do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1; i=$((i + 1))
    done
    return 1
}

# Waits for the program to end; sets code to its exit code ("timeout" when it would not end).
wait_exit() {
    i=0
    while kill -0 "$1" 2>/dev/null; do
        if [ $i -ge 100 ]; then kill "$1"; code=timeout; return 0; fi
        sleep 0.1; i=$((i + 1))
    done
    set +e; wait "$1"; code=$?; set -e
}

case "$case_name" in
start_exit)
    cp "$database" alimenti.db
    before=$(sha256sum alimenti.db)
    "$program" &
    pid=$!
    win=$(wait_window '^Orvi Pastimo 1\.0$') || fail "main window not shown"
    sleep 0.5
    xdotool search --onlyvisible --name '^Orvi Pastimo$' >/dev/null 2>&1 && fail "splash still shown"
    import -window root "$outdir/main-window.png"
    # The exit button sits 748, 5 in the header, 32 x 31.
    xdotool mousemove --window "$win" 763 20 click 1
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    [ "$(sha256sum alimenti.db)" = "$before" ] || fail "the database changed"
    ;;
missing_db)
    "$program" &
    pid=$!
    box=$(wait_window '^Application Error$') || fail "no Application Error box"
    xdotool search --onlyvisible --name '^Orvi Pastimo 1\.0$' >/dev/null 2>&1 && fail "main window shown"
    xdotool search --onlyvisible --name '^Orvi Pastimo$' >/dev/null 2>&1 && fail "splash still shown"
    import -window root "$outdir/startup-error.png"
    xdotool windowfocus --sync "$box" key Return
    wait_exit $pid
    [ "$code" = 1 ] || fail "exit code $code, expected 1"
    [ -z "$(ls -A)" ] || fail "files appeared in the working directory: $(ls -A)"
    ;;
package)
    # The Debian package on this machine: installs, starts in a per-user folder, keeps the
    # user's table at the next start. Needs root (CI runs as root on a fresh machine).
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root"; exit 77; }
    deb=$database
    apt-get install -y -q "$deb" >/dev/null 2>&1 || dpkg -i "$deb" >/dev/null || fail "install failed"
    trap 'dpkg -r orvi-pastimo >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    [ -f /usr/share/applications/orvi-pastimo.desktop ] || fail "no .desktop file"
    [ -f /usr/share/icons/hicolor/48x48/apps/orvi-pastimo.png ] || fail "no icon"
    export HOME="$work/home" XDG_DATA_HOME=
    mkdir -p "$HOME"
    cd /
    orvi-pastimo &
    pid=$!
    win=$(wait_window '^Orvi Pastimo 1\.0$') || fail "installed program shows no main window"
    user_db="$HOME/.local/share/orvi-pastimo/alimenti.db"
    [ -f "$user_db" ] || fail "no food table in the user's folder"
    xdotool mousemove --window "$win" 763 20 click 1
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    # A table of the user's own is never overwritten.
    printf 'mine' > "$user_db.mark"
    sqlite3 "$user_db" "DELETE FROM alimenti WHERE rowid = (SELECT min(rowid) FROM alimenti)"
    count=$(sqlite3 "$user_db" "SELECT count(*) FROM alimenti")
    orvi-pastimo &
    pid=$!
    win=$(wait_window '^Orvi Pastimo 1\.0$') || fail "second start shows no main window"
    xdotool mousemove --window "$win" 763 20 click 1
    wait_exit $pid
    [ "$(sqlite3 "$user_db" "SELECT count(*) FROM alimenti")" = "$count" ] || fail "user's table replaced"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
