#!/bin/sh
# Drives the real program in a real X server: e2e.sh CASE PROGRAM DATABASE OUTDIR
# Cases: start_exit (normal start, exit by the exit button), missing_db (start-up error box),
# compose_day (a day composed, totals, a food added in the editor), exit_refused (a change that
# cannot be saved at the end: leave without it, or stay and keep it), command_line (Qt's own
# options reach Qt, the window's class is the menu entry's), package (the .deb installed, then
# upgraded), diary (a day saved, the program started again, the day opened; the last
# composition kept at the end), recipe (a recipe made by Ctrl+R, then used in a row), portion (a
# household portion chosen in a row by Ctrl+G). For launcher_refusal (the launcher's box when the data folder cannot be used) and
# qt_italian (Qt's own file dialog reads in Italian, through the accessibility bus), upgrade (the
# launcher with a newer shipped table) DATABASE is the build folder, installed into
# a prefix of the test's own.
set -eu
case_name=$1 program=$2 database=$3 outdir=$4
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY_READY:-}" ]; then
    export DISPLAY_READY=1
    exec xvfb-run -a -s '-screen 0 1280x1024x24' sh "$0" "$@"
fi
# The cases that read the accessibility bus run on a session bus of their own.
if [ "$case_name" = qt_italian ] && [ -z "${BUS_READY:-}" ]; then
    command -v dbus-run-session >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ] || {
        echo "FAIL: the accessibility bus needs Debian's dbus-daemon and at-spi2-core" >&2
        exit 1
    }
    export BUS_READY=1
    exec dbus-run-session -- sh "$0" "$@"
fi

mkdir -p "$outdir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LANG=it_IT.UTF-8

. "$here/lib.sh"

# Starts a command, waits for the main window, closes it by the exit button; fails unless the
# program ends with exit code 0.
start_and_close() {
    "$@" &
    pid=$!
    win=$(wait_window '^Orvi Pastimo 1\.0$') || fail "$* shows no main window"
    xdotool mousemove --window "$win" 763 20 click 1
    wait_exit $pid
    [ "$code" = 0 ] || fail "$*: exit code $code, expected 0"
}

# Installs the build (folder $1) under $work/prefix, as "cmake --install" does for a user.
install_prefix() {
    cmake --install "$1" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
        fail "installation into a prefix failed: $(cat "$work/install.log")"
}

# A food's name as an SQL string.
sql_text() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/''/g")"; }

# Changes the first food of the user's table and deletes the second; sets changed and deleted
# to their names and count to the number of foods left.
change_and_delete() {
    changed=$(sqlite3 "$1" "SELECT Alimento FROM alimenti ORDER BY rowid LIMIT 1")
    deleted=$(sqlite3 "$1" "SELECT Alimento FROM alimenti ORDER BY rowid LIMIT 1 OFFSET 1")
    sqlite3 "$1" "UPDATE alimenti SET kcal100 = 4321 WHERE Alimento = $(sql_text "$changed");
                  DELETE FROM alimenti WHERE Alimento = $(sql_text "$deleted")"
    count=$(sqlite3 "$1" "SELECT count(*) FROM alimenti")
}

# The shipped table of a later version: one food more.
new_food="Alimento nuovo della versione successiva"
add_new_food() {
    sqlite3 "$1" "INSERT INTO alimenti (Alimento, kcal100) VALUES ($(sql_text "$new_food"), 123)"
}

# After the start with the later shipped table: the new food is there, the change and the
# deletion of the user's stand.
check_upgraded() {
    [ "$(sqlite3 "$1" "SELECT kcal100 FROM alimenti WHERE Alimento = $(sql_text "$new_food")")" = 123.0 ] ||
        fail "the new shipped food was not added"
    [ "$(sqlite3 "$1" "SELECT kcal100 FROM alimenti WHERE Alimento = $(sql_text "$changed")")" = 4321.0 ] ||
        fail "the food the user changed was changed back"
    [ "$(sqlite3 "$1" "SELECT count(*) FROM alimenti WHERE Alimento = $(sql_text "$deleted")")" = 0 ] ||
        fail "the food the user deleted came back"
    [ "$(sqlite3 "$1" "SELECT count(*) FROM alimenti")" = $((count + 1)) ] ||
        fail "foods other than the new one were added or removed"
}

# Starts the program in the working folder; sets pid, and win once its main window is shown.
start_main() {
    "$program" &
    pid=$!
    win=$(wait_window '^Orvi Pastimo 1\.0$') || fail "main window not shown"
    sleep 0.3
}

