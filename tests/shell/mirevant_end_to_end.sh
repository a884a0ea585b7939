#!/usr/bin/env bash
# The whole program as a user runs it: a copy of mirevant in a scratch folder, on a virtual
# X display of its own, driven by mouse and keyboard through its real dialogs. It runs the
# four commands, a file dropped onto the window (dragged there by x_drop), each entry of the
# 更多工具 menu (the statistics saved as CSV are compared with `quillmere stats --csv`), the split's 运行结果 box and 打开所在文件夹, a button's key, a cancelled
# command, the errors (a missing input, the input or a list as an output, a read-only folder and
# a full disk where small file systems can be mounted; each box read through the clipboard), then edits a suffix text and the domain list, closes the
# window and starts again: the edits and the menu's last choice are back, and the settings
# files beside the copy hold them, with the folders of the dialogs; a third run opens its dialog
# in the folder remembered and ends on SIGTERM with its edit stored.
# Every step waits for a state of the screen or of the files (a window shown, a dialog gone, a
# file's bytes), never for a length of time, and a failure names the state it waited for.
# Usage: mirevant_end_to_end.sh MIREVANT CLOSE_WINDOW X_WINDOW X_CLIPBOARD SCREENSHOT_FOLDER QUILLMERE X_DROP
# Exit status 77 (a skip) only when no virtual display can be started.
set -euo pipefail
program=$1
close_window=$2
x_window=$3
x_clipboard=$4
shots=$5
quillmere=$6
x_drop=$7
# shellcheck source=x_session.sh
source "$(dirname "$0")/x_session.sh"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION

