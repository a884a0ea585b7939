#!/usr/bin/env bash
# The line commands on a table beside the same commands on the plain list of the same addresses,
# and a dedup and a per-domain split beside Miller (mlr) on the same table, with csvtool's
# extraction of the address column as the floor of reading the table, in one series on
# generated files in /dev/shm, with the ratios:
#
#   table / plain     each command on table.csv (id,name,email,city,registered: about three
#                     times the bytes of the list) over the same command on the list, both on
#                     one thread and both on every core (dedup, split and stats work a table on
#                     one thread)
#   mlr / quillmere   mlr's dedup (`head -n 1 -g email`: the first row of each address as
#                     written, no case folding, no file of duplicates) and mlr's split (`tee` of
#                     each row of a common domain to its domain's file, the others to one file)
#
#   bench/tables.sh [--lines N] [--runs N] [--no-build] [--keep]
#
# Every command runs --runs times (default 3), round by round, under /usr/bin/time: wall time,
# CPU and peak resident memory; the tables use the medians. The machine may be busy with other
# work: compare the ratios within one run, not the seconds of two runs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=tables.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
lines=2000000
runs=3
build=1
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "tables.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done

# mlr and csvtool come with `QUILLMERE_BENCH=1 scripts/setup.sh` (Debian's miller and csvtool).
require_tools mlr csvtool python3 /usr/bin/time cmake
build_quillmere "$build"
list=$(generated_list "$lines")

shm=${QUILLMERE_TABLES_SHM:-/dev/shm/quillmere-tables}
rm -rf "$shm"
mkdir -p "$shm/out/split-list" "$shm/out/split-table" "$shm/out/split-mlr"
[ "$keep" = 1 ] || trap 'rm -rf "$shm"' EXIT
cp "$list" "$shm/list.txt"
python3 "$here/make_table.py" "$shm/list.txt" "$shm/table.csv"
# The split's common domains, the same for every command and for mlr.
python3 -c "import sys; sys.path.insert(0, '$here'); import generate_addresses as g; print('\n'.join(g.COMMON_DOMAINS))" \
    >"$shm/domains.txt"
printf '%s\n' "$(head -n 1000 "$shm/list.txt")" >"$shm/suppress.txt"
cd "$shm"
out=out
q="'$quillmere' -q"

# mlr's split: each row of a common domain (what follows the first "@", as quillmere's split
# takes it) to that domain's file, every other row to one file.
mlr_domains=$(awk '{ printf "%s\"%s\": 1", (NR > 1 ? ", " : ""), $0 }' domains.txt)
cat >mlr-split.put <<EOF
begin { @common = {$mlr_domains} }
d = sub(string(\$email), "^[^@]*@", "");
if (d != "" && haskey(@common, d)) { tee > "$out/split-mlr/" . d . ".csv", \$* } else { tee > "$out/split-mlr/rest.csv", \$* }
EOF

declare -A cmd=()
order=()
for c in format correct common dedup suppress clean stats split; do
    case $c in
        stats) files_list=(list.txt); files_table=(table.csv); extra="--domains domains.txt" ;;
        split) files_list=(list.txt "$out/split-list/l.txt" "$out/list.rest"); files_table=(table.csv "$out/split-table/t.csv" "$out/table.rest")
               extra="--domains domains.txt" ;;
        suppress) files_list=(list.txt "$out/list.k" "$out/list.x"); files_table=(table.csv "$out/table.k" "$out/table.x")
                  extra="--list suppress.txt" ;;
        *) files_list=(list.txt "$out/list.a" "$out/list.b"); files_table=(table.csv "$out/table.a" "$out/table.b")
           extra=$([ "$c" = format ] || [ "$c" = dedup ] || echo "--domains domains.txt") ;;
    esac
    cmd[$c-list-1]="$q --threads 1 $c ${files_list[*]} $extra"
    cmd[$c-list]="$q $c ${files_list[*]} $extra"
    cmd[$c-table-1]="$q --threads 1 $c ${files_table[*]} $extra"
    cmd[$c-table]="$q $c ${files_table[*]} $extra"
    order+=("$c-list-1" "$c-table-1" "$c-list" "$c-table")
