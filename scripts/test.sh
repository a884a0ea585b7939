#!/usr/bin/env bash
# Sets up the machine, builds with the given preset (default: dev) and runs every test.
# The mingw preset cross-builds for Windows and runs the tests under Wine, in a throw-away
# Wine prefix under build/mingw/ and without a display.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
if [ "$preset" = mingw ]; then
    QUILLMERE_WINDOWS=1 ./scripts/setup.sh
else
    ./scripts/setup.sh
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
if [ "$preset" = mingw ]; then
    # The prefix is made once, before the tests start side by side.
    WINEPREFIX="$PWD/build/mingw/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= WAYLAND_DISPLAY= \
        wineboot --init
fi
ctest --preset "$preset" -j"$(nproc)"
