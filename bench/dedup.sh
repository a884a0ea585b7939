#!/usr/bin/env bash
# Removing duplicates: quillmere dedup in memory and spilled (--memory 64M, and 1M, the smallest
# budget, which splits its partitions again and again) beside `cat`, `sort -u` and the awk
# one-liner `!seen[$0]++`, in one hyperfine run on the generated list, with the peak memory and
# CPU time of each. Every spilled run must give the same bytes as the run in memory.
#
#   bench/dedup.sh [--lines N] [--runs N]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=dedup.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
lines=10000000
runs=3
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        *) echo "dedup.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
build_quillmere 1
data="$here/data"
out="$here/out/dedup"
mkdir -p "$data" "$out"
input=$(generated_list "$lines")

declare -A cmd=(
    [cat]="cat '$input' > '$out/cat.txt'"
    [sort-u]="sort -u '$input' -o '$out/sort.txt'"
    [awk-seen]="mawk '!seen[\$0]++' '$input' > '$out/awk.txt'"
    [dedup-1G]="'$quillmere' dedup '$input' '$out/k1.txt' '$out/d1.txt' --memory 1G"
    [dedup-64M]="'$quillmere' dedup '$input' '$out/k2.txt' '$out/d2.txt' --memory 64M"
    [dedup-1M]="'$quillmere' dedup '$input' '$out/k3.txt' '$out/d3.txt' --memory 1M"
)
names=(cat sort-u awk-seen dedup-1G dedup-64M dedup-1M)
args=()
for name in "${names[@]}"; do
    args+=(-n "$name" "${cmd[$name]}")
done
hyperfine --warmup 1 --runs "$runs" "${args[@]}"
for spilled in 2 3; do
    cmp "$out/k1.txt" "$out/k$spilled.txt" && cmp "$out/d1.txt" "$out/d$spilled.txt"
done
echo "in memory and spilled: the same kept and duplicate lines"
for name in "${names[@]}"; do
    /usr/bin/time -f "$name: peak %M KiB, CPU %U s user %S s system" bash -c "${cmd[$name]}"
done
