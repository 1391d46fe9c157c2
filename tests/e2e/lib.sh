# What the end-to-end scripts share: waiting for windows and for the program, by polling the X
# server and the process (never by a fixed sleep alone). Sourced by e2e.sh and screens.sh.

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

# Waits until no visible window has the title.
wait_gone() {
    i=0
    while xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; do
        [ $i -ge 100 ] && return 1
        sleep 0.1; i=$((i + 1))
    done
}

# Waits for the program to end, which may copy the data first (two minutes at most, for a
# loaded machine); sets code to its exit code ("timeout" when it would not end).
wait_exit() {
    i=0
    while kill -0 "$1" 2>/dev/null; do
        if [ $i -ge 1200 ]; then kill "$1"; code=timeout; return 0; fi
        sleep 0.1; i=$((i + 1))
    done
    set +e; wait "$1"; code=$?; set -e
}
