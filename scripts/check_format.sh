#!/usr/bin/env bash
# Checks that every tracked C++ file (*.cpp, *.h) is formatted by the repository's .clang-format,
# with clang-format 14 (another version may format a few constructs differently). Prints the
# files that are not, and the command that formats them. Changes nothing.
# Usage: scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
QUILLMERE_CHECKS=1 ./scripts/setup.sh

clang_format=clang-format-14
command -v "$clang_format" >/dev/null || clang_format=clang-format
version="$("$clang_format" --version)"
case "$version" in
    *" version 14."*) ;;
    *) echo "check_format: $clang_format is not version 14 ($version); its verdict may differ from CI's" >&2 ;;
esac

files=()
while IFS= read -r -d '' f; do
    [ -f "$f" ] && files+=("$f")
done < <(git ls-files -z -- '*.cpp' '*.h')

# One run over every file; each violation is reported as "FILE:LINE:COLUMN: error: ...".
status=0
report="$(printf '%s\0' "${files[@]}" | xargs -0 "$clang_format" --dry-run --Werror 2>&1)" || status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if [ "$status" -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
    echo "$report" >&2
    echo "check_format: $clang_format failed" >&2
    exit 1
fi

if [ ${#unformatted[@]} -eq 0 ]; then
    echo "check_format: ${#files[@]} files formatted"
    exit 0
fi
echo "check_format: ${#unformatted[@]} of ${#files[@]} files are not formatted by .clang-format:" >&2
printf '  %s\n' "${unformatted[@]}" >&2
echo "Format them with:" >&2
echo "  $clang_format -i ${unformatted[*]}" >&2
exit 1
