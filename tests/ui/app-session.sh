#!/usr/bin/env bash
# Runs the app on the X display it is given (xvfb-run provides one) as a user starts it, waits for
# its window, keeps an X screenshot of the window (window.xwd) with its geometry (window.txt), and
# ends the app when the file OUT_DIR/stop appears or after SECONDS: asked to quit (SIGTERM), or
# killed when it has not quit 10 s later. The app may also quit on its own. Writes the app's
# process id (app.pid) and X display (display.txt: DISPLAY, then XAUTHORITY) while it runs, and
# its exit status (app.status) when it has gone. Exits 0 when the window opened. Meanwhile, each
# time OUT_DIR/redump appears it dumps the window again (the first dump may come before the first
# paint on a loaded machine) and answers with OUT_DIR/dumped. With WM "openbox", that window
# manager runs on the display from before the app starts until the session ends.
#
# Usage: app-session.sh APP OUT_DIR SECONDS [WM]
set -u
app=$1
out=$2
limit=$3
manager=${4:-}

wmPid=
if [ "$manager" = openbox ]; then
    openbox --sm-disable > "$out/openbox.log" 2>&1 &
    wmPid=$!
    # Running once it has announced itself on the root window.
    for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
        sleep 0.1
    done
fi

# Job control: a command started in the background keeps SIGINT as it is, as from a terminal
# (without it the shell starts it with SIGINT ignored).
set -m
"$app" > "$out/app.log" 2>&1 &
pid=$!
echo "$pid" > "$out/app.pid"
printf '%s\n%s\n' "${DISPLAY:-}" "${XAUTHORITY:-}" > "$out/display.txt"

# The app's window once it is mapped: JUCE creates its windows unmapped (at 128 x 128) before it
# sizes and shows them, and a window that is not viewable cannot be dumped.
viewableWindow() {
    local id
    for id in $(xwininfo -root -tree 2> /dev/null | awk '/"Vondrel": \("Vondrel"/ { print $1 }'); do
        if xwininfo -id "$id" 2> /dev/null | grep -q 'Map State: IsViewable'; then
            echo "$id"
            return
        fi
    done
}

window=
for _ in $(seq 1 150); do
    window=$(viewableWindow)
    [ -n "$window" ] && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.2
done

# A dump taken while the window manager still places the window fails (BadMatch): try again.
dump() {
    for _ in $(seq 1 20); do
        xwd -silent -id "$window" -out "$out/window.xwd.part" 2> /dev/null && [ -s "$out/window.xwd.part" ] \
            && mv "$out/window.xwd.part" "$out/window.xwd" && return
        sleep 0.5
    done
}

if [ -n "$window" ]; then
    sleep 1   # the first paint
    dump
    xwininfo -id "$window" > "$out/window.txt"
    touch "$out/shown"
fi

deadline=$((SECONDS + limit))
while [ ! -e "$out/stop" ] && [ "$SECONDS" -lt "$deadline" ] && kill -0 "$pid" 2> /dev/null; do
    if [ -n "$window" ] && [ -e "$out/redump" ]; then
        rm -f "$out/redump"
        dump
        touch "$out/dumped"
    fi
    sleep 0.2
done
kill "$pid" 2> /dev/null
for _ in $(seq 1 50); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.2
done
kill -KILL "$pid" 2> /dev/null
wait "$pid" 2> /dev/null
echo $? > "$out/app.status"
if [ -n "$wmPid" ]; then
    kill "$wmPid" 2> /dev/null
    wait "$wmPid" 2> /dev/null
fi
[ -n "$window" ]
