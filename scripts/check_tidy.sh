#!/usr/bin/env bash
# Runs clang-tidy 14 with the checks of .clang-tidy over our own sources (processing/, cli/,
# shell/ and the headers they include), with the compile commands of a build folder (default:
# the dev build, build/dev, which must be configured and built first, as scripts/test.sh dev
# does: the window's sources include files that the build generates). Any finding fails.
#
# By default only the sources that a change can have touched are checked: each source file of
# processing/, cli/ or shell/ that changed, and each one that includes a header that changed
# (as the build's own dependency record, `ninja -t deps`, tells). The change is
# - on a branch with commits of its own: everything since the branch left main (its merge-base
#   with main), committed or not;
# - on main itself, as in CI's fresh clone of a submission, where no branch point can be told:
#   the last commit, and what is not committed. A submission of several commits gets only its
#   last one checked on CI, so run this script on the branch before submitting (there it covers
#   the whole branch);
# and everything is checked when none of that can be told (no git, no parent commit, no
# dependency record), when the change touches what every file is checked with (.clang-tidy, this
# script, the CMake files or presets), or with --all.
# Usage: scripts/check_tidy.sh [--all] [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
all=0
if [ "${1:-}" = --all ]; then
    all=1
    shift
fi
build="${1:-build/dev}"
QUILLMERE_CHECKS=1 ./scripts/setup.sh

if [ ! -f "$build/compile_commands.json" ]; then
    echo "check_tidy: no $build/compile_commands.json; build first: cmake --preset dev && cmake --build --preset dev" >&2
    exit 1
fi
run_clang_tidy=run-clang-tidy-14
command -v "$run_clang_tidy" >/dev/null || run_clang_tidy=run-clang-tidy

# Only our own sources: not the tests, nor what the build generates (the built-in domain list).
root="$(pwd)"
escape() { sed 's/[][\.*^$+?(){}|]/\\&/g'; }
ours="^$(escape <<<"$root")/(processing/.*|cli/[^/]*|shell/[^/]*)\\.cpp\$"

# The point the change is counted from, or nothing when it cannot be told.
change_base() {
    git rev-parse --verify -q HEAD >/dev/null || return 0
    local base
    if git rev-parse --verify -q main >/dev/null && base=$(git merge-base HEAD main) &&
        [ "$base" != "$(git rev-parse HEAD)" ]; then
        echo "$base"
        return
    fi
    git rev-parse --verify -q HEAD~1 || true
}

patterns=("$ours")
if [ "$all" = 0 ]; then
    base=$(change_base)
    if [ -z "$base" ]; then
        echo "check_tidy: no commit to count the change from; checking every file"
        all=1
    else
        changed=$( (git diff --name-only "$base" -- && git ls-files --others --exclude-standard) | sort -u)
        if grep -qE '^(\.clang-tidy|scripts/check_tidy\.sh|CMakePresets\.json|(.*/)?CMakeLists\.txt|cmake/.*)$' <<<"$changed"; then
            echo "check_tidy: the change touches what every file is checked with; checking every file"
            all=1
        fi
    fi
fi
if [ "$all" = 0 ]; then
    # Each object's dependencies, its source first, as the compiler recorded them.
    deps=$(ninja -C "$build" -t deps 2>/dev/null || true)
    if [ -z "$deps" ] && grep -q '\.h$' <<<"$changed"; then
        echo "check_tidy: $build has no dependency record to tell which files include the changed headers; checking every file"
        all=1
    else
        selected=$(
            {
                sed "s|^|$root/|" <<<"$changed"
                CHANGED="$changed" awk -v root="$root/" '
                    BEGIN { n = split(ENVIRON["CHANGED"], list, "\n"); for (i = 1; i <= n; i++) if (list[i] ~ /\.h$/) header[root list[i]] = 1 }
                    /^[^ ].*: #deps/ { source = "" ; next }
                    /^    / { sub(/^ +/, ""); if (source == "") source = $0; else if ($0 in header) print source }
                ' <<<"$deps"
            } | sort -u | while IFS= read -r file; do [ -f "$file" ] && echo "$file"; done | grep -E "$ours" || true
        )
        if [ -z "$selected" ]; then
            echo "check_tidy: no source of processing/, cli/ or shell/ changed since $(git rev-parse --short "$base"); nothing to check (--all checks every file)"
            exit 0
        fi
        patterns=()
        while IFS= read -r file; do
            patterns+=("^$(escape <<<"$file")\$")
        done <<<"$selected"
        echo "check_tidy: checking the ${#patterns[@]} source(s) that the change since $(git rev-parse --short "$base") touches (--all checks every file):"
        sed "s|^$root/|    |" <<<"$selected"
    fi
fi

start=$(date +%s)
status=0
"$run_clang_tidy" -p "$build" -quiet -j "$(nproc)" "${patterns[@]}" >"$build/clang-tidy.log" 2>&1 || status=$?
# What clang-tidy found, without the lines of its own progress.
grep -vE '^(clang-tidy-?[0-9]* |[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter|Error while processing)' \
    "$build/clang-tidy.log" | sed 's/\x1b\[[0-9;]*m//g' >&2 || true
if [ "$status" -ne 0 ]; then
    echo "check_tidy: clang-tidy found the faults above (full output: $build/clang-tidy.log)" >&2
    exit 1
fi
echo "check_tidy: no findings ($(($(date +%s) - start)) s)"
