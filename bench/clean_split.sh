#!/usr/bin/env bash
# Measures clean that separates role addresses and throwaway domains (--roles, --disposable)
# beside a plain clean of the same list, in one hyperfine run, and prints the ratio of their
# CPU seconds (user + system). The list is bench/run.sh's generated one with one line in 40 a
# role address (info@, sales@, ...) and one in 40 an address of a throwaway domain, so that
# both side files are written to.
#
#   bench/clean_split.sh [--lines N] [--runs N] [--no-build]
#
# The machine may be busy with other work: compare the ratio within one run, not the seconds
# of two runs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=clean_split.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
lines=10000000
runs=1
build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "clean_split.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done
require_tools hyperfine python3 cmake awk
build_quillmere "$build"

out="$here/out/clean_split"
mkdir -p "$out"
plain=$(generated_list "$lines")
input="$here/data/split-$lines.txt"
if [ ! -s "$input" ]; then
    echo "== mixing role addresses and throwaway domains into $input (once)" >&2
    awk 'BEGIN { split("info sales admin noreply support webmaster", role, " ");
                 split("mailinator.com yopmail.com guerrillamail.com 10minutemail.com", throwaway, " ") }
         NR % 40 == 0 { print role[NR % 6 + 1] "@company" NR % 997 ".com"; next }
         NR % 40 == 20 { print "user" NR "@" throwaway[NR % 4 + 1]; next }
         { print }' "$plain" >"$input.part"
    mv "$input.part" "$input"
fi

echo "== input: $input ($(stat -c %s "$input") bytes); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 0 --runs "$runs" --export-json "$out/times.json" \
    --command-name clean "'$quillmere' clean '$input' '$out/clean.txt' '$out/rejected.txt'" \
    --command-name clean-split "'$quillmere' clean '$input' '$out/clean.txt' '$out/rejected.txt' --roles '$out/roles.txt' --disposable '$out/disposable.txt'"
python3 - "$out/times.json" <<'PY'
import json, sys
t = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cpu = {name: r["user"] + r["system"] for name, r in t.items()}
print("== CPU seconds (user + system, mean): " + ", ".join(f"{n} {c:.2f}" for n, c in cpu.items()))
print(f"== clean-split / clean: {cpu['clean-split'] / cpu['clean']:.2f} x CPU, "
      f"{t['clean-split']['mean'] / t['clean']['mean']:.2f} x wall")
PY
echo "== counts: $("$quillmere" clean "$input" "$out/clean.txt" "$out/rejected.txt" --roles "$out/roles.txt" \
    --disposable "$out/disposable.txt") (total clean rejected roles disposable)"
