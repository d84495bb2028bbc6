#!/usr/bin/env bash
# Installs what Vondrel needs, builds the standalone app and starts it.
# Without a display it starts under a virtual X server (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVONDREL_TESTS=OFF -DVONDREL_BENCH=OFF
cmake --build build --target Vondrel_Standalone -j"$(nproc)"
app=build/Vondrel_artefacts/Release/Standalone/Vondrel
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
fi
exec "$app" "$@"
