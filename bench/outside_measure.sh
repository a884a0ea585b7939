#!/usr/bin/env bash
# The outside measure: runs over the outside sets of tests/data/outside/ (the validators' test
# tables in three groups, and the real addresses of this system's copyright files with the
# cleaning issue's cases)
#   (a) the typo suggester mailcheck (npm, pinned in bench/peers/mailcheck), its own lists,
#   (b) the address correction, `quillmere correct`, with the built-in lists,
#   (c) the cleaning pass, `quillmere clean`,
# and prints a table per set: lines kept, changed into the address they name, rejected, wrong.
#
#   bench/outside_measure.sh [--bin PATH] [--no-mailcheck]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
sets=("$root/tests/data/outside/validators.tsv" "$root/tests/data/outside/real.tsv")
out=$root/bench/out/outside_measure
peer=$here/peers/mailcheck
prefix=$root/bench/out/peers/mailcheck
bin=""
with_mailcheck=1
while [ $# -gt 0 ]; do
    case "$1" in
        --bin) bin=$2; shift 2 ;;
        --no-mailcheck) with_mailcheck=0; shift ;;
        -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "outside_measure.sh: unknown argument: $1" >&2; exit 2 ;;
    esac
done
if [ -z "$bin" ]; then
    for candidate in "$root/build/release/cli/quillmere" "$root/build/dev/cli/quillmere"; do
        if [ -x "$candidate" ]; then bin=$candidate; break; fi
    done
fi
[ -n "$bin" ] && [ -x "$bin" ] || { echo "outside_measure.sh: no quillmere found; build it or give --bin" >&2; exit 1; }
mkdir -p "$out"
input=$out/input.txt
echo "outside sets: $(python3 "$here/outside_score.py" inputs "${sets[@]}" "$input")"
args=()
if [ "$with_mailcheck" = 1 ] && command -v node >/dev/null && command -v npm >/dev/null; then
    if ! cmp -s "$peer/package-lock.json" "$prefix/package-lock.json" ||
       [ ! -f "$prefix/node_modules/mailcheck/package.json" ]; then
        mkdir -p "$prefix"
        cp "$peer/package.json" "$peer/package-lock.json" "$prefix/"
        npm ci --prefix "$prefix" --ignore-scripts --no-audit --no-fund --loglevel=error >&2
    fi
    node "$peer/run.js" --prefix "$prefix" <"$input" >"$out/mailcheck.tsv"
    args+=(--mailcheck "mailcheck 1.1.1=$out/mailcheck.tsv")
fi
python3 "$here/clean_score.py" correct-input "$input" "$out/correct_input.txt"
"$bin" --quiet correct "$out/correct_input.txt" "$out/correct_match.txt" "$out/correct_reject.txt" >/dev/null
args+=(--correct "quillmere correct=$out/correct_match.txt,$out/correct_reject.txt")
"$bin" --quiet clean "$input" "$out/clean.txt" "$out/clean_rejected.txt" --audit "$out/clean_audit.csv" >/dev/null
args+=(--clean "quillmere clean=$out/clean.txt,$out/clean_rejected.txt,$out/clean_audit.csv")
python3 "$here/outside_score.py" score "${sets[@]}" "${args[@]}"