# In the main window $win: a click, a food typed into the row whose list's top is at $1 (rows sit
# below the 69-pixel header), and its grams (digits only: the old ones go by End and BackSpace).
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.15; }
choose() { click 150 $((69 + $1 + 10)); xdotool type --delay 40 "$2"; sleep 0.2; }
grams() {
    click 380 $((69 + $1 + 10)); xdotool key End BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 40 "$2"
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
compose_day)
    # A day composed by hand: foods chosen by typing into the lists, grams typed, "Totale" and
    # "Calcola" pressed; then a food added in the food editor and saved to the file.
    cp "$database" alimenti.db
    start_main
    choose 41 "Mela, con"; grams 41 150
    choose 65 "Caff"; grams 65 30
    choose 173 "Pasta di semola, cr"; grams 173 80
    choose 197 "Olio extravergine"; grams 197 10
    choose 326 "Pane comune"; grams 328 60
    click 519 291 # Totale
    click 529 531 # Calcola
    sleep 0.3
    import -window root "$outdir/day.png"
    # "Nuovo Alimento", a name and its kilocalories, then save.
    click 601 291 # Alimenti
    editor=$(wait_window '^Personalizzazione database alimenti$') || fail "food editor not shown"
    sleep 0.3
    ed() { xdotool mousemove --window "$editor" "$1" "$2" click 1; sleep 0.15; }
    ed 92 18 # btnnuovo
    ed 120 82; xdotool type --delay 30 "Torta della nonna all'e2e"
    ed 120 370; xdotool type --delay 30 "412"
    sleep 0.2
    import -window root "$outdir/editor.png"
    ed 167 19 # btnsalva
    ed 572 18 # exit button
    sleep 0.3
    click 763 20 # esci
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    saved=$(sqlite3 alimenti.db "SELECT kcal100 FROM alimenti WHERE Alimento = 'Torta della nonna all''e2e'")
    [ "$saved" = "412.0" ] || fail "the new food was not saved (got '$saved')"
    ;;
diary)
    # A day composed and saved in the diary (Ctrl+D, "Salva giornata"), the program ended; then
    # started again with empty rows, the day opened from the diary's list into the window; the
    # diary with its charts on screen. Then a change not saved, kept at the end without a question
    # as the last composition.
    cp "$database" alimenti.db
    start_main
    choose 41 "Mela, con"; grams 41 150
    choose 173 "Pasta di semola, cr"; grams 173 80
    choose 197 "Olio extravergine"; grams 197 10
    click 519 291 # Totale
    click 529 531 # Calcola
    xdotool windowfocus --sync "$win" key ctrl+d
    diary=$(wait_window '^Diario alimentare$') || fail "diary window not shown"
    sleep 0.3
    xdotool windowfocus --sync "$diary" key alt+s # "Salva giornata"
    sleep 0.3
    [ "$(sqlite3 diario.db "SELECT count(*) FROM giorni WHERE data <> 'ultima'")" = 1 ] || fail "the day was not saved"
    click 763 20 # esci
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code, expected 0"

    start_main
    import -window root "$outdir/diary-restart.png"
    xdotool windowfocus --sync "$win" key ctrl+d
    diary=$(wait_window '^Diario alimentare$') || fail "diary window not shown again"
    sleep 0.3
    # The list: "Giornata corrente", then the day saved; opened into the window.
    xdotool windowfocus --sync "$diary" key alt+g Down alt+a
    sleep 0.5
    import -window root "$outdir/diary.png"
    # "Esporta PDF…" (Alt+F) through the real file dialog: the name it suggests, in the working
    # folder; page 1 rendered for a look.
    xdotool windowfocus --sync "$diary" key alt+f
    dialog=$(wait_window '^Esporta PDF$') || fail "no file dialog for the PDF"
    sleep 0.3
    xdotool windowfocus --sync "$dialog" key Return
    wait_gone '^Esporta PDF$' || fail "the file dialog stayed"
    # The file appears whole (written aside, then renamed) once the dialog has gone.
    i=0 pdf=""
    while [ -z "$pdf" ] && [ $i -lt 100 ]; do
        pdf=$(ls giornata-*.pdf 2>/dev/null | head -n 1 || true)
        [ -n "$pdf" ] || { sleep 0.1; i=$((i + 1)); }
    done
    [ -n "$pdf" ] || fail "no PDF written: $(ls)"
    pdftotext -layout "$pdf" - | grep -q "Pasta di semola, cruda" || fail "the PDF lacks a food"
    pdftoppm -png -r 60 -f 1 -l 1 "$pdf" "$outdir/diary-pdf"
    # The diary closed by Escape; a change not saved: kept at the end, without a question.
    xdotool windowfocus --sync "$diary" key Escape
    wait_gone '^Diario alimentare$' || fail "the diary window stayed"
    xdotool windowfocus --sync "$win"
    import -window root "$outdir/diary-opened-day.png"
    grams 41 200
    click 763 20 # esci
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code at the second end, expected 0"
    [ "$(sqlite3 diario.db "SELECT grammi FROM righe WHERE data = 'ultima' AND riga = 1")" = 200 ] ||
        fail "the last composition was not kept"
    ;;
