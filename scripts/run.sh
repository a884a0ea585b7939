#!/usr/bin/env bash
# Sets up the machine, builds the optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/shell/mirevant ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "run: no display to open the window on (DISPLAY is not set); the command line is build/release/cli/quillmere" >&2
        exit 1
    fi
    exec build/release/shell/mirevant "$@"
fi
exec build/release/cli/quillmere --help
