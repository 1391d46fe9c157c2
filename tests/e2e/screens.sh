#!/bin/sh
# The real program on screens of several sizes and pixel ratios, in a real X server without a
# window manager: screens.sh CASE PROGRAM DATABASE OUTDIR
# Cases: 1024x768 (the main window moved left so that its exit button is on screen; the editor at
# its place), 1366x768 (both windows at their designed places), 800x600 (both moved, the editor
# up), scale2 (QT_SCALE_FACTOR=2 on a 2732 x 1536 screen: the windows at their places, twice the
# size, with their sharp pictures). Each case leaves screenshots in OUTDIR and ends the program by
# its exit button (exit code 0).
set -eu
case_name=$1 program=$2 database=$3 outdir=$4
here=$(cd "$(dirname "$0")" && pwd)
case "$case_name" in
1024x768 | 1366x768 | 800x600) screen=$case_name ratio=1 ;;
scale2) screen=2732x1536 ratio=2 ;;
*) echo "FAIL: unknown case $case_name" >&2; exit 1 ;;
esac
if [ -z "${DISPLAY_READY:-}" ]; then
    export DISPLAY_READY=1
    exec xvfb-run -a -s "-screen 0 ${screen}x24" sh "$0" "$@"
fi

mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LANG=it_IT.UTF-8
[ "$ratio" = 2 ] && export QT_SCALE_FACTOR=2

. "$here/lib.sh"

# A window's place and size on the screen, in the screen's pixels: "X Y W H".
geometry() {
    xdotool getwindowgeometry "$1" |
        sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1 \2/p; s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' |
        tr '\n' ' ' | sed 's/ $//'
}

# Waits until the window stands at X Y with size W H (it is placed before it is shown; the poll
# only waits for the X server to report it); fails with where it is. Then checks that it lies
# wholly on the screen, or from its top edge down when it is taller than the screen.
expect_geometry() {
    window=$1 expected=$2 what=$3
    i=0
    while [ "$(geometry "$window")" != "$expected" ]; do
        [ $i -ge 50 ] && fail "$what at '$(geometry "$window")', expected '$expected'"
        sleep 0.1; i=$((i + 1))
    done
    read -r x y w h <<EOF
$expected
EOF
    width=${screen%x*} height=${screen#*x}
    if [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt "$width" ] ||
        { [ $((y + h)) -gt "$height" ] && { [ "$h" -le "$height" ] || [ "$y" != 0 ]; }; }; then
        fail "$what at '$expected' is not on the $screen screen"
    fi
}

# The designed places and sizes, in points; the screen's pixels are twice as many at ratio 2.
px() { echo $(($1 * ratio)); }
# "X Y" and a width and height in points: "X Y W H" in the screen's pixels.
place() {
    read -r x y <<EOF
$1
EOF
    echo "$(px "$x") $(px "$y") $(px "$2") $(px "$3")"
}
case "$case_name" in
1024x768) main="239 27" editor="173 230" ;;  # 1024 - 785 = 239
1366x768 | scale2) main="280 27" editor="173 230" ;;
800x600) main="15 0" editor="173 197" ;;  # 800 - 785 = 15; 637 > 600; 600 - 403 = 197
esac
main_at=$(place "$main" 785 637)
editor_at=$(place "$editor" 592 403)

cp "$database" alimenti.db
"$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT
win=$(wait_window '^Orvi Pastimo 1\.0$') || fail "main window not shown"
expect_geometry "$win" "$main_at" "main window"
wait_gone '^Orvi Pastimo$' || fail "splash still shown"
import -window root "$outdir/screens-$case_name-main.png"

# "Alimenti" opens the editor; its exit button closes it again.
xdotool mousemove --window "$win" "$(px 601)" "$(px 291)" click 1
editor=$(wait_window '^Personalizzazione database alimenti$') || fail "food editor not shown"
expect_geometry "$editor" "$editor_at" "food editor"
import -window root "$outdir/screens-$case_name-editor.png"
xdotool mousemove --window "$editor" "$(px 572)" "$(px 18)" click 1
wait_gone '^Personalizzazione database alimenti$' || fail "food editor not closed"

# The exit button, 748, 5 in the header, 32 x 31, is on screen and ends the program.
xdotool mousemove --window "$win" "$(px 763)" "$(px 20)" click 1
wait_exit $pid
[ "$code" = 0 ] || fail "exit code $code, expected 0"
echo "PASS: $case_name"
