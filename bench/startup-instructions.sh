#!/usr/bin/env bash
# Instructions each start-up case executes (callgrind's count of runCase alone: stable on a busy
# machine, unlike times). Needs valgrind; it is for measuring by hand, not part of the tests.
#
# Usage: bench/startup-instructions.sh [BUILD_DIR] [CASE...]   (default: build, every case)
set -euo pipefail
build=${1:-build}
shift || true
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(starter basic render)
bench="$build/bench/vondrel_startup_bench"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for name in "${cases[@]}"; do
    valgrind --tool=callgrind --toggle-collect='*runCase*' --callgrind-out-file="$out/$name.out" \
        "$bench" "$name" > /dev/null 2> "$out/$name.log"
    total=$(awk '/^summary:|^totals:/ { print $2; exit }' "$out/$name.out")
    printf '%-8s %8.1f M instructions\n' "$name" "$(echo "$total / 1000000" | bc -l)"
done
