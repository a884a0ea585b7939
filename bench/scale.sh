#!/usr/bin/env bash
# How the split and the list look-ups scale, and what the split needs in memory:
#
#   many files   the split of the 10-million-line list with domain lists of 79 (built in) to
#                120,000 entries (the most frequent domains of the list), beside `cp -r` of its
#                output folder: a plain loop that writes the same files;
#   long lists   correct and common on the first 2 million lines with the built-in list and
#                with lists of 14,125 and 121,570 entries;
#   bounded      the split of a list five times the 10-million-line list, under an address-space
#                limit (prlimit --as) smaller than a fifth of it.
#
#   bench/scale.sh [--runs N] [--no-build] [--only many|long|bounded] [--sizes "79 1000 ..."]
#
# Each series is one hyperfine run, so its ratios compare; peak memory is /usr/bin/time -f %M
# of one more run. The machine may be busy: compare ratios within a series.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=scale.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
runs=3
build=1
only=""
sizes="79 1000 15000 60000 120000"
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        --only) only=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "scale.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done
require_tools hyperfine python3 /usr/bin/time prlimit cmake
build_quillmere "$build"
data="$here/data"
out="$here/out/scale"
mkdir -p "$data" "$out"
input=$(generated_list 10000000)
builtin="$data/builtin-domains.txt"
sed -n 's/^ *"\([^"]*\)",$/\1/p' "$root/processing/settings/builtin_lists.cpp" >"$builtin"

# The domain parts of the list (what follows the first "@", as the split compares them), most
# frequent first, without the built-in ones: the long lists are the built-in list and the top.
ranked="$data/ranked-domains.txt"
if [ ! -s "$ranked" ]; then
    echo "== ranking the list's domains (once)"
    LC_ALL=C mawk '{ sub(/\r$/, ""); at = index($0, "@"); if (at) print substr($0, at + 1, 255) }' "$input" |
        LC_ALL=C sort | LC_ALL=C uniq -c | LC_ALL=C sort -k1,1nr -k2 | mawk '{ print $2 }' |
        LC_ALL=C grep -vxF -f "$builtin" | LC_ALL=C grep -v '[/\\]' >"$ranked.part" || true
    mv "$ranked.part" "$ranked"
fi
domains_of() {  # N: a list of N entries
    local file="$data/domains-$1.txt"
    if [ ! -s "$file" ]; then
        { cat "$builtin"; head -n $(($1 - 79)) "$ranked"; } >"$file"
    fi
    echo "$file"
}
rss() {  # name command...: peak resident memory of one run, in KiB
    /usr/bin/time -f %M -o "$out/rss.one" bash -c "$2" >/dev/null 2>&1 || true
    printf '%s\t%s\n' "$1" "$(tail -n 1 "$out/rss.one")" >>"$out/rss.tsv"
}
: >"$out/rss.tsv"
echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg)"

if [ -z "$only" ] || [ "$only" = many ]; then
    echo "== many files: split with lists of 79 to 120,000 domains, beside cp -r of its output"
    args=()
    for n in $sizes; do
        list=$(domains_of "$n")
        [ "$n" = 79 ] && list="$builtin"
        folder="$out/many-$n"
        rm -rf "$folder" "$folder-cp"
        mkdir -p "$folder"
        split="'$quillmere' split --threads 2 '$input' '$folder/list.txt' '$folder/rest.txt' --domains '$list'"
        bash -c "$split" >"$out/many-$n.counts"
        echo "   $n entries: $(($(ls "$folder" | wc -l) - 1)) bucket files; loaded moved left: $(cat "$out/many-$n.counts")"
        args+=(--command-name "split-$n" "$split")
        args+=(--command-name "cp-$n" "rm -rf '$folder-cp' && cp -r '$folder' '$folder-cp'")
        rss "split-$n" "$split"
        rss "split1-$n" "${split/--threads 2/--threads 1}"
    done
    hyperfine --warmup 1 --runs "$runs" --export-json "$out/many.json" "${args[@]}"
    python3 "$here/report.py" many "$out/many.json" "$out/rss.tsv"
fi

if [ -z "$only" ] || [ "$only" = long ]; then
    echo "== long lists: correct and common on 2 million lines"
    small="$data/addresses-2000000.txt"
    [ -s "$small" ] || head -n 2000000 "$input" >"$small"
    args=()
    for n in 79 14125 121570; do
        list=$(domains_of "$n")
        [ "$n" = 79 ] && list="$builtin"
        for c in correct common; do
            args+=(--command-name "$c-$n" "'$quillmere' $c '$small' '$out/$c-$n.m' '$out/$c-$n.r' --domains '$list'")
        done
    done
    hyperfine --warmup 1 --runs "$runs" --export-json "$out/long.json" "${args[@]}"
    python3 "$here/report.py" long "$out/long.json"
fi

if [ -z "$only" ] || [ "$only" = bounded ]; then
    big="$data/addresses-50000000.txt"
    [ -s "$big" ] || { for _ in 1 2 3 4 5; do cat "$input"; done >"$big.part" && mv "$big.part" "$big"; }
    limit=$((256 * 1024 * 1024))
    folder="$out/bounded"
    rm -rf "$folder"
    mkdir -p "$folder"
    echo "== bounded: the split of $(stat -c %s "$big") bytes with an address-space limit of $limit bytes"
    for threads in 1 2; do
        /usr/bin/time -f "%e s, %U s user, %S s system, peak %M KiB" \
            prlimit --as=$limit "$quillmere" split --threads $threads "$big" "$folder/list.txt" "$folder/rest.txt"
    done
    echo "   the same without a limit, for the bytes:"
    mkdir -p "$folder-free"
    "$quillmere" split "$big" "$folder-free/list.txt" "$folder-free/rest.txt" >/dev/null
    for file in "$folder"/*; do
        cmp "$file" "$folder-free/$(basename "$file")"
    done
    echo "   $(ls "$folder" | wc -l) files, each identical to the unlimited run's"
fi
