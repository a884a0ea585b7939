#!/usr/bin/env bash
# Measures the cleaning pass beside the address correction and `cat`, in one hyperfine run,
# on the generated address list of bench/run.sh (made once, kept in bench/data/).
#
#   bench/clean.sh [--lines N] [--runs N] [--no-build]
#
# Prints the hyperfine table and the ratios clean / correct and clean / cat. The machine may
# be busy with other work: compare the ratios within one run, not the seconds of two runs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=clean.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
lines=2000000
runs=3
build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "clean.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done
require_tools hyperfine python3 cmake
build_quillmere "$build"

data="$here/data"
out="$here/out/clean"
mkdir -p "$data" "$out"
input=$(generated_list "$lines")

echo "== input: $input ($(stat -c %s "$input") bytes); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 1 --runs "$runs" --export-json "$out/times.json" \
    --command-name cat "cat '$input' > '$out/cat.txt'" \
    --command-name correct "'$quillmere' correct '$input' '$out/correct.match' '$out/correct.reject'" \
    --command-name clean "'$quillmere' clean '$input' '$out/clean.txt' '$out/rejected.txt'" \
    --command-name clean-no-typos "'$quillmere' clean '$input' '$out/clean.txt' '$out/rejected.txt' --no-typos" \
    --command-name clean-audit "'$quillmere' clean '$input' '$out/clean.txt' '$out/rejected.txt' --audit '$out/audit.csv'"
python3 - "$out/times.json" <<'PY'
import json, sys
t = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("== ratios (median times)")
for name in ("clean", "clean-no-typos", "clean-audit"):
    print(f"{name:16} {t[name] / t['correct']:5.2f} x correct   {t[name] / t['cat']:6.1f} x cat")
PY
echo "== counts: $("$quillmere" clean "$input" "$out/clean.txt" "$out/rejected.txt" --audit "$out/audit.csv")" \
    "(total clean rejected); audit rows: $(($(wc -l <"$out/audit.csv") - 1))"
