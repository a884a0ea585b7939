#!/usr/bin/env bash
# Runs clang-tidy 14 with the checks of .clang-tidy over our own sources (processing/, cli/,
# shell/ and the headers they include), with the compile commands of a build folder (default:
# the dev build, build/dev, which must be configured and built first, as scripts/test.sh dev
# does: the window's sources include files that the build generates). Any finding fails.
# Usage: scripts/check_tidy.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
QUILLMERE_CHECKS=1 ./scripts/setup.sh

if [ ! -f "$build/compile_commands.json" ]; then
    echo "check_tidy: no $build/compile_commands.json; build first: cmake --preset dev && cmake --build --preset dev" >&2
    exit 1
fi
run_clang_tidy=run-clang-tidy-14
command -v "$run_clang_tidy" >/dev/null || run_clang_tidy=run-clang-tidy

# Only our own sources: not the tests, nor what the build generates (the built-in domain list).
root="$(pwd | sed 's/[][\.*^$+?(){}|]/\\&/g')"
pattern="^$root/(processing/.*|cli/[^/]*|shell/[^/]*)\\.cpp\$"
start=$(date +%s)
status=0
"$run_clang_tidy" -p "$build" -quiet -j "$(nproc)" "$pattern" >"$build/clang-tidy.log" 2>&1 || status=$?
# What clang-tidy found, without the lines of its own progress.
grep -vE '^(clang-tidy-?[0-9]* |[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' \
    "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' >&2 || true
if [ "$status" -ne 0 ]; then
    echo "check_tidy: clang-tidy found the faults above (full output: $build/clang-tidy.log)" >&2
    exit 1
fi
echo "check_tidy: no findings ($(($(date +%s) - start)) s)"
