#!/usr/bin/env bash
# The list jobs beside the standing tools that do the same work, in one series on one
# generated list in /dev/shm, with the ratios peer / quillmere:
#
#   dedup    beside `sort -u` and mawk `!seen[key]++`, both on the keys dedup compares
#   stats    beside a mawk count by domain and `sort`
#   extract  beside `rg -o` with an address pattern (and mawk to keep each address once)
#   clean    beside Python's email-validator, on the first --clean-lines lines, per line
#
#   bench/peers.sh [--lines N] [--clean-lines N] [--runs N] [--only JOB,...] [--cores N] [--pause S]
#                  [--no-build] [--keep]
#
# --only runs the named jobs (dedup, stats, extract, clean) with their peers, and no others.
# --cores N runs every command on the machine's first N cores only (taskset), as on a machine
# of N cores: quillmere and sort take as many threads as they are given cores. --pause S
# (default 3) waits S seconds before each timed command: a virtual machine may hand the memory a
# command has freed back to its host after a moment, and taking it again costs the next command
# far more than memory that is still there, so that without the pause the order of the commands
# would decide which of them pays.
# Every command runs --runs times (default 3), the series round by round so that a change of
# load falls on all of them alike, each run under /usr/bin/time: wall time, CPU (user +
# system, of every process of the command) and peak resident memory (of its largest single
# process: for a pipeline, the larger of its two). The tables use the medians. --keep leaves
# the input and outputs in /dev/shm/quillmere-peers (removed otherwise; QUILLMERE_PEERS_SHM names
# another folder). The machine may be busy with other work: compare the ratios within one run,
# not the seconds of two runs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=peers.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
lines=10000000
clean_lines=200000
runs=3
only=dedup,stats,extract,clean
build=1
keep=0
cores=
pause=3
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --clean-lines) clean_lines=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --keep) keep=1; shift ;;
        --only) only=$2; shift 2 ;;
        --cores) cores=$2; shift 2 ;;
        --pause) pause=$2; shift 2 ;;
        -h|--help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "peers.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done

# ripgrep and email-validator come with `QUILLMERE_BENCH=1 scripts/setup.sh`. The library is
# Debian's, for the system's Python, whatever python3 comes first on the PATH.
require_tools mawk rg sort python3 /usr/bin/time /usr/bin/python3 cmake
/usr/bin/python3 -c 'import email_validator' 2>/dev/null ||
    { echo "peers.sh: /usr/bin/python3 has no email_validator; run QUILLMERE_BENCH=1 scripts/setup.sh" >&2; exit 1; }
build_quillmere "$build"
peers="$here/peers"
list=$(generated_list "$lines")

# Everything in memory, so that no command waits for the disk that others write to. The input
# and about seven times its size in outputs (the kept lines of three dedups, two extracts, a
# clean) must fit beside what the machine needs.
shm=${QUILLMERE_PEERS_SHM:-/dev/shm/quillmere-peers}  # another folder for runs side by side
size=$(stat -c %s "$list")
free_kib=$(df -k --output=avail /dev/shm | tail -n 1)
available_kib=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB/\1/p' /proc/meminfo)
need_kib=$((size * 8 / 1024))
if [ "$free_kib" -lt "$need_kib" ] || [ "$available_kib" -lt $((need_kib * 2)) ]; then
    echo "peers.sh: /dev/shm or memory too small for $lines lines (need about $((need_kib / 1024)) MiB free" \
        "and twice that available); try --lines 2000000" >&2
    exit 1
fi
rm -rf "$shm"
mkdir -p "$shm/out"
[ "$keep" = 1 ] || trap 'rm -rf "$shm"' EXIT
input="$shm/input.txt"
cp "$list" "$input"
small="$shm/input-$clean_lines.txt"
head -n "$clean_lines" "$input" >"$small"
out="$shm/out"
tab=$(printf '\t')

# The address pattern of the rg peer: a local part of the bytes the command allows before an
# "@", then labels of letters, digits and "-" (not at either end) joined by dots, the last one
# two letters or more. What it does not do that `extract` does: domains in other scripts than
# ASCII, stopping the local part at a quote mark or a leading dot, refusing a local part that
# ends in a dot.
cat >"$shm/address.rg" <<'EOF'
[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]+@(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,}
EOF

