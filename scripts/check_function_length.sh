#!/usr/bin/env bash
# Fails on any function of processing/, cli/ or shell/ longer than 80 lines, as pmccabe counts
# them (its fifth column: from the line of the function's name to its closing brace), except the
# data tables of the allow-list below. A long function is cut into named steps; a table of data
# is as long as its data.
# pmccabe runs file by file, so that one file it cannot read does not hide the others; such a
# file fails the check too, as its functions would go unmeasured. Its parser predates some of
# C++'s syntax, so two things are blanked first, on their lines, so that line numbers stay: a
# `~` before a digit (`~0ULL` in a class stops it) and `noexcept` (it skips the member
# functions so marked). Its remaining "too many }'s" warnings, on a few lambdas and classes,
# are not shown. Seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
QUILLMERE_CHECKS=1 ./scripts/setup.sh

limit=80
# file:function, and why it may be longer.
allowed=(
    # One string per built-in domain, a line each: the list's length, not the code's.
    "processing/settings/builtin_lists.cpp:quillmere::BuiltinCommonDomains"
)

faults=0
while IFS= read -r file; do
    if ! measured=$(sed -E 's/~([0-9])/ \1/g; s/\bnoexcept(\([^)]*\))?//g' "$file" | pmccabe 2>/dev/null); then
        echo "$file: pmccabe cannot parse it, so its functions are not measured" >&2
        faults=$((faults + 1))
        continue
    fi
    while IFS=$'\t' read -r _ _ _ first lines where; do
        [ -n "$where" ] || continue
        function="${where#*: }"
        [ "$lines" -gt "$limit" ] || continue
        for entry in "${allowed[@]}"; do
            [ "$entry" = "$file:$function" ] && continue 2
        done
        echo "$file:$first: $function is $lines lines long (at most $limit)" >&2
        faults=$((faults + 1))
    done <<<"$measured"
done < <(git ls-files 'processing/*.cpp' 'processing/*.h' 'cli/*.cpp' 'cli/*.h' 'shell/*.cpp' 'shell/*.h')

if [ "$faults" -ne 0 ]; then
    echo "check_function_length: $faults function(s) over $limit lines (or files not measured); cut them into named steps" >&2
    exit 1
fi
echo "check_function_length: no function of processing/, cli/ or shell/ is over $limit lines"