done
cmd[mlr-dedup]="mlr --csv head -n 1 -g email table.csv > $out/mlr.kept"
cmd[mlr-split]="mlr --csv --from table.csv put -q -f mlr-split.put"
cmd[csvtool-column]="csvtool col 3 table.csv > $out/csvtool.column"
order+=(mlr-dedup mlr-split csvtool-column)

echo "== input: list.txt $(stat -c %s list.txt) bytes, table.csv $(stat -c %s table.csv) bytes, $lines rows"
echo "== machine: $(nproc) cores; $(uptime)"
echo "== checking"
for name in "${order[@]}"; do
    bash -c "${cmd[$name]}" >"$out/$name.said" 2>"$out/$name.err"
done
for c in format correct common dedup suppress clean; do
    [ "$(cat "$out/$c-list.said")" = "$(cat "$out/$c-table.said")" ] ||
        echo "   $c: list $(cat "$out/$c-list.said"), table $(cat "$out/$c-table.said") (rows with a quoted CR differ)"
done
echo "   dedup kept: quillmere $(cut -d' ' -f2 "$out/dedup-table.said") rows, mlr $(($(wc -l <"$out/mlr.kept") - 1))" \
    "(mlr compares addresses as written)"
echo "   split: quillmere $(ls "$out/split-table" | wc -l) domain files, mlr $(($(ls "$out/split-mlr" | wc -l) - 1))"

times="$out/times.tsv"
: >"$times"
for round in $(seq "$runs"); do
    for name in "${order[@]}"; do
        rm -rf "$out/split-mlr"/* "$out/split-table"/* "$out/split-list"/*
        /usr/bin/time -f '%e %U %S %M' -o "$out/time.one" bash -c "${cmd[$name]}" >/dev/null 2>&1
        read -r wall user system kib <"$out/time.one"
        printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$wall" "$user" "$system" "$kib" >>"$times"
    done
    echo "   round $round done; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
done

python3 - "$times" <<'PY'
import statistics, sys
from collections import defaultdict
rows = defaultdict(list)
for line in open(sys.argv[1]):
    name, wall, user, system, kib = line.split("\t")
    rows[name].append((float(wall), float(user) + float(system), int(kib)))
med = {n: tuple(statistics.median(r[i] for r in runs) for i in range(3)) for n, runs in rows.items()}
ratio = lambda a, b: f"{a / b:.2f}" if b > 0 else "—"
print("\n| command | plain, 1 thread | table, 1 thread | table / plain | plain, every core | table, every core | table / plain |")
print("|---|---|---|---|---|---|---|")
cell = lambda m: f"{m[0]:.2f} s, {m[2] / 1024:.0f} MiB"
for c in ["format", "correct", "common", "dedup", "suppress", "clean", "stats", "split"]:
    p1, t1, p, t = med[c + "-list-1"], med[c + "-table-1"], med[c + "-list"], med[c + "-table"]
    print(f"| {c} | {cell(p1)} | {cell(t1)} | {ratio(t1[0], p1[0])} | {cell(p)} | {cell(t)} | {ratio(t[0], p[0])} |")
print("\n| peer on table.csv | wall s | CPU s | peak RSS | peer / quillmere (wall) |")
print("|---|---|---|---|---|")
for peer, ours in (("mlr-dedup", "dedup-table"), ("mlr-split", "split-table"), ("csvtool-column", "format-table")):
    wall, cpu, kib = med[peer]
    print(f"| {peer} | {wall:.2f} | {cpu:.2f} | {kib / 1024:.0f} MiB | {ratio(wall, med[ours][0])} (beside {ours}) |")
PY
