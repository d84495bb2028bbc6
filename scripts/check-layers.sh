#!/usr/bin/env bash
# The engine and the modules stand alone: they include nothing of the app layer (app/, ui/,
# the processor) and no JUCE module that brings windows, devices or plug-in hosting. Every file
# under engine/ and modules/ is held to this, but for the processor's two files, which are built
# in the app layer's library: its header (a juce::AudioProcessor) may include JUCE's hosting
# module and nothing of app/ or ui/; its source may include app/ besides, for what a plug-in
# processor must reach there: the editor it creates, the update checker it shares with every
# editor, and the patch folder that names a loaded file's category. Exits 1 and names the lines
# that break this.
set -euo pipefail
cd "$(dirname "$0")/.."
include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
windows='juce_(graphics|gui_basics|gui_extra|audio_devices|audio_utils|audio_plugin_client|opengl)/'
found=""
while IFS= read -r -d '' file; do
    case $file in
        engine/PluginProcessor.h)   banned="((app|ui)/|$windows)" ;;
        engine/PluginProcessor.cpp) banned="(ui/|$windows)" ;;
        *)                          banned="((app|ui)/|engine/PluginProcessor|juce_audio_processors/|$windows)" ;;
    esac
    lines=$(grep -nE "$include$banned" "$file" || true)
    [ -z "$lines" ] || found+=$(sed "s|^|$file:|" <<< "$lines")$'\n'
done < <(find engine modules -type f -print0)
if [ -n "$found" ]; then
    echo "engine/ and modules/ must not include the app layer:" >&2
    printf '%s' "$found" >&2
    exit 1
fi
