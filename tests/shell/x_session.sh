# The helpers of the tests that drive the real window on a virtual X display of their own
# (mirevant_end_to_end.sh, and wine/mirevant_wine_end_to_end.sh for the Windows program under
# Wine); sourced, not run. They expect $scratch (a scratch folder), $shots (the screenshots'
# folder), $x_window and $x_clipboard (the programs of that name) and the array pids (the
# processes to end on exit); the main window's id is $main.
# Every step waits for a state of the screen or of the files (a window shown, a dialog gone, a
# file's bytes), never for a length of time, and a failure names the state it waited for.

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
# -noreset: by default the server starts over whenever its last client leaves, and refuses a
# program that connects meanwhile (mirevant as it restarts, or as it starts between two looks
# for its window). -r: no key repeats when this script's keystrokes are held up on a busy
# machine between a key's press and its release. Exits with status 77 (a skip) when none starts.
start_display() {
    if ! command -v Xvfb >/dev/null; then
        echo "end-to-end: SKIPPED: Xvfb is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset -r 3>"$scratch/display" 2>"$scratch/xvfb.log" &
    pids+=($!)
    xvfb=$!
    display_up_or_server_gone() { [ -s "$scratch/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
    if ! wait_until 30 display_up_or_server_gone || [ ! -s "$scratch/display" ]; then
        echo "end-to-end: SKIPPED: the virtual X display did not start:"
        cat "$scratch/xvfb.log"
        exit 77
    fi
    export DISPLAY=":$(head -n1 "$scratch/display")"
}

# The windows are looked at through x_window: `xdotool search` dies of an X error when a window
# is destroyed while it walks the window tree, as a dialog or its completion list is just after
# it is answered, and reports that as "no match".
# One look: true when a viewable window's title matches REGEX, their ids in $windows. Anything
# but "there is none" (no display, another X error) fails the test at once.
look_for_window() {
    local status=0
    windows=$("$x_window" find "$1" 2>"$scratch/x_window.err") || status=$?
    [ "$status" -le 1 ] || fail "cannot look for a window titled like '$1': $(cat "$scratch/x_window.err")"
    [ "$status" -eq 0 ]
}
# True when window ID is unmapped or destroyed.
window_gone() {
    local status=0
    "$x_window" shown "$1" 2>"$scratch/x_window.err" || status=$?
    [ "$status" -le 1 ] || fail "cannot look at window $1: $(cat "$scratch/x_window.err")"
    [ "$status" -eq 1 ]
}
# Waits for a viewable window titled like REGEX, WHAT in messages; its id in $window.
find_window() {
    wait_until 30 look_for_window "$1" || fail "waited 30 s for $2 (a window titled like '$1'); none appeared"
    window=${windows%%$'\n'*}
}
# Waits until window ID, WHAT in messages, is closed.
wait_gone() { wait_until 30 window_gone "$1" || fail "waited 30 s for $2 (window $1) to close; it is still on screen"; }
shot() { import -window "$1" "$shots/$2.png" || fail "cannot take the screenshot $2.png of window $1"; }

main_title='^『Quillmere』V2\.1    —.* QQ:'

# The tool bar's buttons, left to right, 97 x 41 pixels every 104 from x = 8, y = 6.
format=0 correct=1 common=2 split=3 tools=5
click_button() {
    xdotool mousemove --window "$main" $((8 + 104 * $1 + 48)) 26 click 1 || fail "cannot click tool bar button $1"
}

open_title='^打开文件$'
match_title='^符合条件数据另存为$'
reject_title='^不符合条件数据另存为$'
pattern_title='^分域文件名样式$'
# Puts TEXT into the file-name field of the dialog titled like REGEX and presses Enter, then
# waits until the dialog has closed. The text is pasted: typed letter by letter, the field's
# completion list opens and closes under the keys, and a busy program (the sanitizer build) has
# been seen to lose some of them.
answer_dialog() {
    find_window "$1" "the dialog '$1' (to be answered with '$2')"
    local dialog=$window
    "$x_clipboard" set "$2" || fail "cannot put '$2' on the clipboard"
    xdotool windowfocus --sync "$dialog" key ctrl+a ctrl+v Return || fail "cannot type into the dialog '$1' ($dialog)"
    wait_gone "$dialog" "the dialog '$1' to close after '$2' and Enter"
}

# Opens the 更多工具 menu and chooses the entry of access key KEY; waits until the menu is gone.
choose_tool() {
    click_button $tools
    find_window '^更多工具$' "the 更多工具 menu (to choose '$1' in it)"
    local menu=$window
    xdotool key "$1" || fail "cannot press $1 in the 更多工具 menu ($menu)"
    wait_gone "$menu" "the 更多工具 menu to close after $1"
}
# Presses KEYS in window ID, WHAT in messages.
press_in() {
    xdotool windowfocus --sync "$1" key "$3" || fail "cannot press $3 in $2 ($1)"
}
# Clicks at (X, Y) in the main window and presses KEY there, then types TEXT.
type_into_main() {
    xdotool mousemove --window "$main" "$1" "$2" click 1 && xdotool key "$3" && xdotool type --delay 2 "$4" ||
        fail "cannot click at ($1, $2) in the main window ($main) and type $3, '$4'"
}

# Edits the lists of the main window as a user does: Edit1 at (82, 86) gets a new two-letter
# suffix text and Memo1, from (6, 207), a domain at the end (the built-in text ends with a line
# break); the keys go to the window with the keyboard focus, so the main window gets it first.
# Then closes the window as `close_mirevant` does, WHEN in its messages.
edit_lists_and_close() {
    xdotool windowfocus --sync "$main" || fail "cannot give the keyboard focus to the main window ($main)"
    type_into_main 200 96 ctrl+a '.de#.fr'
    type_into_main 200 300 ctrl+End 'new.example'
    xdotool key Return || fail "cannot press Enter in the main window ($main)"
    shot "$main" edited
    close_mirevant "$1"
}

has_bytes() { [ -f "$1" ] && [ "$(od -An -c "$1")" = "$(printf '%s' "$2" | od -An -c)" ]; }
# Waits until FILE holds exactly BYTES (the command writes it in the background of this script).
expect_file() {
    wait_until 30 has_bytes "$1" "$2" ||
        fail "waited 30 s for $1 to hold '$(printf '%s' "$2" | cat -A)'; it holds '$(cat -A "$1" 2>/dev/null)'"
}
