#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Quillmere need.
# Only missing packages are installed; with sudo when not run as root.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config ccache
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
    libpsl-dev publicsuffix libidn2-dev nettle-dev
    libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
    fonts-arphic-uming
    xvfb xauth xdotool x11-utils libx11-dev imagemagick
    hyperfine mawk time python3 strace
    dpkg-dev man-db
)
if [ "${QUILLMERE_FUZZ:-0}" = 1 ]; then
    packages+=(clang libclang-rt-14-dev)
fi
# The format, clang-tidy and function-length checks (scripts/check_format.sh,
# scripts/check_tidy.sh, scripts/check_function_length.sh).
if [ "${QUILLMERE_CHECKS:-0}" = 1 ]; then
    packages+=(clang-format-14 clang-tidy-14 pmccabe)
fi
# The peers that bench/peers.sh measures the list jobs against (extract against ripgrep, clean
# against Python's email-validator), and bench/tables.sh the table commands (Miller, csvtool).
if [ "${QUILLMERE_BENCH:-0}" = 1 ]; then
    packages+=(ripgrep python3-email-validator miller csvtool)
fi
# LibreOffice Calc remakes the spreadsheet exports of tests/data/tables (make_exports.sh); the
# tests read the committed files and need it not.
if [ "${QUILLMERE_EXPORTS:-0}" = 1 ]; then
    packages+=(libreoffice-calc-nogui)
fi
# The Windows build (the mingw preset) and Wine to run its tests.
if [ "${QUILLMERE_WINDOWS:-0}" = 1 ]; then
    packages+=(g++-mingw-w64-x86-64-posix wine64 wine)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    as_root=(sudo)
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
