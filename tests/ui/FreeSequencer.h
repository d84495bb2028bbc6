#pragma once
// The starter patch's line without a key held: its sequencer's RUN input unpatched, so that it
// runs on its own clock as soon as audio runs. Patched, MIDI IN 2's gate runs the sequence only
// while a key is held, and neither the UI tests nor the app on a bench machine get MIDI (JUCE's
// JACK device carries none, and there is no ALSA sequencer). The UI tests and the idle-cost
// benchmark play it.

#include "engine/Rack.h"

namespace vond::test
{
inline void unpatchSequencerRun (Rack& rack)
{
    for (size_t i = 0; i < rack.cables.size(); ++i)
    {
        const auto* target = rack.findPlacement (rack.cables[i].toModule);
        if (target != nullptr && target->module->spec.type == "seq16"
            && rack.cables[i].toPort == indexOfId (target->module->spec.inputs, "run"))
            rack.removeCable (i--);
    }
}
} // namespace vond::test
