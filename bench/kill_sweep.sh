#!/bin/sh
# What a killed or overlapping run leaves: a SIGKILL at 20 moments spread over a format, a
# split, a dedup and a clean of a large list, then two runs on the same outputs at once, 50
# times. After each kill the outputs must be the old set or the new set, whole; after the next
# run has looked at their folder nothing of the killed run may be left. Prints one line per
# case and a summary; exits 1 when a case failed. Too slow for CI: run it by hand.
#
#   bench/kill_sweep.sh [QUILLMERE] [LINES]     (defaults: build/release/cli/quillmere, 10000000)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quillmere=$(realpath "${1:-$here/../build/release/cli/quillmere}")
lines=${2:-10000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/kill-sweep.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

python3 "$here/generate_addresses.py" -n "$lines" "$work/new.txt"
head -n $((lines / 3)) "$work/new.txt" >"$work/old.txt"

# The outputs' names and contents, as one fingerprint (temporaries and journals included).
fingerprint() {
    (cd "$1" && find . -type f | sort | xargs -r sha1sum) | sha1sum | cut -c1-40
}

# Runs `command` on `input` into a fresh copy of the folder `from`, the outputs in $work/out.
prepare() {
    rm -rf "$work/out" && mkdir "$work/out"
    if [ -n "$1" ]; then cp -a "$1/." "$work/out/"; fi
}

for command in format split dedup clean; do
    # The old set (from the shorter list) and the new one, for comparing.
    prepare ""
    "$quillmere" -q "$command" "$work/old.txt" "$work/out/m.txt" "$work/out/r.txt" >/dev/null
    rm -rf "$work/old-set" && cp -a "$work/out" "$work/old-set"
    old=$(fingerprint "$work/old-set")
    prepare "$work/old-set"
    start=$(date +%s%N)
    "$quillmere" -q "$command" "$work/new.txt" "$work/out/m.txt" "$work/out/r.txt" >/dev/null
    took=$(( ($(date +%s%N) - start) / 1000000 ))
    new=$(fingerprint "$work/out")
    echo "$command: $lines lines in $took ms"
    for step in $(seq 1 20); do
        delay=$((took * step / 20))
        prepare "$work/old-set"
        "$quillmere" -q "$command" "$work/new.txt" "$work/out/m.txt" "$work/out/r.txt" >/dev/null 2>&1 &
        pid=$!
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        killed=$(fingerprint "$work/out")
        # The next run with an output in that folder settles what the killed one left.
        printf 'x@y.com\n' >"$work/small.txt"
        note=$("$quillmere" extract "$work/small.txt" "$work/out/x.txt" 2>&1 >/dev/null || true)
        rm -f "$work/out/x.txt"
        after=$(fingerprint "$work/out")
        state=mixed
        if [ "$after" = "$old" ]; then state=old; elif [ "$after" = "$new" ]; then state=new; fi
        left=unsettled
        if [ "$killed" = "$old" ] || [ "$killed" = "$new" ]; then left=whole; fi
        echo "$command kill at ${delay} ms: $state after the next run ($left when killed)${note:+; the next run: $note}"
        if [ "$state" = mixed ]; then failures=$((failures + 1)); fi
    done
done

# Two runs on the same outputs at once: one set or the other, never a mix.
head -n 200000 "$work/new.txt" >"$work/a.txt"
tail -n 200000 "$work/new.txt" >"$work/b.txt"
for input in a b; do
    prepare ""
    "$quillmere" -q format "$work/$input.txt" "$work/out/m.txt" "$work/out/r.txt" >/dev/null
    eval "set_$input=\$(fingerprint \"\$work/out\")"
done
mixed=0
prepare ""
for round in $(seq 1 50); do
    "$quillmere" -q format "$work/a.txt" "$work/out/m.txt" "$work/out/r.txt" >/dev/null &
    first=$!
    "$quillmere" -q format "$work/b.txt" "$work/out/m.txt" "$work/out/r.txt" >/dev/null &
    second=$!
    wait "$first" "$second"
    now=$(fingerprint "$work/out")
    if [ "$now" != "$set_a" ] && [ "$now" != "$set_b" ]; then mixed=$((mixed + 1)); fi
done
echo "two runs at once, 50 times: $mixed mixed sets"
failures=$((failures + mixed))
echo "failures: $failures"
[ "$failures" -eq 0 ]
