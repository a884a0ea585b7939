#!/usr/bin/env bash
# The whole program as a user runs it: a copy of mirevant in a scratch folder, on a virtual
# X display of its own, driven by mouse and keyboard through its real dialogs. It runs the
# four commands, a cancelled command, a command whose input is missing (the error box is read
# through the clipboard), then edits a suffix text and the domain list, closes the window and
# starts again: the edits are back, and the settings files beside the copy hold them.
# Usage: mirevant_end_to_end.sh MIREVANT CLOSE_WINDOW X_CLIPBOARD SCREENSHOT_FOLDER
# Exit status 77 (a skip) only when no virtual display can be started.
set -euo pipefail
program=$1
close_window=$2
x_clipboard=$3
shots=$4
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

scratch=$(mktemp -d)
app=$scratch/app
data=$scratch/data
mkdir -p "$app" "$data" "$shots"
rm -f "$shots"/*.png
cp "$program" "$app/mirevant"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "end-to-end: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "$shots/failure.png" 2>/dev/null && echo "end-to-end: the screen is in $shots/failure.png" >&2
    fi
    if [ -s "$scratch/mirevant.log" ]; then
        echo "end-to-end: mirevant's output:" >&2
        cat "$scratch/mirevant.log" >&2
    fi
    exit 1
}

# Polls COMMAND... until it succeeds; false after SECONDS.
wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# A display of our own; -displayfd picks a free number and reports it once the server is up.
if ! command -v Xvfb >/dev/null; then
    echo "end-to-end: SKIPPED: Xvfb is not installed (scripts/setup.sh installs it)"
    exit 77
fi
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
xvfb=$!
display_up_or_server_gone() { [ -s "$scratch/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
if ! wait_until 30 display_up_or_server_gone || [ ! -s "$scratch/display" ]; then
    echo "end-to-end: SKIPPED: the virtual X display did not start:"
    cat "$scratch/xvfb.log"
    exit 77
fi
export DISPLAY=":$(head -n1 "$scratch/display")"

# The id of the visible window whose title matches REGEX, once there is one.
find_window() {
    local window
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1) || true
    [ -n "$window" ] || fail "no window titled like '$1' appeared"
    echo "$window"
}
# True when no visible window's title matches REGEX.
no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null; }
wait_no_window() { wait_until 30 no_window "$1" || fail "the window '$1' stayed open"; }

main_title='^『Quillmere』V2\.1    —.* QQ:'
start_mirevant() {
    (cd "$app" && exec ./mirevant) >>"$scratch/mirevant.log" 2>&1 &
    mirevant=$!
    pids+=("$mirevant")
    main=$(find_window "$main_title")
}
# Closes the main window through its close box and expects exit status 0.
close_mirevant() {
    "$close_window" "$main"
    timeout 30 tail --pid="$mirevant" -f /dev/null || fail "mirevant did not end after its window was closed"
    local status=0
    wait "$mirevant" || status=$?
    [ "$status" -eq 0 ] || fail "mirevant ended with status $status"
}

# The tool bar's buttons, left to right, 97 x 41 pixels every 104 from x = 8, y = 6.
format=0 correct=1 common=2 split=3
click_button() { xdotool mousemove --window "$main" $((8 + 104 * $1 + 48)) 26 click 1; }

open_title='^打开文件$'
match_title='^符合条件数据另存为$'
reject_title='^不符合条件数据另存为$'
# Puts TEXT into the file-name field of the dialog titled like REGEX and presses Enter. The
# text is pasted: typed letter by letter, the field's completion list opens and closes under
# the keys, and a busy program (the sanitizer build) has been seen to lose some of them.
answer_dialog() {
    local dialog
    dialog=$(find_window "$1")
    "$x_clipboard" set "$2" || fail "cannot put '$2' on the clipboard"
    xdotool windowfocus --sync "$dialog" key ctrl+a ctrl+v Return
}
# Runs the command of BUTTON on INPUT, MATCH, REJECT through the three dialogs.
run_command() {
    click_button "$1"
    answer_dialog "$open_title" "$2"
    answer_dialog "$match_title" "$3"
    answer_dialog "$reject_title" "$4"
}

has_bytes() { [ -f "$1" ] && [ "$(od -An -c "$1")" = "$(printf '%s' "$2" | od -An -c)" ]; }
# Waits until FILE holds exactly BYTES (the command writes it in the background of this script).
expect_file() { wait_until 30 has_bytes "$1" "$2" || fail "$1 holds '$(cat -A "$1" 2>/dev/null)', expected '$(printf '%s' "$2" | cat -A)'"; }

# --- First run: the four commands, a cancel, an error, and edits of the settings.
start_mirevant

printf 'a@example.com\nB@Example.COM\n_bad@x.cn\n' >"$data/format.txt"
run_command $format "$data/format.txt" "$data/format-match.txt" "$data/format-reject.txt"
expect_file "$data/format-reject.txt" $'_bad@x.cn\r\n'
expect_file "$data/format-match.txt" $'a@example.com\r\nb@example.com\r\n'

printf 'User.@QQ.COMxyz\nname@examplemail.com\nx@site.zz\n' >"$data/correct.txt"
run_command $correct "$data/correct.txt" "$data/correct-match" "$data/correct-reject"  # the dialogs add ".txt"
expect_file "$data/correct-reject.txt" $'x@site.zz\r\n'
expect_file "$data/correct-match.txt" $'user@qq.com\r\nname@examplemail.com\r\n'

printf 'a@163.com\nb@example.org\n' >"$data/common.txt"
run_command $common "$data/common.txt" "$data/common-match.txt" "$data/common-reject.txt"
expect_file "$data/common-reject.txt" $'b@example.org\r\n'
expect_file "$data/common-match.txt" $'a@163.com\r\n'

printf 'x@qq.com\ny@163.com\nz@qq.com\nw@example.org\n' >"$data/split.txt"
run_command $split "$data/split.txt" "$data/bucket.txt" "$data/rest.txt"
expect_file "$data/rest.txt" $'w@example.org\r\n'
expect_file "$data/bucket_163.com_1.txt" $'y@163.com\r\n'
expect_file "$data/bucket_qq.com_2.txt" $'x@qq.com\r\nz@qq.com\r\n'
[ ! -e "$data/bucket.txt" ] || fail "the split wrote the name of its second dialog"

# Escape in the last dialog: nothing is written, and the window takes the next command.
click_button $format
answer_dialog "$open_title" "$data/format.txt"
answer_dialog "$match_title" "$data/cancel-match.txt"
dialog=$(find_window "$reject_title")
xdotool windowfocus --sync "$dialog" key Escape
wait_no_window "$reject_title"

# A missing input: the error box, captioned with the application title; Enter closes it.
run_command $format "$data/missing.txt" "$data/error-match.txt" "$data/error-reject.txt"
box=$(find_window '^『Quillmere』V2\.1$')
import -window "$box" "$shots/error-box.png"
xdotool windowfocus --sync "$box" key ctrl+c
# As the clipboard holds it, less the final line break (which $(...) drops).
box_text=$'---------------------------\n『Quillmere』V2.1\n---------------------------\nFile not found.\n---------------------------\nOK   \n---------------------------'
clipboard_is() { [ "$(timeout 10 "$x_clipboard" get 2>/dev/null)" = "$box_text" ]; }
wait_until 30 clipboard_is || fail "the error box reads '$(timeout 10 "$x_clipboard" get)'"
xdotool key Return
wait_no_window '^『Quillmere』V2\.1$'
for name in cancel-match cancel-reject error-match error-reject; do
    [ ! -e "$data/$name.txt" ] || fail "$name.txt was written"
done
expect_file "$data/format-match.txt" $'a@example.com\r\nb@example.com\r\n'

# Edit1 at (82, 86) in the window, Memo1 from (6, 207): a new two-letter suffix text, and a
# domain added at the end of the list (the built-in text ends with a line break).
xdotool mousemove --window "$main" 200 96 click 1
xdotool key ctrl+a
xdotool type --delay 2 '.de#.fr'
xdotool mousemove --window "$main" 200 300 click 1
xdotool key ctrl+End
xdotool type --delay 2 'new.example'
xdotool key Return
import -window "$main" "$shots/edited.png"
close_mirevant

settings=$'[config]\r\ntwoname=.de#.fr\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n'
has_bytes "$app/mirevant.ini" "$settings" || fail "mirevant.ini holds '$(cat -A "$app/mirevant.ini")'"
domains=$(cat "$app/tolbrick.ini")
[ "$(grep -c $'\r$' "$app/tolbrick.ini")" -eq 80 ] && [ "$(wc -l <"$app/tolbrick.ini")" -eq 80 ] ||
    fail "tolbrick.ini does not hold 80 lines ending in CR LF"
[ "$(tail -n2 "$app/tolbrick.ini")" = $'yeah.net\r\nnew.example\r' ] || fail "tolbrick.ini ends in '$(tail -n2 "$app/tolbrick.ini" | cat -A)'"

# --- Second run: the commands use the edited lists, and the end writes them back unchanged.
start_mirevant
import -window "$main" "$shots/restarted.png"
xdotool mousemove --window "$main" 200 300 click 1
xdotool key ctrl+End
import -window "$main" "$shots/restarted-memo-end.png"

printf 'p@new.example\nq@example.org\n' >"$data/common2.txt"
run_command $common "$data/common2.txt" "$data/common2-match.txt" "$data/common2-reject.txt"
expect_file "$data/common2-reject.txt" $'q@example.org\r\n'
expect_file "$data/common2-match.txt" $'p@new.example\r\n'

printf 'r@site.fr\ns@site.xy\n' >"$data/correct2.txt"
run_command $correct "$data/correct2.txt" "$data/correct2-match.txt" "$data/correct2-reject.txt"
expect_file "$data/correct2-reject.txt" $'s@site.xy\r\n'
expect_file "$data/correct2-match.txt" $'r@site.fr\r\n'

close_mirevant
has_bytes "$app/mirevant.ini" "$settings" || fail "mirevant.ini changed in the second run"
[ "$(cat "$app/tolbrick.ini")" = "$domains" ] || fail "tolbrick.ini changed in the second run"
echo "end-to-end: four commands, a cancel, an error box and a restart with edited settings all behaved"
