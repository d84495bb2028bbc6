// Keys: eight voices, struck sounds whose envelopes decay while the key is held (the organ
// excepted), and short releases so that chords can be played tightly.

#include "tools/factory/Designs.h"

namespace vond::factory
{
// Returns the keys designs from a function-local static built on the first call, whose elements
// stay valid for pointers held by the generator. Every design here uses voices::eight, the choice
// index 7 that plays eight voices. Electric Piano and Mallets share fmVoice's eight-module layout
// and differ in the carrier wave: a sine for the piano, a triangle for the mallets, whose
// modulator VCO sits two octaves up.
const std::vector<Design>& keysDesigns()
{
    using namespace ModuleType;
    // Drawbar Organ is the only keys design whose cables are written by hand. The four VCOs
    // (modules 2 to 5) feed the mixer's in1 to in4, and the mixer feeds VCA 8. ADSR 7 gates only
    // that VCA, so there is no filter and no key-tracking cable. With 9 modules and 12 cables it
    // stays within checkShape's 6 to 13 and 8 to 21. Its sustain of 1 holds the level while a key
    // is down; every other keys envelope sustains at 0.2 or less.
    static const std::vector<Design> designs {
        // A narrow pulse through a resonant low-pass that snaps shut: the nasal pluck of a clavinet.
        { "Clav", "Keys",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "pw", 0.18f } } },
            { vcf, { { "type", 2 }, { "cutoff", 900 }, { "res", 0.35f }, { "slope", 0 }, { "cv", 0.25f }, { "keytrack", 0.8f } } },
            { adsr, { { "attack", 1 }, { "decay", 200 }, { "sustain", 0.2f }, { "release", 60 } } },
            { adsr, { { "attack", 1 }, { "decay", 1500 }, { "sustain", 0 }, { "release", 70 } } },
            { vca, {} },
            { output, { { "level", -21 } } } },
          twoEnvelopeVoice ("sqr") },

        // Sine drawbars at 16', 8', 4' and 2 2/3' mixed like a tonewheel organ, keyed on and off.
        { "Drawbar Organ", "Keys",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "octave", -1 } } },
            { vco, {} },
            { vco, { { "octave", 1 } } },
            { vco, { { "octave", 1 }, { "tune", 7.02f } } },
            { mixer, { { "level1", 0.7f }, { "level2", 1 }, { "level3", 0.6f }, { "level4", 0.35f }, { "master", 0.5f } } },
            { adsr, { { "attack", 2 }, { "decay", 1 }, { "sustain", 1 }, { "release", 40 } } },
            { vca, {} },
            { output, { { "level", -18 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "voct" }, { 1, "voct", 4, "voct" }, { 1, "voct", 5, "voct" },
            { 1, "gate", 7, "gate" }, { 2, "sin", 6, "in1" }, { 3, "sin", 6, "in2" }, { 4, "sin", 6, "in3" },
            { 5, "sin", 6, "in4" }, { 6, "out", 8, "in" }, { 7, "env", 8, "cv" }, { 8, "out", 9, "left" } } },

        // Two-operator FM: the modulator's depth falls fast, leaving the sine of the tine.
        { "Electric Piano", "Keys",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, {} },
            { adsr, { { "attack", 1 }, { "decay", 350 }, { "sustain", 0.08f }, { "release", 200 } } },
            { vca, { { "level", 0.5f } } },
            { vco, { { "fm", 0.12f } } },
            { adsr, { { "attack", 1 }, { "decay", 2200 }, { "sustain", 0.15f }, { "release", 450 } } },
            { vca, {} },
            { output, { { "level", -19 } } } },
          fmVoice ("sin") },

        { "Harpsichord", "Keys",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "pw", 0.12f } } },
            { vcf, { { "cutoff", 2500 }, { "res", 0.1f }, { "slope", 0 }, { "cv", 0.15f }, { "keytrack", 1 } } },
            { adsr, { { "attack", 1 }, { "decay", 1200 }, { "sustain", 0 }, { "release", 350 } } },
            { vca, {} },
            { output, { { "level", -19 } } } },
          oneEnvelopeVoice ("sqr") },

        { "House Stab", "Keys",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "unison", 0.35f }, { "drift", 0.1f } } },
            { vcf, { { "cutoff", 700 }, { "res", 0.35f }, { "cv", 0.3f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 1 }, { "decay", 240 }, { "sustain", 0.1f }, { "release", 120 } } },
            { adsr, { { "attack", 1 }, { "decay", 320 }, { "sustain", 0 }, { "release", 140 } } },
            { vca, {} },
            { output, { { "level", -15 } } } },
          twoEnvelopeVoice ("saw") },

        // A modulator two octaves up for the mallet's knock, then a triangle that rings out.
        { "Mallets", "Keys",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "octave", 2 } } },
            { adsr, { { "attack", 1 }, { "decay", 60 }, { "sustain", 0 }, { "release", 60 } } },
            { vca, { { "level", 0.7f } } },
            { vco, { { "fm", 0.1f } } },
            { adsr, { { "attack", 1 }, { "decay", 700 }, { "sustain", 0 }, { "release", 500 } } },
            { vca, {} },
            { output, { { "level", -16 } } } },
          fmVoice ("tri") },

        { "Poly Pluck", "Keys",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "drift", 0.15f } } },
            { vcf, { { "cutoff", 380 }, { "res", 0.3f }, { "cv", 0.45f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 260 }, { "sustain", 0 }, { "release", 200 } } },
            { adsr, { { "attack", 1 }, { "decay", 600 }, { "sustain", 0 }, { "release", 400 } } },
            { vca, {} },
            { output, { { "level", -16 } } } },
          twoEnvelopeVoice ("saw") },
    };
    // Harpsichord is the only keys design on oneEnvelopeVoice, so its single ADSR, module 4,
    // drives both the filter's cv and the VCA. Clav, House Stab and Poly Pluck use
    // twoEnvelopeVoice, which gives the filter ADSR 4 and the amplifier ADSR 5. In those designs
    // the two decays can differ, for example 200 against 1500 in Clav.
    return designs;
}
} // namespace vond::factory
