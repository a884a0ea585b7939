#!/usr/bin/env bash
# Starts the real mirevant on a virtual X display, checks that its main window appears with
# its caption, closes it through its close box and expects exit status 0.
# Usage: mirevant_smoke.sh MIREVANT CLOSE_WINDOW X_WINDOW
set -euo pipefail
mirevant=$1
close_window=$2
x_window=$3
# -noreset: by default the server starts over whenever its last client leaves (here, a look
# for the window that ends before mirevant has connected) and refuses mirevant meanwhile.
if [ -z "${QUILLMERE_SMOKE_DISPLAY:-}" ]; then
    export QUILLMERE_SMOKE_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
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

# Looks until a viewable window's title holds 'Quillmere' (x_window, unlike `xdotool search`,
# is not thrown by a window destroyed while it looks); status 1 is "none yet", anything else is
# trouble with the display.
deadline=$((SECONDS + 30))
until windows=$("$x_window" find Quillmere 2>"$scratch/x_window.err"); do
    status=$?
    if [ "$status" -ne 1 ]; then
        echo "smoke: cannot look for the mirevant window: $(cat "$scratch/x_window.err")" >&2
        exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        echo "smoke: waited 30 s for a viewable window titled like 'Quillmere'; none appeared" >&2
        cat "$scratch/output" >&2
        exit 1
    fi
    sleep 0.05
done
window=${windows%%$'\n'*}
title=$(xprop -id "$window" _NET_WM_NAME) || { echo "smoke: cannot read the title of window $window" >&2; exit 1; }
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

"$close_window" "$window" || { echo "smoke: cannot ask window $window to close" >&2; exit 1; }
status=0
timeout 30 tail --pid="$pid" -f /dev/null || { echo "smoke: waited 30 s for mirevant to end after the close" >&2; exit 1; }
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "smoke: mirevant ended with status $status" >&2
    cat "$scratch/output" >&2
    exit 1
fi
echo "smoke: window \"$caption\" appeared at 643 x 488 and closed with status 0"
