#!/usr/bin/env python3
"""Time from starting the app to the first painted frame of its window, as a user sees it.

Usage (on an X display; xvfb-run gives one):
    xvfb-run -a -s "-noreset -screen 0 1920x1200x24" python3 bench/first-frame.py [--runs N] APP [APP...]

Several apps (say, a build before a change and one after) are measured in turns, run by run, so
that they share the machine's load.

Each run starts APP with a fresh HOME (so it also installs the factory patches, as a first start
does), finds its window with xwininfo and dumps it with xwd until the dump holds a painted
editor: more distinct colours than an unpainted or merely cleared window has. Prints, for each
run, when the window was first seen mapped and when painted (from the moment the process was
started) and the app's CPU time until it was painted, then the medians. The app writes nothing for
this; everything is seen from outside, as the user sees it.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import xwindow


def distinct_colours(window):
    """Distinct pixel values on a sparse grid of the window (0 if it cannot be read)."""
    image = xwindow.dump(window)
    if image is None:
        return 0
    return len({image.raw(x, y) for y in range(0, image.height, 5) for x in range(0, image.width, 7)})


def cpu_seconds(pid):
    """User and system CPU time of a running process, all its threads."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def first_frame(app, painted_colours=16, limit=20.0):
    home = tempfile.mkdtemp(prefix="vondrel-first-frame-")
    try:
        env = dict(os.environ, HOME=home)
        started = time.monotonic()
        process = subprocess.Popen([app], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            shown = None
            while time.monotonic() - started < limit and process.poll() is None:
                window = xwindow.window_of()
                if window and shown is None:
                    shown = time.monotonic() - started
                if window and distinct_colours(window) >= painted_colours:
                    return shown, time.monotonic() - started, cpu_seconds(process.pid)
                time.sleep(0.005)
            return shown, None, None
        finally:
            process.terminate()
            process.wait()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description="Time from start to the first painted frame of the app's window.")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("apps", nargs="+")
    args = parser.parse_args()

    results = {app: ([], []) for app in args.apps}
    for run in range(args.runs):
        for app in args.apps:
            shown, seconds, used = first_frame(app)
            print("%s, run %d: window shown %s, painted %s%s"
                  % (app, run + 1, "never" if shown is None else "%.3f s" % shown,
                     "never" if seconds is None else "%.3f s" % seconds,
                     "" if used is None else " (app CPU %.2f s)" % used), flush=True)
            if seconds is not None:
                results[app][0].append(seconds)
                results[app][1].append(used)
    for app, (times, cpu) in results.items():
        if times:
            print("%s: first frame median %.3f s (min %.3f, max %.3f, %d runs); app CPU until then median %.2f s"
                  % (app, statistics.median(times), min(times), max(times), len(times), statistics.median(cpu)))


if __name__ == "__main__":
    main()
