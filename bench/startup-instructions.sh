#!/usr/bin/env bash
# Instructions each start-up case executes (callgrind's count of runCase alone: stable on a busy
# machine, unlike times). Needs valgrind; it is for measuring by hand, not part of the tests.
# Given several build folders (say, one before a change and one after), it measures each in turn.
#
# Usage: bench/startup-instructions.sh [BUILD_DIR...] [CASE...]   (default: build, every case)
set -euo pipefail
builds=()
cases=()
for arg in "$@"; do
    if [ -d "$arg" ]; then builds+=("$arg"); else cases+=("$arg"); fi
done
[ ${#builds[@]} -gt 0 ] || builds=(build)
[ ${#cases[@]} -gt 0 ] || cases=(starter basic render)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for build in "${builds[@]}"; do
    echo "$build:"
    for name in "${cases[@]}"; do
        valgrind --tool=callgrind --toggle-collect='*runCase*' --callgrind-out-file="$out/$name.out" \
            "$build/bench/vondrel_startup_bench" "$name" > /dev/null 2> "$out/$name.log"
        awk -v name="$name" '/^summary:|^totals:/ { printf "  %-8s %8.1f M instructions\n", name, $2 / 1e6; exit }' "$out/$name.out"
    done
done