# Without symbolic links, so that a full path the program shows is the one the test gave it.
scratch=$(realpath "$(mktemp -d)")
app=$scratch/app
data=$scratch/data
mkdir -p "$app" "$data" "$shots" "$scratch/bin"
rm -f "$shots"/*.png
cp "$program" "$app/mirevant"
# The desktop's opener, as 打开所在文件夹 calls it: this one writes down what it was asked to open.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$scratch" >"$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
export PATH="$scratch/bin:$PATH"
pids=()
mounts=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for mount in "${mounts[@]}"; do
        umount "$mount" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

start_display

start_mirevant() {
    (cd "$app" && exec ./mirevant) >>"$scratch/mirevant.log" 2>&1 &
    mirevant=$!
    pids+=("$mirevant")
    find_window "$main_title" "the main window $1"
    main=$window
}
# Closes the main window through its close box and expects exit status 0, then waits until the
# window is off the screen, so that the next run's window is not taken for it.
close_mirevant() {
    "$close_window" "$main" || fail "cannot ask the main window $1 ($main) to close"
    timeout 30 tail --pid="$mirevant" -f /dev/null || fail "waited 30 s for mirevant to end after its window was closed $1"
    local status=0
    wait "$mirevant" || status=$?
    [ "$status" -eq 0 ] || fail "mirevant ended with status $status $1"
    wait_gone "$main" "the main window to leave the screen after mirevant ended $1"
}

# Runs the command of BUTTON on INPUT, MATCH, REJECT through the three dialogs.
run_command() {
    click_button "$1"
    answer_dialog "$open_title" "$2"
    answer_dialog "$match_title" "$3"
    answer_dialog "$reject_title" "$4"
}

# --- First run: the four commands, a cancel, an error, and edits of the settings.
start_mirevant "of the first run"

printf 'a@example.com\nB@Example.COM\n_bad@x.cn\n' >"$data/format.txt"
run_command $format "$data/format.txt" "$data/format-match.txt" "$data/format-reject.txt"
expect_file "$data/format-reject.txt" $'_bad@x.cn\r\n'
expect_file "$data/format-match.txt" $'a@example.com\r\nb@example.com\r\n'

# A table: 选择邮箱列 shows it with the 邮箱 column chosen; the user takes the next column through
# its box (Alt+L, Down) and the command screens that column alone, keeping every row whole.
printf '姓名,邮箱,备用邮箱\r\n张三,ZS@QQ.COM,B@X.CN\r\n李四,bad,_c@163.com\r\n' >"$data/table.csv"
click_button $format
answer_dialog "$open_title" "$data/table.csv"
find_window '^选择邮箱列$' "the 选择邮箱列 dialog for table.csv"
table_dialog=$window
shot "$table_dialog" table-dialog
press_in "$table_dialog" "the 选择邮箱列 dialog" alt+l
press_in "$table_dialog" "the 选择邮箱列 dialog" Down
press_in "$table_dialog" "the 选择邮箱列 dialog" Return
wait_gone "$table_dialog" "the 选择邮箱列 dialog to close after Return"
answer_dialog "$match_title" "$data/table-match.csv"
answer_dialog "$reject_title" "$data/table-reject.csv"
expect_file "$data/table-match.csv" $'姓名,邮箱,备用邮箱\r\n张三,ZS@QQ.COM,b@x.cn\r\n'
expect_file "$data/table-reject.csv" $'姓名,邮箱,备用邮箱\r\n李四,bad,_c@163.com\r\n'

printf 'User.@QQ.COMxyz\nname@examplemail.com\nx@site.zz\n' >"$data/correct.txt"
run_command $correct "$data/correct.txt" "$data/correct-match" "$data/correct-reject"  # the dialogs add ".txt"
expect_file "$data/correct-reject.txt" $'x@site.zz\r\n'
expect_file "$data/correct-match.txt" $'user@qq.com\r\nname@examplemail.com\r\n'

printf 'a@163.com\nb@example.org\n' >"$data/common.txt"
run_command $common "$data/common.txt" "$data/common-match.txt" "$data/common-reject.txt"
expect_file "$data/common-reject.txt" $'b@example.org\r\n'
expect_file "$data/common-match.txt" $'a@163.com\r\n'

printf 'x@qq.com\ny@163.com\nz@qq.com\nw@example.org\n' >"$data/split.txt"
click_button $split
answer_dialog "$open_title" "$data/split.txt"
answer_dialog "$pattern_title" "$data/bucket.txt"
answer_dialog "$reject_title" "$data/rest.txt"
expect_file "$data/rest.txt" $'w@example.org\r\n'
expect_file "$data/bucket_163.com_1.txt" $'y@163.com\r\n'
expect_file "$data/bucket_qq.com_2.txt" $'x@qq.com\r\nz@qq.com\r\n'
[ ! -e "$data/bucket.txt" ] || fail "the split wrote the name of its second dialog"

# After the run the status bar offers 详情 (the 运行结果 box lists the files the split wrote)
# and 打开所在文件夹, here also pressed in that box. The buttons sit at the bar's right end.
eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^\(WIDTH\|HEIGHT\)=/main_\1=/p')"
shot "$main" after-split
xdotool mousemove --window "$main" $((main_WIDTH - 16 - 22)) $((main_HEIGHT - 9)) click 1 ||
    fail "cannot click 详情 in the status bar"
find_window '^运行结果$' "the 运行结果 box after the split"
summary=$window
shot "$summary" split-summary
press_in "$summary" "the 运行结果 box" ctrl+a
press_in "$summary" "the 运行结果 box" alt+o
opened_folder() { [ -f "$scratch/opened" ] && [ "$(tail -n1 "$scratch/opened")" = "file://$data" ]; }
wait_until 30 opened_folder || fail "waited 30 s for 打开所在文件夹 to open $data; the opener got '$(cat "$scratch/opened" 2>/dev/null)'"
press_in "$summary" "the 运行结果 box" Escape
wait_gone "$summary" "the 运行结果 box to close after Escape"
: >"$scratch/opened"
xdotool mousemove --window "$main" $((main_WIDTH - 16 - 44 - 50)) $((main_HEIGHT - 9)) click 1 ||
    fail "cannot click 打开所在文件夹 in the status bar"
wait_until 30 opened_folder || fail "waited 30 s for the status bar's 打开所在文件夹 to open $data"

# Each button has its key: Ctrl+1 is 筛选正确, whose first dialog opens; Escape cancels it.
xdotool windowfocus --sync "$main" key ctrl+1 || fail "cannot press Ctrl+1 in the main window"
find_window "$open_title" "the dialog '$open_title' opened by Ctrl+1"
xdotool windowfocus --sync "$window" key Escape || fail "cannot press Escape in the dialog '$open_title'"
wait_gone "$window" "the dialog '$open_title' to close after Escape"

# A list dropped onto the window, as from a file manager: the menu of the commands opens where
# it fell, and its first entry, 筛选正确, chosen by keyboard, takes the file as its input, so that
# only its two save dialogs follow. The name has a space, a '#' and Chinese in it, which the
# drop carries percent-encoded. The counts are read from 详情, which shows the status bar's.
dropped="$data/拖放 #1.txt"
printf 'c@example.com\nD@Example.COM\nnot an address\n_bad@x.cn\n' >"$dropped"
# The keys that choose go to the program's window with the focus, which hands them to its menu.
xdotool windowfocus --sync "$main" || fail "cannot give the keyboard focus to the main window ($main)"
"$x_drop" "$dropped" "$main" || fail "the main window ($main) did not take the file dropped onto it"
find_window '^用哪个命令处理此文件$' "the menu of the commands after the drop"
drop_menu=$window
import -window root "$shots/drop-menu.png" || fail "cannot take the screenshot drop-menu.png"
xdotool key Down Return || fail "cannot choose the first entry of the menu of the commands ($drop_menu)"
wait_gone "$drop_menu" "the menu of the commands to close after Down and Enter"
answer_dialog "$match_title" "$data/drop-match.txt"
answer_dialog "$reject_title" "$data/drop-reject.txt"
expect_file "$data/drop-reject.txt" $'not an address\r\n_bad@x.cn\r\n'
expect_file "$data/drop-match.txt" $'c@example.com\r\nd@example.com\r\n'
shot "$main" after-drop
xdotool mousemove --window "$main" $((main_WIDTH - 16 - 22)) $((main_HEIGHT - 9)) click 1 ||
    fail "cannot click 详情 in the status bar after the drop"
find_window '^运行结果$' "the 运行结果 box after the drop"
summary=$window
# Its lines are selectable but out of the Tab order: a click on 计数's, its third, then Ctrl+A
# and Ctrl+C. The rows are 20 to 23 pixels apart from y = 17 to 19, by the fonts the machine
# has, so the click tries the heights of the third row in turn; and it is made again at every
# look, as on a busy machine the first can come while the box is still being laid out.
counts_copied() {
    local y
    for y in 57 60 64 68; do
        xdotool mousemove --window "$summary" 100 "$y" click 1 || fail "cannot click the 计数 line of the 运行结果 box"
        press_in "$summary" "the 运行结果 box" ctrl+a
        press_in "$summary" "the 运行结果 box" ctrl+c
        clipboard=$(timeout 10 "$x_clipboard" get 2>/dev/null) || clipboard=
        [ "$clipboard" != "$1" ] || return 0
    done
    return 1
}
wait_until 30 counts_copied '总数：4  符合：2  不符：2' ||
    fail "waited 30 s for the counts of the dropped file's run (总数：4  符合：2  不符：2); 详情 shows '$clipboard'"
press_in "$summary" "the 运行结果 box" Escape
wait_gone "$summary" "the 运行结果 box to close after Escape"

# --- The 更多工具 menu: each entry through its dialogs.
printf 'a@example.com\nA@EXAMPLE.com\nb@example.com\n' >"$data/dedup.txt"
choose_tool d
# Its box (by mailbox unticked) answered with Enter: the addresses compare as written.
find_window '^去除重复$' "the box of 去除重复"
press_in "$window" "the box of 去除重复" Return
wait_gone "$window" "the box of 去除重复 to close after Enter"
answer_dialog "$open_title" "$data/dedup.txt"
answer_dialog '^保留数据另存为$' "$data/dedup-kept.txt"
answer_dialog '^重复数据另存为$' "$data/dedup-repeated.txt"
expect_file "$data/dedup-repeated.txt" $'A@EXAMPLE.com\r\n'
expect_file "$data/dedup-kept.txt" $'a@example.com\r\nb@example.com\r\n'

# Two suppression lists chosen together in one dialog, each name in quotes.
printf 'a@qq.com\nb@example.org\nc@163.com\nd@example.net\n' >"$data/suppress.txt"
printf 'A@QQ.COM\r\n' >"$data/unsubscribed.txt"
printf '@example.org\n' >"$data/bounced.txt"
choose_tool s
answer_dialog "$open_title" "$data/suppress.txt"
answer_dialog '^打开排除名单（可多选）$' "\"$data/unsubscribed.txt\" \"$data/bounced.txt\""
answer_dialog '^保留数据另存为$' "$data/suppress-kept.txt"
answer_dialog '^排除数据另存为$' "$data/suppress-removed.txt"
expect_file "$data/suppress-removed.txt" $'a@qq.com\r\nb@example.org\r\n'
expect_file "$data/suppress-kept.txt" $'c@163.com\r\nd@example.net\r\n'

printf '<p>Write to <a href="mailto:Info@Example.com">us</a> or 客服：kefu@163.com。</p>\n<p>info@example.com</p>\n' \
    >"$data/page.html"
choose_tool e
answer_dialog '^打开要提取邮箱的文件$' "$data/page.html"
answer_dialog '^提取结果另存为$' "$data/found.txt"
expect_file "$data/found.txt" $'Info@Example.com\r\nkefu@163.com\r\n'

# 智能清理: its box (typo fixing checked) answered with Enter, then its files; the audit file
# lands beside the clean file.
printf '  User@QQ.COM \nname@qq.con\ngarbage\n' >"$data/clean.txt"
choose_tool c
find_window '^智能清理$' "the box of 智能清理"
press_in "$window" "the box of 智能清理" Return
wait_gone "$window" "the box of 智能清理 to close after Enter"
answer_dialog "$open_title" "$data/clean.txt"
answer_dialog '^清理结果另存为$' "$data/clean-ok.txt"
answer_dialog '^无法清理数据另存为$' "$data/clean-rejected.txt"
expect_file "$data/clean-rejected.txt" $'garbage\r\n'
expect_file "$data/clean-ok.txt" $'user@qq.com\r\nname@qq.com\r\n'
expect_file "$data/clean-ok.audit.csv" $'line,before,after,action,reason\r\n1,  User@QQ.COM ,user@qq.com,changed,blanks removed\r\n2,name@qq.con,name@qq.com,changed,typo qq.con -> qq.com\r\n3,garbage,garbage,rejected,no address\r\n'

# The statistics: the dialog, its table saved as CSV (the same bytes as the command line's),
# its chart saved as PNG, its table copied; Escape closes it.
{
    for i in $(seq 1 30); do echo "user$i@qq.com"; done
    for i in $(seq 1 12); do echo "user$i@163.com"; done
    for i in $(seq 1 25); do echo "user$i@site$((i % 23)).example"; done
    echo "no address"
} >"$data/stats.txt"
choose_tool t
answer_dialog "$open_title" "$data/stats.txt"
find_window '^域名统计$' "the 域名统计 dialog"
stats=$window
shot "$stats" stats
press_in "$stats" "the 域名统计 dialog" alt+s
answer_dialog '^统计表另存为$' "$data/stats.csv"
"$quillmere" stats "$data/stats.txt" --csv >"$scratch/stats-cli.csv" || fail "quillmere stats --csv failed"
same_as_cli() { [ -f "$data/stats.csv" ] && cmp -s "$data/stats.csv" "$scratch/stats-cli.csv"; }
wait_until 30 same_as_cli ||
    fail "waited 30 s for $data/stats.csv to hold what quillmere stats --csv prints; it holds '$(cat -A "$data/stats.csv")'"
press_in "$stats" "the 域名统计 dialog" alt+p
answer_dialog '^统计图另存为$' "$data/stats-chart.png"
is_png() { [ "$(head -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]; }
wait_until 30 is_png "$data/stats-chart.png" || fail "waited 30 s for the chart in $data/stats-chart.png"
press_in "$stats" "the 域名统计 dialog" alt+c
clipboard_starts_with_table() {
    clipboard=$(timeout 10 "$x_clipboard" get 2>/dev/null | head -n 3) || clipboard=
    [ "$clipboard" = $'域名\t行数\t占比\t常见域名\t类型\nqq.com\t30\t44.1%\t是\t常见邮箱\n163.com\t12\t17.6%\t是\t常见邮箱' ]
}
wait_until 30 clipboard_starts_with_table ||
    fail "waited 30 s for the copied table on the clipboard; it begins '$clipboard'"
press_in "$stats" "the 域名统计 dialog" Escape
wait_gone "$stats" "the 域名统计 dialog to close after Escape"

# Escape in the last dialog: nothing is written, and the window takes the next command.
click_button $format
answer_dialog "$open_title" "$data/format.txt"
answer_dialog "$match_title" "$data/cancel-match.txt"
find_window "$reject_title" "the dialog '$reject_title' (to be cancelled)"
xdotool windowfocus --sync "$window" key Escape || fail "cannot press Escape in the dialog '$reject_title' ($window)"
wait_gone "$window" "the dialog '$reject_title' to close after Escape"

# A missing input: the error box, captioned with the application title, as soon as it is
# chosen (no save dialog follows); Enter closes it.
click_button $format
answer_dialog "$open_title" "$data/missing.txt"
find_window '^『Quillmere』V2\.1$' "the error box for the missing input"
box=$window
shot "$box" error-box
xdotool windowfocus --sync "$box" key ctrl+c || fail "cannot press Ctrl+C in the error box ($box)"
# As the clipboard holds it, less the final line break (which $(...) drops). The message is
# "File not found.", alone or followed by a line with the full path of the missing file.
box_rule=$'---------------------------\n'
box_head=$box_rule$'『Quillmere』V2.1\n'$box_rule$'找不到输入文件“missing.txt”。\nFile not found.\n'
box_tail=$box_rule$'确定   \n---------------------------'
box_text=$box_head$box_tail
box_text_with_path=$box_head$data$'/missing.txt\n'$box_tail
clipboard_is_box_text() {
    clipboard=$(timeout 10 "$x_clipboard" get 2>/dev/null) || clipboard=
    [ "$clipboard" = "$box_text" ] || [ "$clipboard" = "$box_text_with_path" ]
}
wait_until 30 clipboard_is_box_text ||
    fail "waited 30 s for the error box's text on the clipboard after Ctrl+C; it holds '$clipboard'," \
        "expected '$box_text' or '$box_text_with_path'"
xdotool windowfocus --sync "$box" key Return || fail "cannot press Enter in the error box ($box)"
wait_gone "$box" "the error box to close after Enter"
for name in cancel-match cancel-reject error-match error-reject; do
    [ ! -e "$data/$name.txt" ] || fail "$name.txt was written"
done
expect_file "$data/format-match.txt" $'a@example.com\r\nb@example.com\r\n'

# Waits for an error box whose text (copied with Ctrl+C) begins with SENTENCE, takes its
# screenshot SHOT and closes it with Enter.
expect_error_box() {
    find_window '^『Quillmere』V2\.1$' "the error box '$1'"
    local box=$window
    shot "$box" "$2"
    xdotool windowfocus --sync "$box" key ctrl+c || fail "cannot press Ctrl+C in the error box '$1' ($box)"
    box_says() {
        clipboard=$(timeout 10 "$x_clipboard" get 2>/dev/null | sed -n 4p) || clipboard=
        [ "$clipboard" = "$1" ]
    }
    wait_until 30 box_says "$1" || fail "waited 30 s for an error box that begins '$1'; it begins '$clipboard'"
    xdotool windowfocus --sync "$box" key Return || fail "cannot press Enter in the error box '$1' ($box)"
    wait_gone "$box" "the error box '$1' to close after Enter"
}

# The input chosen again as an output: refused in the save dialog itself, which stays open.
click_button $format
answer_dialog "$open_title" "$data/format.txt"
find_window "$match_title" "the dialog '$match_title' (to be answered with the input)"
match_dialog=$window
"$x_clipboard" set "$data/format.txt" || fail "cannot put a name on the clipboard"
xdotool windowfocus --sync "$match_dialog" key ctrl+a ctrl+v Return || fail "cannot type into '$match_title'"
expect_error_box "无法写入输出文件“format.txt”：该文件正是本次的输入文件。" input-as-output
xdotool windowfocus --sync "$match_dialog" key Escape || fail "cannot press Escape in '$match_title'"
wait_gone "$match_dialog" "the dialog '$match_title' to close after Escape"

# A list the command reads, chosen as its output: refused in the same way.
choose_tool s
answer_dialog "$open_title" "$data/suppress.txt"
answer_dialog '^打开排除名单（可多选）$' "$data/unsubscribed.txt"
find_window '^保留数据另存为$' "the dialog 保留数据另存为 (to be answered with the list)"
kept_dialog=$window
"$x_clipboard" set "$data/unsubscribed.txt" || fail "cannot put a name on the clipboard"
xdotool windowfocus --sync "$kept_dialog" key ctrl+a ctrl+v Return || fail "cannot type into 保留数据另存为"
expect_error_box "无法写入输出文件“unsubscribed.txt”：该文件正是本次读取的名单。" list-as-output
xdotool windowfocus --sync "$kept_dialog" key Escape || fail "cannot press Escape in 保留数据另存为"
wait_gone "$kept_dialog" "the dialog 保留数据另存为 to close after Escape"

# A read-only folder and a full disk: small file systems of their own, where they can be made.
readonly_dir=$scratch/readonly full_dir=$scratch/full
mkdir -p "$readonly_dir" "$full_dir"
if mount -t tmpfs -o size=64k,ro tmpfs "$readonly_dir" 2>/dev/null; then
    mounts+=("$readonly_dir")
    run_command $format "$data/format.txt" "$readonly_dir/m.txt" "$readonly_dir/r.txt"
    expect_error_box "输出文件夹“$readonly_dir”不允许写入。" read-only-folder
else
    echo "end-to-end: no read-only folder case: a file system cannot be mounted here"
fi
if mount -t tmpfs -o size=64k tmpfs "$full_dir" 2>/dev/null; then
    mounts+=("$full_dir")
    head -c 40000 /dev/zero >"$full_dir/filler" 2>/dev/null || true
    for i in $(seq 1 3000); do echo "user$i@example.com"; done >"$data/big.txt"
    run_command $format "$data/big.txt" "$full_dir/m.txt" "$full_dir/r.txt"
    expect_error_box "磁盘已满：无法写入输出文件“m.txt”。" disk-full
else
    echo "end-to-end: no full-disk case: a file system cannot be mounted here"
fi

# A new two-letter suffix text and a domain at the end of the list (the error box had the
# keyboard focus last; the main window gets it first), then the window closed.
edit_lists_and_close "in the first run"

# The config section as the window of old wrote it, the menu's last choice in its own section.
settings=$'[config]\r\ntwoname=.de#.fr\r\nthreename=.com#.net#.org#.edu#.gov#.biz\r\nfourname=.info#.name\r\n'
settings+=$'[tools]\r\nlast=suppress\r\n'
# Then the folder of each dialog used, as a file URL.
starts_with_settings() {
    [ "$(head -c "$(printf %s "$settings" | wc -c)" "$app/mirevant.ini" | od -An -c)" = "$(printf %s "$settings" | od -An -c)" ]
}
starts_with_settings || fail "mirevant.ini holds '$(cat -A "$app/mirevant.ini")'"
grep -q $'^input=file://'"$data"$'\r$' "$app/mirevant.ini" || fail "mirevant.ini keeps no folder of 打开文件: '$(cat -A "$app/mirevant.ini")'"
domains=$(cat "$app/tolbrick.ini")
[ "$(grep -c $'\r$' "$app/tolbrick.ini")" -eq 80 ] && [ "$(wc -l <"$app/tolbrick.ini")" -eq 80 ] ||
    fail "tolbrick.ini does not hold 80 lines ending in CR LF"
[ "$(tail -n2 "$app/tolbrick.ini")" = $'yeah.net\r\nnew.example\r' ] || fail "tolbrick.ini ends in '$(tail -n2 "$app/tolbrick.ini" | cat -A)'"

# --- Second run: the commands use the edited lists, and the end writes them back unchanged.
start_mirevant "of the second run"
shot "$main" restarted
xdotool windowfocus --sync "$main" && xdotool mousemove --window "$main" 200 300 click 1 && xdotool key ctrl+End ||
    fail "cannot move to the end of the domain list in the second run"
shot "$main" restarted-memo-end

printf 'p@new.example\nq@example.org\n' >"$data/common2.txt"
run_command $common "$data/common2.txt" "$data/common2-match.txt" "$data/common2-reject.txt"
expect_file "$data/common2-reject.txt" $'q@example.org\r\n'
expect_file "$data/common2-match.txt" $'p@new.example\r\n'

printf 'r@site.fr\ns@site.xy\n' >"$data/correct2.txt"
run_command $correct "$data/correct2.txt" "$data/correct2-match.txt" "$data/correct2-reject.txt"
expect_file "$data/correct2-reject.txt" $'s@site.xy\r\n'
expect_file "$data/correct2-match.txt" $'r@site.fr\r\n'

# The menu opens on its last choice: Enter runs 排除名单 (the last entry used) again (its dialog is cancelled).
click_button $tools
find_window '^更多工具$' "the 更多工具 menu in the second run"
menu=$window
shot_with_menu() {
    local x y w h mx my mw mh
    eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/main_\1=/p')"
    eval "$(xdotool getwindowgeometry --shell "$menu" | sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=/menu_\1=/p')"
    x=$main_X y=$main_Y
    w=$((menu_X + menu_WIDTH > main_X + main_WIDTH ? menu_X + menu_WIDTH - x : main_WIDTH))
    h=$((menu_Y + menu_HEIGHT > main_Y + main_HEIGHT ? menu_Y + menu_HEIGHT - y : main_HEIGHT))
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shots/$1.png" || fail "cannot take the screenshot $1.png"
}
shot_with_menu menu
xdotool key Return || fail "cannot press Enter in the 更多工具 menu ($menu)"
wait_gone "$menu" "the 更多工具 menu to close after Enter"
find_window "$open_title" "the dialog '$open_title' of the last entry, chosen again by Enter"
xdotool windowfocus --sync "$window" key Escape || fail "cannot press Escape in the dialog '$open_title' ($window)"
wait_gone "$window" "the dialog '$open_title' to close after Escape"

close_mirevant "in the second run"
# The suffixes and the last choice stay; the folders are those of the second run's dialogs.
starts_with_settings || fail "mirevant.ini changed in the second run: '$(cat -A "$app/mirevant.ini")'"

# --- Third run: a dialog opens in the folder remembered; SIGTERM closes the window as its close
# box does (the edit is stored).
start_mirevant "of the third run"
click_button $format
find_window "$open_title" "the dialog '$open_title' in the third run"
shot "$window" remembered-folder
xdotool windowfocus --sync "$window" key Escape || fail "cannot press Escape in the dialog '$open_title'"
wait_gone "$window" "the dialog '$open_title' to close after Escape"
type_into_main 200 96 ctrl+a '.de#.at'
kill -TERM "$mirevant"
timeout 30 tail --pid="$mirevant" -f /dev/null || fail "waited 30 s for mirevant to end after SIGTERM"
status=0
wait "$mirevant" || status=$?
[ "$status" -eq 0 ] || fail "mirevant ended with status $status after SIGTERM"
grep -q $'^twoname=.de#.at\r$' "$app/mirevant.ini" || fail "the edit was not stored on SIGTERM: '$(cat -A "$app/mirevant.ini")'"
[ "$(cat "$app/tolbrick.ini")" = "$domains" ] || fail "tolbrick.ini changed in the second run"
echo "end-to-end: four commands, the 更多工具 menu, a cancel, an error box and a restart with edited settings all behaved"
