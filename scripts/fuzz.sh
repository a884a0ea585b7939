#!/usr/bin/env bash
# Fuzzes every target (or the ones named) for MINUTES minutes each, growing the stored corpus
# in tests/fuzz/corpus/<target>/. Inputs that break a target land in tests/fuzz/crashes/.
# Usage: scripts/fuzz.sh MINUTES [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:?usage: scripts/fuzz.sh MINUTES [TARGET...]}"
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(line_reader list_lines correct_address domain_lookup profile loaded_file text_source writers domain_split line_pass)

QUILLMERE_FUZZ=1 ./scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p tests/fuzz/crashes
for target in "${targets[@]}"; do
    echo "== $target: $minutes min"
    corpus="tests/fuzz/corpus/$target"
    mkdir -p "$corpus"
    "build/fuzz/tests/fuzz/${target}_fuzzer" "$corpus" \
        -max_total_time=$((minutes * 60)) -max_len=2048 -print_final_stats=1 \
        -artifact_prefix="tests/fuzz/crashes/${target}-" 2>&1 | grep -E '^(#[0-9]+.*DONE|==|stat::number_of_executed_units|SUMMARY|.*check failed)' || true
done
