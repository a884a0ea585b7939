#!/usr/bin/env bash
# Measures the four quillmere commands against `cat` and against the mawk peers, side by side
# in one hyperfine run, on a generated address list (made once, kept in bench/data/).
#
#   bench/run.sh [--lines N] [--runs N] [--no-build] [--before QUILLMERE] [--memory-disk]
#
# Prints the hyperfine table, the ratios (command / cat, command / read-write copy,
# mawk / quillmere) and the peak resident memory of every command. The four commands run on
# every core and, as NAME-1, with --threads 1; --before adds them as run by another build
# (NAME-before), such as one of the commit before a change. --memory-disk puts the input and
# the outputs on /dev/shm: the commands flush their outputs to disk before they put them in
# place (cat does not), and on a disk that others write to at the same time that flush waits
# for their data too; in memory it costs nothing, and the work itself is compared. Outputs go to bench/out/,
# on the same disk as the input. The machine may be busy with other work: compare the
# ratios within one run, not the seconds of two runs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=run.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
lines=10000000
runs=3
build=1
before=""
memory=0
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --before) before=$(realpath "$2"); shift 2 ;;
        --memory-disk) memory=1; shift ;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "run.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done

require_tools hyperfine mawk python3 /usr/bin/time cmake
build_quillmere "$build"

data="$here/data"
out="$here/out/run"
mkdir -p "$data" "$out/split-q" "$out/split-awk"
input=$(generated_list "$lines")
if [ "$memory" = 1 ]; then
    shm=/dev/shm/quillmere-bench
    out="$shm/run"
    mkdir -p "$out/split-q" "$out/split-awk"
    cp "$input" "$shm/$(basename "$input")"
    input="$shm/$(basename "$input")"
fi
# The built-in common mailbox domains as a list file, for the peers. The identity check
# below runs quillmere with its built-in list, so a wrong extraction shows up there.
domains="$data/builtin-domains.txt"
sed -n 's/^ *"\([^"]*\)",$/\1/p' "$root/processing/settings/builtin_lists.cpp" >"$domains"
[ "$(wc -l <"$domains")" = 79 ] || { echo "run.sh: expected 79 built-in domains in $domains" >&2; exit 1; }
size=$(stat -c %s "$input")
peers="$here/peers"

# The commands, by name. Bucket file names depend only on the input, so reruns overwrite them.
declare -A cmd=(
    [cat]="cat '$input' > '$out/cat.txt'"
    [copy]="dd if='$input' of='$out/copy.txt' bs=256K status=none"
    [format]="'$quillmere' format '$input' '$out/format.match' '$out/format.reject'"
    [correct]="'$quillmere' correct '$input' '$out/correct.match' '$out/correct.reject'"
    [common]="'$quillmere' common '$input' '$out/common.match' '$out/common.reject'"
    [split]="'$quillmere' split '$input' '$out/split-q/list.txt' '$out/split-q/rest.txt'"
    [mawk-format]="LC_ALL=C mawk -v matchfile='$out/format-awk.match' -v rejectfile='$out/format-awk.reject' -f '$peers/format.awk' '$input'"
    [mawk-common]="LC_ALL=C mawk -v domains='$domains' -v matchfile='$out/common-awk.match' -v rejectfile='$out/common-awk.reject' -f '$peers/common.awk' '$input'"
    [mawk-split]="LC_ALL=C mawk -v domains='$domains' -v name='$out/split-awk/list.txt' -v rest='$out/split-awk/rest.txt' -f '$peers/split.awk' '$input' '$input'"
)
order=(cat copy format correct common split mawk-format mawk-common mawk-split)
mkdir -p "$out/split-1" "$out/split-before"
cmd[format-1]="${cmd[format]} --threads 1"
cmd[correct-1]="${cmd[correct]} --threads 1"
cmd[common-1]="${cmd[common]} --threads 1"
cmd[split-1]="'$quillmere' split '$input' '$out/split-1/list.txt' '$out/split-1/rest.txt' --threads 1"
order+=(format-1 correct-1 common-1 split-1)
if [ -n "$before" ]; then
    cmd[format-before]="'$before' format '$input' '$out/format.bm' '$out/format.br'"
    cmd[correct-before]="'$before' correct '$input' '$out/correct.bm' '$out/correct.br'"
    cmd[common-before]="'$before' common '$input' '$out/common.bm' '$out/common.br'"
    cmd[split-before]="'$before' split '$input' '$out/split-before/list.txt' '$out/split-before/rest.txt'"
    order+=(format-before correct-before common-before split-before)
fi

echo "== input: $input ($size bytes, $lines lines); load average: $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== checking that the mawk peers write the same bytes as quillmere (cmp)"
rm -f "$out"/split-q/* "$out"/split-awk/*
for name in format common split mawk-format mawk-common mawk-split; do
    bash -c "${cmd[$name]}" >/dev/null
done
for kind in match reject; do
    cmp "$out/format.$kind" "$out/format-awk.$kind"
    cmp "$out/common.$kind" "$out/common-awk.$kind"
done
(cd "$out/split-q" && ls) >"$out/split-q.names"
(cd "$out/split-awk" && ls) >"$out/split-awk.names"
cmp "$out/split-q.names" "$out/split-awk.names"
while read -r file; do
    cmp "$out/split-q/$file" "$out/split-awk/$file"
done <"$out/split-q.names"
echo "   format, common: both files identical; split: the same $(wc -l <"$out/split-q.names") file names, every file identical"

echo "== timing (hyperfine, $runs runs each after one warm-up run)"
args=()
for name in "${order[@]}"; do
    args+=(--command-name "$name" "${cmd[$name]}")
done
hyperfine --warmup 1 --runs "$runs" --export-json "$out/times.json" "${args[@]}"

echo "== peak resident memory (/usr/bin/time -f %M)"
: >"$out/rss.tsv"
for name in "${order[@]}"; do
    /usr/bin/time -f %M -o "$out/rss.one" bash -c "${cmd[$name]}" >/dev/null
    kib=$(tail -n 1 "$out/rss.one")
    printf '%s\t%s\n' "$name" "$kib" >>"$out/rss.tsv"
done

echo "== load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/report.py" speed "$out/times.json" "$out/rss.tsv" "$size"
