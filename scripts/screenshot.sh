#!/usr/bin/env bash
# Takes the README's picture of the window: starts mirevant on a virtual X display at its
# start size and saves the window's client area.
# Usage: scripts/screenshot.sh [PROGRAM] [OUTPUT]   (defaults: the release build, docs/mirevant.png)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/release/shell/mirevant}
output=${2:-docs/mirevant.png}
if [ -z "${QUILLMERE_SCREENSHOT_DISPLAY:-}" ]; then
    export QUILLMERE_SCREENSHOT_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program" "$output"
fi
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(timeout 30 xdotool search --sync --onlyvisible --name Quillmere | head -n1)
sleep 1  # the first paint
import -window "$window" "$output"
echo "screenshot: $output"
