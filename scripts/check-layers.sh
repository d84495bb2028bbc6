#!/usr/bin/env bash
# The engine and the modules stand alone: they include nothing of the app layer (app/, ui/,
# the processor's files engine/PluginProcessor.*) and no JUCE module that brings windows,
# devices or plug-in hosting. Exits 1 and names the lines that break this.
set -euo pipefail
cd "$(dirname "$0")/.."
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((app|ui)/|engine/PluginProcessor|juce_(graphics|gui_basics|gui_extra|audio_devices|audio_processors|audio_utils|audio_plugin_client|opengl)/)' \
            engine modules --include='*.h' --include='*.cpp' --include='*.hpp' \
        | grep -vE '^engine/PluginProcessor\.' || true)
if [ -n "$found" ]; then
    echo "engine/ and modules/ must not include the app layer:" >&2
    echo "$found" >&2
    exit 1
fi
