#!/usr/bin/env bash
# Runs the line commands and the split on inputs made to hit the worst paths, at two sizes, and
# prints how their time grows: about 4 (time at 100 MiB / time at 25 MiB) means linear.
#
#   bench/pathological.sh [--small MIB] [--large MIB] [--runs N] [--no-build]
#
# Inputs (made once in bench/data/pathological/):
#   at, dot, dash   one line of "@", ".", "-" (then CR LF)
#   mixed           one line of "@", ".", "-" and "_" in a random mix (then CR LF)
#   noline          letters, digits and address punctuation, with no line break at all
#   random          random bytes, NUL and Ctrl-Z included: the line commands stop at the
#                   first Ctrl-Z that begins a line, the split at the first NUL
#   random-all      random bytes without NUL and without a Ctrl-Z after a line break, so
#                   that every command reads all of it
# A command that grows faster than linearly is profiled with perf when perf is installed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=pathological.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
small=25
large=100
runs=3
build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --small) small=$2; shift 2 ;;
        --large) large=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "pathological.sh: unknown argument $1 (try --help)" >&2; exit 2 ;;
    esac
done

require_tools hyperfine python3 /usr/bin/time cmake
build_quillmere "$build"

data="$here/data/pathological"
out="$here/out/pathological"
mkdir -p "$data" "$out"
kinds=(at dot dash mixed noline random random-all)
commands=(format correct common split clean)

# Makes every input of `mib` MiB that is not there yet (deterministic: same bytes every time).
make_inputs() {
    python3 - "$data" "$1" <<'EOF'
import os, random, sys
folder, mib = sys.argv[1], int(sys.argv[2])
n = mib * 1024 * 1024


def table(chars):
    """A translation that maps every byte value onto `chars`, repeating it as needed."""
    return bytes(chars[i % len(chars)] for i in range(256))

address = b"abcdefghijklmnopqrstuvwxyz0123456789" * 5 + b"...." + b"@@" + b"--" + b"__"
makers = {
    "at": lambda: b"@" * n + b"\r\n",
    "dot": lambda: b"." * n + b"\r\n",
    "dash": lambda: b"-" * n + b"\r\n",
    "mixed": lambda: random.Random(1).randbytes(n).translate(table(b"@.-_")) + b"\r\n",
    "noline": lambda: random.Random(2).randbytes(n).translate(table(address)),
    "random": lambda: random.Random(3).randbytes(n),
    "random-all": lambda: random.Random(4).randbytes(n).replace(b"\0", b"\1").replace(b"\n\x1a", b"\n\x1b").lstrip(b"\x1a"),
}
for kind, make in makers.items():
    path = os.path.join(folder, f"{kind}-{mib}.txt")
    if not os.path.exists(path):
        with open(path + ".part", "wb") as f:
            f.write(make())
        os.rename(path + ".part", path)
EOF
}

# The hyperfine arguments that run every command on every input of `mib` MiB.
command_for() {  # kind command mib
    local in="$data/$1-$3.txt" o="$out/$1-$2"
    if [ "$2" = split ]; then
        mkdir -p "$o"
        echo "'$quillmere' split '$in' '$o/list.txt' '$o/rest.txt'"
    else
        echo "'$quillmere' $2 '$in' '$o.match' '$o.reject'"
    fi
}

: >"$out/rss.tsv"
for size in small large; do
    mib=${!size}
    echo "== inputs of $mib MiB"
    make_inputs "$mib"
    args=()
    for kind in "${kinds[@]}"; do
        for c in "${commands[@]}"; do
            line=$(command_for "$kind" "$c" "$mib")
            args+=(--command-name "$kind:$c" "$line")
            /usr/bin/time -f %M -o "$out/rss.one" bash -c "$line" >/dev/null
            printf '%s\t%s\n' "$kind:$c:$size" "$(tail -n 1 "$out/rss.one")" >>"$out/rss.tsv"
        done
    done
    hyperfine --warmup 1 --runs "$runs" --style basic --export-json "$out/times-$size.json" "${args[@]}" >"$out/hyperfine-$size.txt" 2>&1
done

python3 "$here/report.py" linear "$out/times-small.json" "$out/times-large.json" \
    $((small * 1024 * 1024)) $((large * 1024 * 1024)) "$out/rss.tsv" | tee "$out/report.txt"

suspects=$(sed -n 's/^not linear: //p' "$out/report.txt" | tr ',' ' ')
if [ -n "$suspects" ]; then
    if command -v perf >/dev/null; then
        for name in $suspects; do
            kind=${name%%:*}
            c=${name#*:}
            echo "== profile of $c on $kind ($large MiB)"
            perf record -q -o "$out/perf-$kind-$c.data" -- bash -c "$(command_for "$kind" "$c" "$large")" >/dev/null 2>&1
            perf report -q -i "$out/perf-$kind-$c.data" --no-children --stdio 2>/dev/null | grep -v '^$' | head -n 15
        done
    else
        echo "(install linux-perf to see where the time goes)"
    fi
fi
