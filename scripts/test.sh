#!/usr/bin/env bash
# Sets up the machine, builds with the given preset (default: dev) and runs every test.
# The mingw preset cross-builds for Windows and runs the tests under Wine, in a throw-away
# Wine prefix under build/mingw/ and without a display. The mingw-window preset does the same
# for the window too, against the Qt that scripts/build_mingw_qt.sh cross-builds once per
# machine (the first time it takes a while; later it is found in its cache folder).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
configure=()
case "$preset" in
    mingw) QUILLMERE_WINDOWS=1 ./scripts/setup.sh ;;
    mingw-window)
        QUILLMERE_WINDOWS=1 ./scripts/setup.sh
        configure=(-DQUILLMERE_MINGW_QT="$(./scripts/build_mingw_qt.sh)")
        ;;
    *) ./scripts/setup.sh ;;
esac
cmake --preset "$preset" "${configure[@]}" >/dev/null
cmake --build --preset "$preset"
case "$preset" in
    mingw | mingw-window)
        # The prefix is made once, before the tests start side by side.
        WINEPREFIX="$PWD/build/$preset/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
            WAYLAND_DISPLAY= wineboot --init
        ;;
esac
ctest --preset "$preset" -j"$(nproc)"
