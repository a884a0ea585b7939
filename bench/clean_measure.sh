#!/usr/bin/env bash
# The cleaning measure: runs over the labelled set tests/data/clean/labelled.tsv
#   (a) the typo suggester mailcheck (npm, pinned in bench/peers/mailcheck), with its own domain
#       lists and with the built-in common-domain list as its domains,
#   (b) the address correction, `quillmere correct`,
#   (c) the cleaning pass, `quillmere clean`, when the command line has it,
# and prints one table: valid addresses kept, changed or rejected, display lines that give their
# address, typos fixed and missed, wrong fixes and garbage accepted, per tool.
#
#   bench/clean_measure.sh [--bin PATH] [--no-mailcheck]
#
# --bin PATH       the quillmere to measure (default: build/release/cli/quillmere, else build/dev's)
# --no-mailcheck   skip mailcheck (it needs node and npm, and the npm registry the first time)
#
# Everything it writes goes to bench/out/clean_measure/ (mailcheck is installed once into
# bench/out/peers/mailcheck/); the cases each tool got wrong are listed in details/ there.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
labelled=$root/tests/data/clean/labelled.tsv
out=$root/bench/out/clean_measure
peer=$here/peers/mailcheck
prefix=$root/bench/out/peers/mailcheck

bin=""
with_mailcheck=1
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) [ $# -ge 2 ] || { echo "clean_measure.sh: --bin needs a path" >&2; exit 2; }; bin=$2; shift 2 ;;
        --no-mailcheck) with_mailcheck=0; shift ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "clean_measure.sh: unknown argument: $1" >&2; exit 2 ;;
    esac
done
if [ -z "$bin" ]; then
    for candidate in "$root/build/release/cli/quillmere" "$root/build/dev/cli/quillmere"; do
        if [ -x "$candidate" ]; then bin=$candidate; break; fi
    done
fi
[ -n "$bin" ] && [ -x "$bin" ] || {
    echo "clean_measure.sh: no quillmere found; build it first (cmake --preset release && cmake --build --preset release) or give --bin" >&2
    exit 1
}

mkdir -p "$out"
rm -rf "$out/details"
rm -f "$out"/*.txt "$out"/*.tsv "$out"/*.csv
score_args=()

# The lists the commands use, taken from the sources so that no settings file of the user
# (tolbrick.ini, mirevant.ini beside the program or in the configuration folder) changes them.
domains=$out/common_domains.txt
sed -n 's/^ *"\([^"]*\)",$/\1/p' "$root/processing/settings/builtin_lists.cpp" >"$domains"
[ -s "$domains" ] || { echo "clean_measure.sh: no built-in domains found in processing/settings/builtin_lists.cpp" >&2; exit 1; }
suffix() { sed -n "s/.*$1 = \"\\([^\"]*\\)\";/\\1/p" "$root/processing/settings/builtin_lists.h"; }
suffixes2=$(suffix kBuiltinSuffixText2)
suffixes3=$(suffix kBuiltinSuffixText3)
suffixes4=$(suffix kBuiltinSuffixText4)
[ -n "$suffixes2" ] && [ -n "$suffixes3" ] && [ -n "$suffixes4" ] || {
    echo "clean_measure.sh: the built-in suffix texts were not found in processing/settings/builtin_lists.h" >&2; exit 1; }

input=$out/input.txt
echo "labelled set: $(python3 "$here/clean_score.py" inputs "$labelled" "$input")"
echo "quillmere: $bin ($("$bin" --version 2>/dev/null || echo 'version unknown'))"

# (a) mailcheck, installed from the pinned package-lock.json when missing or outdated.
if [ "$with_mailcheck" = 1 ]; then
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        echo "note: node or npm missing, mailcheck skipped"
    else
        if ! cmp -s "$peer/package-lock.json" "$prefix/package-lock.json" ||
           [ ! -f "$prefix/node_modules/mailcheck/package.json" ]; then
            mkdir -p "$prefix"
            cp "$peer/package.json" "$peer/package-lock.json" "$prefix/"
            npm ci --prefix "$prefix" --ignore-scripts --no-audit --no-fund --loglevel=error >&2
        fi
        node "$peer/run.js" --prefix "$prefix" <"$input" >"$out/mailcheck_own.tsv"
        node "$peer/run.js" --prefix "$prefix" --domains "$domains" <"$input" >"$out/mailcheck_common.tsv"
        score_args+=(--mailcheck "mailcheck 1.1.1, its lists=$out/mailcheck_own.tsv")
        score_args+=(--mailcheck "mailcheck 1.1.1, common list=$out/mailcheck_common.tsv")
    fi
fi

# (b) the address correction; a marker line after every case ties its two outputs to the cases.
python3 "$here/clean_score.py" correct-input "$input" "$out/correct_input.txt"
"$bin" --quiet correct "$out/correct_input.txt" "$out/correct_match.txt" "$out/correct_reject.txt" \
    --domains "$domains" --suffixes2 "$suffixes2" --suffixes3 "$suffixes3" --suffixes4 "$suffixes4" >/dev/null
score_args+=(--correct "quillmere correct=$out/correct_match.txt,$out/correct_reject.txt")

# (c) the cleaning pass, once the command line lists it among its commands.
if "$bin" --help 2>/dev/null | grep -qE '^ +clean( |$)'; then
    "$bin" --quiet clean "$input" "$out/clean.txt" "$out/clean_rejected.txt" --audit "$out/clean_audit.csv" \
        --domains "$domains" >/dev/null
    score_args+=(--clean "quillmere clean=$out/clean.txt,$out/clean_rejected.txt,$out/clean_audit.csv")
else
    echo "note: $bin has no clean command yet; skipped"
fi

echo
python3 "$here/clean_score.py" score "$labelled" "${score_args[@]}" --details "$out/details"
