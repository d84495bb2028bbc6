#!/usr/bin/env bash
# What the app costs at rest: each build given is started as a user starts it, on its own
# virtual display (Xvfb) and against its own JACK server (dummy driver, 48 kHz, 128 frames), and
# the CPU time of each of its threads is read from /proc over a stretch of SECONDS, for
#   empty    the empty rack,
#   starter  the starter patch, no notes,
#   playing  the starter patch with its sequencer running on its own clock (RUN unpatched), in a
#            large window (1913 x 1167): the message thread draws what moves;
# beside the same patches rendered offline (the engine's own cost, in host blocks of 128) and a
# trivial JACK client that writes silence on the same server at the same time (what the server's
# scheduling costs any client).
# Figures are percent of one core. Run it on a quiet machine and read the load average it prints.
#
# Usage: bench/idle-cost.sh [-s SECONDS] [-r ROUNDS] [-m "empty starter playing"] [NAME=APP[:SETUP] ...]
#   NAME=APP    a label and the app binary; SETUP is that build's vondrel_idle_setup (the one in
#               build/bench by default). Without any, the app of build/ is measured as "app".
# Needs Xvfb, jackd, jack_lsp and jack_wait.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=20
rounds=1
modes="empty starter playing"
settle=5
while getopts "s:r:m:" option; do
    case $option in
        s) seconds=$OPTARG ;;
        r) rounds=$OPTARG ;;
        m) modes=$OPTARG ;;
        *) sed -n '2,18p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("app=$here/build/Vondrel_artefacts/Release/Standalone/Vondrel")
defaultSetup=$here/build/bench/vondrel_idle_setup
silence=$here/build/bench/vondrel_jack_silence
for tool in Xvfb jackd jack_lsp jack_wait; do
    command -v "$tool" > /dev/null || { echo "needs $tool" >&2; exit 1; }
done
[ -x "$silence" ] || { echo "build the target vondrel_jack_silence first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a command in the background and remembers it for the cleanup.
background() {
    "$@" &
    pids+=($!)
    started=$!
}

stopProcess() {
    kill "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}

# Per-thread CPU time in ns (schedstat) as "tid name ns" lines, and the whole process's
# (threads that ended too) in clock ticks as a "total - ticks" line.
sample() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        local name ns
        name=$(tr ' ' '_' < "$task/comm" 2> /dev/null) || continue
        read -r ns _ < "$task/schedstat" 2> /dev/null || continue
        echo "${task##*/} $name $ns"
    done
    awk '{ sub (/.*\) /, ""); print "total - " $12 + $13 }' /proc/"$pid"/stat
}

# Percentages over the stretch: the message thread (tid = pid), the thread that runs the audio
# callback (the busiest JACK client thread of libjack, or JUCE's), the JUCE timer thread, and
# the whole process.
percentages() {
    local pid=$1 before=$2 after=$3 ticks
    ticks=$(getconf CLK_TCK)
    awk -v pid="$pid" -v secs="$seconds" -v ticks="$ticks" '
        FNR == NR { start[$1] = $3; next }
        $1 == "total" { total = ($3 - start["total"]) / ticks / secs * 100; next }
        ($1 in start) {
            p = ($3 - start[$1]) / 1e9 / secs * 100
            if ($1 == pid) message = p
            else if ($2 ~ /Timer/) timer += p
            else if (p > audio) { audio = p; audioName = $2 }
            threads = threads sprintf (" %s=%.2f", $2, p)
        }
        END { printf "total %5.2f  message %5.2f  audio %5.2f  timer %5.2f  |%s\n", total, message, audio, timer, threads }
    ' "$before" "$after"
}

# One JACK server of our own, waited for; prints its name.
startServer() {
    local name=vondrel-idle-$$-$1
    JACK_DEFAULT_SERVER=$name background jackd --no-realtime -d dummy -r 48000 -p 128 > "$work/jackd-$1.log" 2>&1
    serverPid=$started
    JACK_DEFAULT_SERVER=$name timeout 20 jack_wait -w > /dev/null 2>&1 || true
    serverName=$name
}

startDisplay() {
    background Xvfb -displayfd 9 -screen 0 1920x1200x24 -nolisten tcp 9> "$work/display" > /dev/null 2>&1
    displayPid=$started
    for _ in $(seq 1 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    display=:$(head -n 1 "$work/display")
}

# The app of one build on one patch: prints its figures.
measureApp() {
    local app=$1 setup=$2 mode=$3 run=$4 home
    home=$(mktemp -d "$work/home.XXXX")
    if [ "$mode" = playing ]; then
        HOME=$home "$setup" state "$mode" 1913 1167
    else
        HOME=$home "$setup" state "$mode"
    fi

    startServer "$run"
    startDisplay
    HOME=$home DISPLAY=$display JACK_DEFAULT_SERVER=$serverName background "$app" > "$work/app-$run.log" 2>&1
    local appPid=$started
    for _ in $(seq 1 300); do
        JACK_DEFAULT_SERVER=$serverName jack_lsp 2> /dev/null | grep -q 'Vondrel:out_1' && break
        sleep 0.2
    done
    # The yardstick on the same server at the same time: what a client that does nothing costs.
    JACK_DEFAULT_SERVER=$serverName background "$silence" vondrel-silence
    local clientPid=$started
    sleep "$settle"

    sample "$appPid" > "$work/before"
    sample "$clientPid" > "$work/client-before"
    sleep "$seconds"
    sample "$appPid" > "$work/after"
    sample "$clientPid" > "$work/client-after"
    printf "client %5.2f  " "$(busiestThread "$work/client-before" "$work/client-after")"
    percentages "$appPid" "$work/before" "$work/after"

    stopProcess "$clientPid"
    stopProcess "$appPid"
    stopProcess "$displayPid"
    stopProcess "$serverPid"
}

busiestThread() {
    awk -v secs="$seconds" 'FNR == NR { start[$1] = $3; next }
        $1 != "total" && ($1 in start) { p = ($3 - start[$1]) / 1e9 / secs * 100; if (p > best) best = p }
        END { printf "%.2f\n", best }' "$1" "$2"
}

echo "idle cost over $seconds s, $(nproc) cores; load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "percent of one core: the offline render, the trivial client beside the app, then the app's threads"
run=0
for round in $(seq 1 "$rounds"); do
    for mode in $modes; do
        for build in "${builds[@]}"; do
            name=${build%%=*}
            rest=${build#*=}
            app=${rest%%:*}
            setup=$defaultSetup
            [ "$rest" != "$app" ] && setup=${rest#*:}
            run=$((run + 1))
            offline=$("$setup" offline "$mode" "$seconds" 128)
            printf "round %d %-8s %-8s offline %5.2f  " "$round" "$mode" "$name" "$offline"
            measureApp "$app" "$setup" "$mode" "$run"
        done
    done
    echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
done
