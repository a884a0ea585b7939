#!/usr/bin/env bash
# Takes the README's pictures of the 更多工具 menu and of the 域名统计 dialog: starts a copy of
# mirevant on a virtual X display, opens the menu, then runs the statistics on a list of a
# million lines made by bench/generate_addresses.py.
# Usage: scripts/screenshot_tools.sh [PROGRAM] [OUTPUT_FOLDER]
#        (defaults: the release build, docs/; x_clipboard is taken from beside PROGRAM's build)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/shell/mirevant}")
output=$(realpath "${2:-docs}")
clipboard=$(realpath "$(dirname "$program")/../tests/shell/x_clipboard")
if [ -z "${QUILLMERE_SCREENSHOT_DISPLAY:-}" ]; then
    export QUILLMERE_SCREENSHOT_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program" "$output"
fi
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
scratch=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT

# Other domains from a pool of 300 (a list of one trade), so that some rank among the twenty.
python3 bench/generate_addresses.py -n 1000000 --pool 300 "$scratch/list-1000000.txt"
# A copy of the program in a scratch folder keeps its settings files there.
cp "$program" "$scratch/mirevant"
(cd "$scratch" && exec ./mirevant) &
pid=$!
main=$(timeout 30 xdotool search --sync --onlyvisible --name Quillmere | head -n1)
sleep 1  # the first paint

# The menu opens under its button, the sixth from the left; the picture shows the window and it.
xdotool mousemove --window "$main" $((8 + 104 * 5 + 48)) 26 click 1
menu=$(timeout 30 xdotool search --sync --onlyvisible --name '^更多工具$' | head -n1)
sleep 1
geometry() { xdotool getwindowgeometry --shell "$1" | sed -n "s/^\(X\|Y\|WIDTH\|HEIGHT\)=/$2_\1=/p"; }
eval "$(geometry "$main" main)"
eval "$(geometry "$menu" menu)"
right=$((menu_X + menu_WIDTH > main_X + main_WIDTH ? menu_X + menu_WIDTH : main_X + main_WIDTH))
bottom=$((menu_Y + menu_HEIGHT > main_Y + main_HEIGHT ? menu_Y + menu_HEIGHT : main_Y + main_HEIGHT))
import -window root -crop "$((right - main_X))x$((bottom - main_Y))+${main_X}+${main_Y}" +repage \
    "$output/mirevant-tools.png"
echo "screenshot: $output/mirevant-tools.png"

# 域名统计 on the list: its file name is pasted into the open dialog.
xdotool key t
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^打开文件$' | head -n1)
"$clipboard" set "$scratch/list-1000000.txt"
xdotool windowfocus --sync "$dialog" key ctrl+a ctrl+v Return
stats=$(timeout 120 xdotool search --sync --onlyvisible --name '^域名统计$' | head -n1)
sleep 2
import -window "$stats" "$output/mirevant-stats.png"
echo "screenshot: $output/mirevant-stats.png"