recipe)
    # A home recipe made in "Ricette" (Ctrl+R): name, two ingredients found by typing part of
    # their names, cooked weight and servings, saved; then used in a meal row of the same run.
    cp "$database" alimenti.db
    start_main
    xdotool windowfocus --sync "$win" key ctrl+r
    recipes=$(wait_window '^Ricette$') || fail "recipe window not shown"
    sleep 0.3
    rk() { xdotool windowfocus --sync "$recipes" key "$@"; sleep 0.2; }
    rt() { xdotool type --delay 40 "$1"; sleep 0.3; }
    rk alt+o; rt "Pasta al pomodoro #e2e"
    rk Tab Tab; rt "Pasta di semola, cr"; rk Return Tab Tab; rt "80"; rk Return
    rt "Olio extravergine"; rk Return Tab Tab; rt "10"; rk Return
    rk alt+p; rt "200"
    rk alt+z; rt "1"
    import -window root "$outdir/recipe-made.png"
    rk alt+s
    sleep 0.3
    import -window root "$outdir/recipe-saved.png"
    rk alt+c
    wait_gone '^Ricette$' || fail "the recipe window stayed"
    [ "$(sqlite3 alimenti.db "SELECT count(*) FROM ingredienti WHERE ricetta = 'Pasta al pomodoro #e2e'")" = 2 ] ||
        fail "the ingredients were not saved"
    [ "$(sqlite3 alimenti.db "SELECT nome FROM porzioni WHERE alimento = 'Pasta al pomodoro #e2e'")" = "1 porzione (200 g)" ] ||
        fail "the serving was not saved as a portion"
    kcal=$(sqlite3 alimenti.db "SELECT kcal100 FROM alimenti WHERE Alimento = 'Pasta al pomodoro #e2e'")
    [ -n "$kcal" ] || fail "the recipe is not a food of the table"
    choose 41 "Pasta al pomodoro #e2e"; grams 41 200
    sleep 0.3
    import -window root "$outdir/recipe-in-row.png"
    click 763 20 # esci
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    ;;
portion)
    # A household portion chosen in a meal row: Ctrl+G on the row's grams, the second portion of
    # the oil (1 cucchiaio, 10 g) twice; then the food editor's portions of the first food.
    cp "$database" alimenti.db
    start_main
    choose 41 "Olio extravergine"
    click 380 $((69 + 41 + 10))
    xdotool key ctrl+g
    portions=$(wait_window "^Porzioni di Olio extravergine d'oliva\$") || fail "portions not shown"
    sleep 0.3
    pk() { xdotool windowfocus --sync "$portions" key "$@"; sleep 0.2; }
    pk Down alt+q ctrl+a
    xdotool type --delay 40 "2"
    sleep 0.3
    import -window root "$outdir/portion-dialog.png"
    pk alt+u
    wait_gone "^Porzioni di " || fail "the portions window stayed"
    sleep 0.3
    import -window root "$outdir/portion-in-row.png"
    click 601 291 # Alimenti
    editor=$(wait_window '^Personalizzazione database alimenti$') || fail "food editor not shown"
    sleep 0.5
    import -window root "$outdir/portion-editor.png"
    xdotool mousemove --window "$editor" 572 18 click 1 # the editor's exit button
    sleep 0.3
    click 763 20 # esci
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    ;;
qt_italian)
    # Qt's own dialogs speak the user's language: the file dialog of "Esporta PDF", its texts
    # read from the accessibility bus as a screen reader reads them.
    cp "$database" alimenti.db
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    bus=$!
    i=0
    until "$ATSPI_WALK" 0 >/dev/null 2>&1; do
        [ $i -ge 100 ] && fail "no accessibility bus"
        sleep 0.1; i=$((i + 1))
    done
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    start_main
    choose 41 "Mela, con"; grams 41 150
    xdotool windowfocus --sync "$win" key ctrl+d
    diary=$(wait_window '^Diario alimentare$') || fail "diary window not shown"
    sleep 0.3
    xdotool windowfocus --sync "$diary" key alt+s # "Salva giornata": the day to export
    sleep 0.3
    xdotool windowfocus --sync "$diary" key alt+f
    dialog=$(wait_window '^Esporta PDF$') || fail "no file dialog for the PDF"
    sleep 0.5
    import -window root "$outdir/file-dialog-it.png"
    "$ATSPI_WALK" >"$outdir/file-dialog-it.txt" || fail "the accessibility bus could not be read"
    for text in "Cerca in:" "Nome del file:" "File di tipo:" "Annulla"; do
        grep -q "| $text\$" "$outdir/file-dialog-it.txt" || fail "the file dialog lacks \"$text\""
    done
    grep -q "| Look in:\$" "$outdir/file-dialog-it.txt" && fail "the file dialog reads in English"
    xdotool windowfocus --sync "$dialog" key Escape
    wait_gone '^Esporta PDF$' || fail "the file dialog stayed"
    xdotool windowfocus --sync "$diary" key Escape
    wait_gone '^Diario alimentare$' || fail "the diary window stayed"
    click 763 20 # esci
    wait_exit $pid
    kill $bus 2>/dev/null || true
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    ;;
exit_refused)
    # A food renamed in the editor to a name already taken, the editor closed, then "esci": the
    # refusal, then the question. "No" keeps the program open with the change still pending (the
    # next "esci" asks again); "Sì" ends it with exit code 0 and the file as it was.
    cp "$database" alimenti.db
    before=$(sha256sum alimenti.db)
    start_main
    xdotool mousemove --window "$win" 601 291 click 1 # Alimenti
    editor=$(wait_window '^Personalizzazione database alimenti$') || fail "food editor not shown"
    sleep 0.3
    xdotool mousemove --window "$editor" 120 82 click 1
    xdotool key ctrl+a
    xdotool type --delay 30 "Cornflakes"
    sleep 0.2
    xdotool mousemove --window "$editor" 572 18 click 1 # the editor's exit button
    sleep 0.3
    # Answers the refusal with OK, then the question with the given keys; prints the question's id.
    answer() {
        xdotool mousemove --window "$win" 763 20 click 1 # esci
        refusal=$(wait_window '^Orvi Pastimo 1\.1$') || fail "no refusal box"
        sleep 0.3
        import -window root "$outdir/exit-refusal.png"
        xdotool windowfocus --sync "$refusal" key Return
        i=0
        while question=$(xdotool search --onlyvisible --name '^Orvi Pastimo 1\.1$' | head -n 1) &&
            [ "$question" = "$refusal" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        question=$(wait_window '^Orvi Pastimo 1\.1$') || fail "no question after the refusal"
        [ "$question" != "$refusal" ] || fail "the refusal box stayed"
        sleep 0.3
        import -window root "$outdir/exit-question.png"
        xdotool windowfocus --sync "$question" key "$1"
        sleep 0.5
    }
    answer Escape # "No"
    kill -0 $pid 2>/dev/null || fail "the program ended after No"
    xdotool search --onlyvisible --name '^Orvi Pastimo 1\.1$' >/dev/null 2>&1 && fail "a box stayed open after No"
    [ "$(sha256sum alimenti.db)" = "$before" ] || fail "the database changed after No"
    answer alt+s # "Sì"
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code after Sì, expected 0"
    [ "$(sha256sum alimenti.db)" = "$before" ] || fail "the database changed"
    ;;
command_line)
    # Qt's own options reach Qt: with no DISPLAY at all, "-display" alone opens the X server.
    # The window's class is the one the menu entry names, so that docks and task bars put the
    # running window under its launcher.
    cp "$database" alimenti.db
    env -u DISPLAY "$program" -display "$DISPLAY" -style fusion &
    pid=$!
    win=$(wait_window '^Orvi Pastimo 1\.0$') || fail "main window not shown with -display"
    class=$(xprop -id "$win" WM_CLASS)
    wanted=$(sed -n 's/^StartupWMClass=//p' "$here/../../packaging/orvi-pastimo.desktop")
    [ -n "$wanted" ] || fail "the menu entry names no window class"
    case $class in
    *", \"$wanted\"") ;;
    *) fail "window class: $class; the menu entry's: $wanted" ;;
    esac
    xdotool mousemove --window "$win" 763 20 click 1
    wait_exit $pid
    [ "$code" = 0 ] || fail "exit code $code, expected 0"
    ;;