# The commands by name, with what each peer does and does not do beside its quillmere command.
declare -A cmd=(
    # `quillmere dedup`: the first line of each key in input order to KEPT, as read; every
    # later one and every blank line to DUPLICATES; in memory up to --memory (1G by default).
    [dedup]="'$quillmere' dedup '$input' '$out/dedup.kept' '$out/dedup.dup'"
    # The same on one thread: the same bytes (checked below).
    [dedup-1]="'$quillmere' --threads 1 dedup '$input' '$out/dedup1.kept' '$out/dedup1.dup'"
    # The same bytes (checked below), every key in a mawk array: no bound on memory.
    [mawk-seen]="LC_ALL=C mawk -v kept='$out/awk.kept' -v duplicates='$out/awk.dup' -f '$peers/dedup.awk' '$input'"
    # mawk makes the keys, `sort -u` keeps each once: the distinct keys in byte order, not the
    # lines as read in input order, and no file of duplicates. GNU sort on every core, its
    # temporary files (if any) in /dev/shm.
    [sort-u]="LC_ALL=C mawk -v keys=1 -f '$peers/dedup.awk' '$input' | LC_ALL=C sort -u -T '$shm' -o '$out/sort.keys'"
    # `quillmere stats --csv`: every domain with its lines, most first, as CSV.
    [stats]="'$quillmere' stats '$input' --csv > '$out/stats.csv'"
    # The same counts in the same order (checked below), as TAB-separated text, no CSV quoting.
    [mawk-stats]="LC_ALL=C mawk -f '$peers/stats.awk' '$input' | LC_ALL=C sort -t '$tab' -k1,1nr -k2 > '$out/awk.stats'"
    # `quillmere extract`: every address in the text, each key once, as first spelled.
    [extract]="'$quillmere' extract '$input' '$out/extract.txt'"
    # rg -o finds every match of the pattern above, mawk keeps each (lower-cased) once, in order.
    [rg-o-seen]="rg -o -a --no-filename --no-line-number -f '$shm/address.rg' '$input' | LC_ALL=C mawk '!seen[tolower(\$0)]++' > '$out/rg.txt'"
    # rg -o alone: the search without keeping each address once, the floor of the pipeline.
    [rg-o]="rg -o -a --no-filename --no-line-number -f '$shm/address.rg' '$input' > '$out/rg-all.txt'"
    # `quillmere clean` on the same first lines as the validator, and on the whole list for a
    # per-line cost that its start does not dominate.
    [clean-small]="'$quillmere' clean '$small' '$out/clean-small.txt' '$out/clean-small.rej'"
    [clean]="'$quillmere' clean '$input' '$out/clean.txt' '$out/clean.rej'"
    # The library validates; the driver (bench/peers/email_validator_clean.py) says what it
    # does not do: no address out of surrounding text, no repairs, no typo fixes, no PSL check.
    [email-validator]="/usr/bin/python3 '$peers/email_validator_clean.py' '$small' '$out/ev.valid' '$out/ev.invalid'"
)
declare -A jobs=(
    [dedup]="dedup dedup-1 mawk-seen sort-u" [stats]="stats mawk-stats" [extract]="extract rg-o-seen rg-o"
    [clean]="clean-small clean email-validator"
)
order=()
for job in ${only//,/ }; do
    [ -n "${jobs[$job]:-}" ] || { echo "peers.sh: --only: no job $job (dedup, stats, extract, clean)" >&2; exit 2; }
    read -ra names <<<"${jobs[$job]}"
    order+=("${names[@]}")
done
runs_job() { [[ ",$only," == *",$1,"* ]]; }

echo "== input: $input ($size bytes, $lines lines; the clean peers: $clean_lines lines)"
taskset_prefix=
if [ -n "$cores" ]; then
    require_tools taskset
    taskset_prefix="taskset -c 0-$((cores - 1))"
    echo "== every command on cores 0 to $((cores - 1)) only (taskset)"
fi
echo "== machine: $(nproc) cores; $(uptime)"

echo "== checking the peers' results"
for name in "${order[@]}"; do
    bash -c "${cmd[$name]}" >"$out/$name.said"
done
if runs_job dedup; then
    cmp "$out/dedup.kept" "$out/awk.kept"
    cmp "$out/dedup.dup" "$out/awk.dup"
    cmp "$out/dedup1.kept" "$out/awk.kept"
    cmp "$out/dedup1.dup" "$out/awk.dup"
    kept=$(cut -d' ' -f2 "$out/dedup.said")
    [ "$(wc -l <"$out/sort.keys")" = "$kept" ] ||
        { echo "peers.sh: sort -u kept $(wc -l <"$out/sort.keys") keys, dedup $kept" >&2; exit 1; }
    # What "the distinct keys' bytes" means in the memory ratio below: their lengths added up.
    key_bytes=$(LC_ALL=C mawk '{ n += length($0) } END { printf "%d", n }' "$out/sort.keys")
    echo "   dedup: on one thread and on two, and mawk: both files identical; sort -u the same $kept distinct keys, $key_bytes bytes"
    echo "$key_bytes" >"$out/key-bytes"
fi
runs_job stats && /usr/bin/python3 - "$out/stats.csv" "$out/awk.stats" <<'PY'
import csv, sys
ours = [(row[0], row[1]) for row in csv.reader(open(sys.argv[1], encoding="latin-1", newline=""))][1:]
peer = [tuple(reversed(line.rstrip("\n").split("\t", 1))) for line in open(sys.argv[2], encoding="latin-1", newline="\n")]
if ours != peer:
    sys.exit(f"peers.sh: stats and the mawk count differ ({len(ours)} and {len(peer)} domains)")
print(f"   stats: the same {len(ours)} domains, counts and order")
PY
runs_job extract && echo "   extract: $(cut -d' ' -f2 "$out/extract.said") distinct addresses;" \
    "rg -o: $(wc -l <"$out/rg-all.txt") matches, $(wc -l <"$out/rg.txt") distinct (its pattern is not the recogniser)"
runs_job clean && echo "   clean on $clean_lines lines: $(cat "$out/clean-small.said") (total clean rejected);" \
    "email-validator: $(cat "$out/email-validator.said") (total valid invalid)"

echo "== timing: $runs rounds of every command, /usr/bin/time each, after a pause of $pause s"
times="$out/times.tsv"
: >"$times"
for round in $(seq "$runs"); do
    for name in "${order[@]}"; do
        sleep "$pause"
        /usr/bin/time -f '%e %U %S %M' -o "$out/time.one" $taskset_prefix bash -c "${cmd[$name]}" >/dev/null
        read -r wall user system kib <"$out/time.one"
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$round" "$wall" "$user" "$system" "$kib" >>"$times"
    done
    echo "   round $round done; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
done
echo "== machine at the end: $(uptime)"

/usr/bin/python3 - "$times" "$lines" "$clean_lines" "$out/key-bytes" <<'PY'
import os, statistics, sys
from collections import defaultdict

rows = defaultdict(list)
for line in open(sys.argv[1]):
    name, _, wall, user, system, kib = line.split("\t")
    rows[name].append((float(wall), float(user) + float(system), int(kib)))
lines, clean_lines = int(sys.argv[2]), int(sys.argv[3])
med = {name: tuple(statistics.median(r[i] for r in runs) for i in range(3)) for name, runs in rows.items()}
count = {name: clean_lines if name in ("clean-small", "email-validator") else lines for name in med}

print("\n| command | lines | wall s | CPU s | peak RSS | wall µs/line | CPU µs/line |")
print("|---|---|---|---|---|---|---|")
for name, (wall, cpu, kib) in med.items():
    n = count[name]
    print(f"| {name} | {n:,} | {wall:.2f} | {cpu:.2f} | {kib / 1024:.1f} MiB | {wall / n * 1e6:.3f} | {cpu / n * 1e6:.3f} |")

print("\n| peer / quillmere | wall | CPU | peak RSS |")
print("|---|---|---|---|")
for peer, ours in (("mawk-seen", "dedup"), ("sort-u", "dedup"), ("mawk-seen", "dedup-1"), ("sort-u", "dedup-1"),
                   ("mawk-stats", "stats"),
                   ("rg-o-seen", "extract"), ("rg-o", "extract"),
                   ("email-validator", "clean-small"), ("email-validator", "clean")):
    if peer not in med or ours not in med:
        continue
    # Per line, so that the clean on the whole list compares with the peer on its first lines.
    p = [v / count[peer] for v in med[peer][:2]]
    q = [v / count[ours] for v in med[ours][:2]]
    ratio = lambda a, b: f"{a / b:.1f}" if b > 0 else "—"  # /usr/bin/time counts in 10 ms
    print(f"| {peer} / {ours} | {ratio(p[0], q[0])} | {ratio(p[1], q[1])} | {med[peer][2] / med[ours][2]:.2f} |")

if "dedup" in med and os.path.exists(sys.argv[4]):
    keys = int(open(sys.argv[4]).read())
    print(f"\ndedup's peak RSS / the distinct keys' bytes ({keys:,}): {med['dedup'][2] * 1024 / keys:.2f}")
PY
