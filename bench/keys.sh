#!/usr/bin/env bash
# Comparing by mailbox and hashed suppression lists, each beside the run it must stay close to,
# in one hyperfine run: `dedup --key mailbox` beside plain dedup on the generated list (target
# within 1.3x), and `suppress` with a list of 5 million MD5 entries beside the same suppress
# with the plain list of those 5 million addresses (target within 2x). CPU seconds of each come
# from /usr/bin/time; the hashed and the plain list must remove the same lines.
#
#   bench/keys.sh [--lines N | --input FILE] [--entries N] [--runs N] [--no-build]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
script=keys.sh
# shellcheck source=bench/common.sh
source "$here/common.sh"
lines=10000000
entries=5000000
runs=3
build=1
input=
while [ $# -gt 0 ]; do
    case "$1" in
        --lines) lines=$2; shift 2 ;;
        --entries) entries=$2; shift 2 ;;
        --input) input=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --no-build) build=0; shift ;;
        *) echo "keys.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
build_quillmere "$build"
data="$here/data"
out="$here/out/keys"
mkdir -p "$data" "$out"
[ -n "$input" ] || input=$(generated_list "$lines")

# Every other line of the input, and made-up addresses where the input has too few, up to
# $entries, as a plain list and as the MD5 digests (hex) of the same addresses, trimmed and
# lower-cased as a list's sharer hashes them.
plain="$data/suppress-plain-$entries-$(basename "$input")"
hashed="$data/suppress-md5-$entries-$(basename "$input")"
if [ ! -s "$hashed" ]; then
    echo "== writing the plain and the MD5 list of $entries entries (once)" >&2
    python3 - "$input" "$entries" "$plain" "$hashed" <<'PY'
import hashlib, sys
source, count, plain, hashed = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
with open(source, "rb") as lines, open(plain + ".part", "wb") as p, open(hashed + ".part", "wb") as h:
    taken = 0
    for number, line in enumerate(lines):
        key = line.strip(bytes(range(33))).translate(bytes.maketrans(b"ABCDEFGHIJKLMNOPQRSTUVWXYZ", b"abcdefghijklmnopqrstuvwxyz"))
        if number % 2 or not key or key.startswith(b"@") or len(key) in (32, 40, 64):
            continue
        p.write(key + b"\n")
        h.write(hashlib.md5(key).hexdigest().encode() + b"\n")
        taken += 1
        if taken == count:
            break
    for number in range(count - taken):
        key = b"member%d@list%d.example.net" % (number, number % 997)
        p.write(key + b"\n")
        h.write(hashlib.md5(key).hexdigest().encode() + b"\n")
import os
os.replace(plain + ".part", plain)
os.replace(hashed + ".part", hashed)
PY
fi

declare -A cmd=(
    [dedup]="'$quillmere' dedup '$input' '$out/k1.txt' '$out/d1.txt'"
    [dedup-mailbox]="'$quillmere' dedup '$input' '$out/k2.txt' '$out/d2.txt' --key mailbox"
    [suppress-plain]="'$quillmere' suppress '$input' '$out/kp.txt' '$out/rp.txt' --list '$plain'"
    [suppress-md5]="'$quillmere' suppress '$input' '$out/kh.txt' '$out/rh.txt' --list '$hashed'"
)
names=(dedup dedup-mailbox suppress-plain suppress-md5)
args=()
for name in "${names[@]}"; do
    args+=(-n "$name" "${cmd[$name]}")
done
hyperfine --warmup 1 --runs "$runs" "${args[@]}"
cmp "$out/kp.txt" "$out/kh.txt" && cmp "$out/rp.txt" "$out/rh.txt"
echo "plain and hashed list: the same kept and removed lines"
for name in "${names[@]}"; do
    /usr/bin/time -f "$name: peak %M KiB, CPU %U s user %S s system" bash -c "${cmd[$name]}"
done
