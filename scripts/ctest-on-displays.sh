#!/usr/bin/env bash
# Runs every test of a build directory when there is no X display: the user interface's tests
# (label ui) in shards, each shard on a virtual display of its own, and the other tests beside
# them. Within one shard the tests take turns on the display, as they must (JUCE dismisses the
# menus of a process that loses the keyboard focus); shards never share one. Each part's output
# is printed whole when it ends; exits non-zero when any part failed.
#   scripts/ctest-on-displays.sh <build dir> <jobs>
set -uo pipefail
build=$1
jobs=$2
shards=$(( jobs >= 8 ? 4 : (jobs >= 4 ? 2 : 1) ))
scratch=$(mktemp -d)
servers=()
cleanup() {
    for server in "${servers[@]}"; do kill "$server" 2>/dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Each server picks a free display number and writes it when it is ready to take clients.
for shard in $(seq 1 "$shards"); do
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1200x24 3>"$scratch/display$shard" 2>/dev/null &
    servers+=($!)
done
for shard in $(seq 1 "$shards"); do
    for _ in $(seq 1 200); do
        [ -s "$scratch/display$shard" ] && break
        sleep 0.05
    done
    if ! [ -s "$scratch/display$shard" ]; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
done

pids=()
ctest --test-dir "$build" --no-tests=error --output-on-failure -LE ui -j$(( jobs - shards > 1 ? jobs - shards : 1 )) \
    > "$scratch/rest.log" 2>&1 &
pids+=($!)
for shard in $(seq 1 "$shards"); do
    DISPLAY=":$(head -n1 "$scratch/display$shard")" \
        ctest --test-dir "$build" --no-tests=error --output-on-failure -L ui -I "$shard,,$shards" \
        > "$scratch/ui$shard.log" 2>&1 &
    pids+=($!)
done

status=0
logs=(rest $(seq -f 'ui%g' 1 "$shards"))
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    echo "==== ${logs[$i]} ===="
    cat "$scratch/${logs[$i]}.log"
done
exit $status