launcher_refusal)
    # A data folder that cannot be made (no home; a path through a plain file) or, for a user
    # other than root, written: a box says so, one line on standard error, exit code 1.
    install_prefix "$database"
    launcher=$work/prefix/bin/orvi-pastimo
    : >"$work/plain-file"
    # A session's own folder, as a desktop has one: Qt says nothing about its absence then.
    mkdir -m 700 "$work/runtime"
    mkdir -p "$work/home" "$work/readonly/orvi-pastimo"
    chmod a-w "$work/readonly/orvi-pastimo"
    settings="HOME= XDG_DATA_HOME=$work/plain-file/dati"
    [ "$(id -u)" -eq 0 ] || settings="$settings XDG_DATA_HOME=$work/readonly"
    n=0
    for setting in $settings; do
        n=$((n + 1))
        env HOME="$work/home" XDG_DATA_HOME= XDG_RUNTIME_DIR="$work/runtime" "$setting" \
            "$launcher" 2>"$work/err" &
        pid=$!
        box=$(wait_window '^Orvi Pastimo$') || fail "no box for $setting"
        sleep 0.3
        import -window root "$outdir/launcher-refusal-$n.png"
        xdotool windowfocus --sync "$box" key Return
        wait_exit $pid
        [ "$code" = 1 ] || fail "$setting: exit code $code, expected 1"
        [ "$(wc -l <"$work/err")" = 1 ] || fail "$setting: not one line: $(cat "$work/err")"
        grep -q 'Orvi Pastimo non' "$work/err" || fail "$setting: $(cat "$work/err")"
    done
    [ -z "$(ls -A "$work/home")" ] || fail "files appeared in the home folder"
    ;;
