#!/usr/bin/env bash
# The Windows window as a user runs it, under Wine: the portable folder's ZIP made by CPack
# and unpacked into a scratch folder, mirevant.exe started there on a virtual X display of its own
# and driven by mouse and keyboard through its real dialogs (Qt's own, as on Linux). It checks
# the folder's contents, the window's Chinese captions (a screenshot, main.png), runs 筛选正确
# and 智能清理 through their dialogs, then edits a suffix text and the domain list, closes the
# window and starts again: the settings files beside the program hold the edits, and a command
# of the second run uses them.
# Usage: mirevant_wine_end_to_end.sh BUILD_FOLDER WINE X_WINDOW CLOSE_WINDOW X_CLIPBOARD SCREENSHOT_FOLDER
# The Wine prefix is one of its own in the build folder (made at the first run): the tests that
# run beside it without a display share another, and a Wine program takes its display from the
# first program of its prefix. Exit status 77 (a skip) only when no virtual display can be started.
set -euo pipefail
build=$1
wine=$2
x_window=$3
close_window=$4
x_clipboard=$5
shots=$6
here=$(dirname "$0")
# shellcheck source=../x_session.sh
source "$here/../x_session.sh"
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPREFIX="$build/wine-display"
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION

scratch=$(realpath "$(mktemp -d)")
app=$scratch/app
data=$scratch/data
mkdir -p "$data" "$shots"
rm -f "$shots"/*.png
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    # Wine's server of this prefix (and its desktop process, on the display) outlive the program.
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# The ZIP, made by CPack as a user gets it, unpacked into a folder of its own.
(cd "$build" && cpack -B "$scratch/zip") >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack cannot make the ZIP"; }
zip=$(find "$scratch/zip" -maxdepth 1 -name 'mirevant-*-windows-x86_64.zip' -print -quit)
[ -n "$zip" ] || fail "cpack made no mirevant-*-windows-x86_64.zip: $(ls "$scratch/zip")"
mkdir -p "$scratch/unzipped"
(cd "$scratch/unzipped" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
mv "$scratch/unzipped/$(basename "$zip" .zip)" "$app" || fail "$zip holds no folder $(basename "$zip" .zip)"
for file in mirevant.exe quillmere.exe qt.conf Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Charts.dll \
    platforms/qwindows.dll translations/qtbase_zh_CN.qm libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    libpsl-5.dll libidn2-0.dll libunistring-2.dll; do
    [ -f "$app/$file" ] || fail "the ZIP's folder lacks $file; it holds: $(cd "$app" && find . -type f | sort)"
done
# A Windows path under Wine's drive Z:, which is the host's root.
winpath() { printf 'Z:%s' "$1"; }

if [ ! -d "$WINEPREFIX" ]; then
    DISPLAY= wineboot --init >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log" >&2; fail "cannot make the Wine prefix $WINEPREFIX"; }
    wineserver -w  # the server started without a display is gone before the window starts
fi
start_display

start_mirevant() {
    (cd "$app" && exec "$wine" ./mirevant.exe) >>"$scratch/mirevant.log" 2>&1 &
    mirevant=$!
    pids+=("$mirevant")
    # Wine's first start in a prefix takes a while.
    wait_until 120 look_for_window "$main_title" || fail "waited 120 s for the main window $1; none appeared"
    main=${windows%%$'\n'*}
}
close_mirevant() {
    "$close_window" "$main" || fail "cannot ask the main window $1 ($main) to close"
    timeout 60 tail --pid="$mirevant" -f /dev/null || fail "waited 60 s for mirevant to end after its window was closed $1"
    local status=0
    wait "$mirevant" || status=$?
    [ "$status" -eq 0 ] || fail "mirevant ended with status $status $1"
    wait_gone "$main" "the main window to leave the screen after mirevant ended $1"
}

# --- First run: the captions, 筛选正确 and 智能清理 through their dialogs, edits of the lists.
start_mirevant "of the first run"
size=$(xwininfo -id "$main" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " x " h }')
[ "$size" = "643 x 488" ] || fail "the main window is $size, not 643 x 488"
shot "$main" main

printf 'a@example.com\nB@Example.COM\n_bad@x.cn\n' >"$data/format.txt"
click_button $format
answer_dialog "$open_title" "$(winpath "$data/format.txt")"
answer_dialog "$match_title" "$(winpath "$data/format-match.txt")"
answer_dialog "$reject_title" "$(winpath "$data/format-reject.txt")"
expect_file "$data/format-reject.txt" $'_bad@x.cn\r\n'
expect_file "$data/format-match.txt" $'a@example.com\r\nb@example.com\r\n'
shot "$main" after-format

# The cleaning pass, with the Public Suffix List built into the Windows build's libpsl.
printf '  User@QQ.COM \nname@qq.con\ngarbage\n' >"$data/clean.txt"
choose_tool c
find_window '^智能清理$' "the box of 智能清理"
press_in "$window" "the box of 智能清理" Return
wait_gone "$window" "the box of 智能清理 to close after Enter"
answer_dialog "$open_title" "$(winpath "$data/clean.txt")"
answer_dialog '^清理结果另存为$' "$(winpath "$data/clean-ok.txt")"
answer_dialog '^无法清理数据另存为$' "$(winpath "$data/clean-rejected.txt")"
expect_file "$data/clean-rejected.txt" $'garbage\r\n'
expect_file "$data/clean-ok.txt" $'user@qq.com\r\nname@qq.com\r\n'

# A new two-letter suffix text and a domain at the end of the list, then the window closed.
edit_lists_and_close "in the first run"

settings=$'[config]\r\ntwoname=.de#.fr\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n'
[ "$(head -c ${#settings} "$app/mirevant.ini" | od -An -c)" = "$(printf %s "$settings" | od -An -c)" ] ||
    fail "mirevant.ini beside the program holds '$(cat -A "$app/mirevant.ini" 2>/dev/null)'"
[ "$(tail -n2 "$app/tolbrick.ini")" = $'yeah.net\r\nnew.example\r' ] ||
    fail "tolbrick.ini beside the program ends in '$(tail -n2 "$app/tolbrick.ini" 2>/dev/null | cat -A)'"
domains=$(cat "$app/tolbrick.ini")

# --- Second run: the common-domain screen and the correction use the edited lists.
start_mirevant "of the second run"
printf 'p@new.example\nq@example.org\n' >"$data/common.txt"
click_button $common
answer_dialog "$open_title" "$(winpath "$data/common.txt")"
answer_dialog "$match_title" "$(winpath "$data/common-match.txt")"
answer_dialog "$reject_title" "$(winpath "$data/common-reject.txt")"
expect_file "$data/common-reject.txt" $'q@example.org\r\n'
expect_file "$data/common-match.txt" $'p@new.example\r\n'

printf 'r@site.fr\ns@site.xy\n' >"$data/correct.txt"
click_button $correct
answer_dialog "$open_title" "$(winpath "$data/correct.txt")"
answer_dialog "$match_title" "$(winpath "$data/correct-match.txt")"
answer_dialog "$reject_title" "$(winpath "$data/correct-reject.txt")"
expect_file "$data/correct-reject.txt" $'s@site.xy\r\n'
expect_file "$data/correct-match.txt" $'r@site.fr\r\n'
close_mirevant "in the second run"
[ "$(cat "$app/tolbrick.ini")" = "$domains" ] || fail "tolbrick.ini changed in the second run"
echo "end-to-end under Wine: the portable folder, 筛选正确, 智能清理 and a restart with edited lists all behaved"
