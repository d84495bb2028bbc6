// Pads: slow attacks and long releases, detuned sources, filters that move over seconds.

#include "tools/factory/Designs.h"

namespace vond::factory
{
const std::vector<Design>& padsDesigns()
{
    using namespace ModuleType;
    static const std::vector<Design> designs {
        // The filter envelope takes seconds to open and settles half-way.
        { "Analog Sweep", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "unison", 0.45f }, { "drift", 0.3f } } },
            { vcf, { { "cutoff", 180 }, { "res", 0.45f }, { "cv", 0.4f }, { "keytrack", 0.3f } } },
            { adsr, { { "attack", 2500 }, { "decay", 3000 }, { "sustain", 0.4f }, { "release", 2000 } } },
            { adsr, { { "attack", 600 }, { "decay", 1 }, { "sustain", 1 }, { "release", 1800 } } },
            { vca, {} },
            { output, { { "level", -20 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "key" }, { 1, "gate", 4, "gate" }, { 1, "gate", 5, "gate" },
            { 2, "saw", 3, "in" }, { 4, "env", 3, "cv" }, { 3, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 6, "out", 7, "left" } } },

        // Red noise moves the cutoff of a detuned, drifting saw an octave below the keys.
        { "Dark Drone", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { noise, {} },
            { vco, { { "octave", -1 }, { "unison", 0.9f }, { "drift", 0.6f } } },
            { vcf, { { "cutoff", 220 }, { "res", 0.5f }, { "drive", 0.3f }, { "cv", 0.05f }, { "keytrack", 0.2f } } },
            { adsr, { { "attack", 1500 }, { "decay", 1 }, { "sustain", 1 }, { "release", 4000 } } },
            { vca, {} },
            { output, { { "level", -21 } } } },
          { { 1, "voct", 3, "voct" }, { 1, "voct", 4, "key" }, { 1, "gate", 5, "gate" }, { 2, "red", 4, "cv" },
            { 3, "saw", 4, "in" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 6, "out", 7, "left" } } },

        // A sine an octave up modulates a sine: glassy partials that fade in with the pad.
        { "Glass Pad", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "octave", 1 }, { "drift", 0.2f } } },
            { adsr, { { "attack", 1200 }, { "decay", 2500 }, { "sustain", 0.4f }, { "release", 1500 } } },
            { vca, { { "level", 0.4f } } },
            { vco, { { "fm", 0.1f }, { "drift", 0.2f } } },
            { adsr, { { "attack", 900 }, { "decay", 1 }, { "sustain", 1 }, { "release", 1600 } } },
            { vca, {} },
            { output, { { "level", -19 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 5, "voct" }, { 1, "gate", 3, "gate" }, { 1, "gate", 6, "gate" },
            { 2, "sin", 4, "in" }, { 3, "env", 4, "cv" }, { 4, "out", 5, "fm" }, { 5, "sin", 7, "in" },
            { 6, "env", 7, "cv" }, { 7, "out", 8, "left" } } },

        { "Warm Strings", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "unison", 0.55f }, { "drift", 0.3f } } },
            { vcf, { { "cutoff", 1300 }, { "res", 0.05f }, { "slope", 0 }, { "cv", 0.08f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 450 }, { "decay", 1 }, { "sustain", 1 }, { "release", 1200 } } },
            { vca, {} },
            { output, { { "level", -19 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "key" }, { 1, "gate", 4, "gate" }, { 2, "saw", 3, "in" },
            { 3, "lp", 5, "in" }, { 4, "env", 5, "cv" }, { 4, "env", 3, "cv" }, { 5, "out", 6, "left" } } },
    };
    return designs;
}
} // namespace vond::factory
