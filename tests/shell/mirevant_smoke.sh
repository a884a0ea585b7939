#!/usr/bin/env bash
# Starts the real mirevant on a virtual X display, checks that its main window appears with
# its caption, closes it through its close box and expects exit status 0.
# Usage: mirevant_smoke.sh MIREVANT CLOSE_WINDOW
set -euo pipefail
mirevant=$1
close_window=$2
if [ -z "${QUILLMERE_SMOKE_DISPLAY:-}" ]; then
    export QUILLMERE_SMOKE_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
caption='『Quillmere』V2.1    —http://www.quillmere.example.com QQ:0100000'

scratch=$(mktemp -d)
"$mirevant" >"$scratch/output" 2>&1 &
pid=$!
cleanup() {
    kill "$pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

if ! window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Quillmere' | head -n1) || [ -z "$window" ]; then
    echo "smoke: no mirevant window appeared" >&2
    cat "$scratch/output" >&2
    exit 1
fi
title=$(xprop -id "$window" _NET_WM_NAME)
expected="_NET_WM_NAME(UTF8_STRING) = \"$caption\""
if [ "$title" != "$expected" ]; then
    echo "smoke: window title is $title, expected $expected" >&2
    exit 1
fi
size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w " x " h }')
if [ "$size" != "643 x 488" ]; then
    echo "smoke: window size is $size, expected 643 x 488" >&2
    exit 1
fi

"$close_window" "$window"
status=0
timeout 30 tail --pid="$pid" -f /dev/null || { echo "smoke: mirevant did not end after the close" >&2; exit 1; }
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "smoke: mirevant ended with status $status" >&2
    cat "$scratch/output" >&2
    exit 1
fi
echo "smoke: window \"$caption\" appeared at 643 x 488 and closed with status 0"