upgrade)
    # The launcher with the shipped table of one version, then of the next, which has one food
    # more: the new food comes in, the food the user changed and the one deleted stay so.
    install_prefix "$database"
    launcher=$work/prefix/bin/orvi-pastimo
    export HOME="$work/home" XDG_DATA_HOME=
    mkdir -p "$HOME"
    user_db=$HOME/.local/share/orvi-pastimo/alimenti.db
    start_and_close "$launcher"
    change_and_delete "$user_db"
    add_new_food "$work/prefix/share/orvi-pastimo/alimenti.db"
    start_and_close "$launcher"
    check_upgraded "$user_db"
    # The next start with the same shipped table changes nothing.
    before=$(sha256sum "$user_db")
    start_and_close "$launcher"
    [ "$(sha256sum "$user_db")" = "$before" ] || fail "the user's table changed again"
    ;;
package)
    # The Debian package on this machine: installs, starts in a per-user folder, keeps the
    # user's table at the next start, then is upgraded to a version whose shipped table has one
    # food more. Needs root (CI runs as root on a fresh machine).
    [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root"; exit 77; }
    deb=$database
    apt-get install -y -q "$deb" >/dev/null 2>&1 || dpkg -i "$deb" >/dev/null || fail "install failed"
    trap 'dpkg -r orvi-pastimo >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
    [ -f /usr/share/applications/orvi-pastimo.desktop ] || fail "no .desktop file"
    [ -f /usr/share/icons/hicolor/48x48/apps/orvi-pastimo.png ] || fail "no icon"
    man -w orvi-pastimo >/dev/null 2>&1 && man -w pastimo-import >/dev/null 2>&1 ||
        [ ! -x /usr/bin/man ] || fail "no manual pages"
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

    # The next version, made from this one: its shipped table has one food more.
    dpkg-deb -R "$deb" "$work/next"
    add_new_food "$work/next/usr/share/orvi-pastimo/alimenti.db"
    (cd "$work/next" && find usr -type f -exec md5sum {} + >DEBIAN/md5sums)
    sed -i 's/^Version: .*/&+upgrade1/' "$work/next/DEBIAN/control"
    dpkg-deb -b --root-owner-group "$work/next" "$work/next.deb" >/dev/null
    change_and_delete "$user_db"
    apt-get install -y -q "$work/next.deb" >/dev/null 2>&1 || dpkg -i "$work/next.deb" >/dev/null ||
        fail "upgrade failed"
    start_and_close orvi-pastimo
    check_upgraded "$user_db"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
