// Bass patches: one voice (legato where a line should slide), played an octave below the keys,
// low-passed so that they sit under everything else and stay the same in mono.

#include "tools/factory/Designs.h"

namespace vond::factory
{
// Returns the bass designs from a function-local static that is built on the first call and lives
// as long as the program, so the Design pointers that allDesigns collects stay valid while run
// walks them. Each design is written as Bass/<name>.vondpatch. Two bass designs with the same name
// would therefore share one file: in write mode the later design overwrites the earlier, and check
// would then report that the earlier one differs from its design.
const std::vector<Design>& bassDesigns()
{
    using namespace ModuleType;
    // Modules are numbered from 1 in list order, and the cable helpers name them by number, so
    // each list must match its helper's layout exactly. twoEnvelopeVoice expects MIDI IN, VCO,
    // VCF, ADSR, ADSR, VCA, OUTPUT; oneEnvelopeVoice drops the second ADSR. Inserting a module
    // shifts every later number: in Wobble the LFO sits third, so the filter is module 4 and the
    // cables are written out by hand. Squelch Pulse is the two-envelope chain plus one cable, from
    // the inverted output of ADSR 4 into the VCO's pwm. A setting whose id the module lacks stops
    // that design's build.
    static const std::vector<Design> designs {
        { "Acid Line", "Bass",
          { { midiIn, { { "voices", voices::legato }, { "glide", 55 } } },
            { vco, { { "octave", -1 }, { "drift", 0.1f } } },
            { vcf, { { "type", 1 }, { "cutoff", 420 }, { "res", 0.78f }, { "drive", 0.45f }, { "cv", 0.5f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 260 }, { "sustain", 0.05f }, { "release", 120 } } },
            { adsr, { { "attack", 1 }, { "decay", 500 }, { "sustain", 0.55f }, { "release", 90 } } },
            { vca, {} },
            { output, { { "level", 1 } } } },
          twoEnvelopeVoice ("saw") },

        { "Dub Bass", "Bass",
          { { midiIn, { { "voices", voices::mono } } },
            { vco, { { "octave", -1 } } },
            { vcf, { { "cutoff", 150 }, { "res", 0.25f }, { "cv", 0.18f }, { "keytrack", 0.7f } } },
            { adsr, { { "attack", 4 }, { "decay", 900 }, { "sustain", 0.7f }, { "release", 260 } } },
            { vca, {} },
            { output, { { "level", -10 } } } },
          oneEnvelopeVoice ("sqr") },

        // A sine modulator at the carrier's pitch, its depth falling with a short envelope.
        { "FM Bass", "Bass",
          { { midiIn, { { "voices", voices::mono } } },
            { vco, { { "octave", -1 } } },
            { adsr, { { "attack", 1 }, { "decay", 180 }, { "sustain", 0.15f }, { "release", 100 } } },
            { vca, { { "level", 0.8f } } },
            { vco, { { "octave", -1 }, { "fm", 0.15f } } },
            { adsr, { { "attack", 1 }, { "decay", 600 }, { "sustain", 0.6f }, { "release", 120 } } },
            { vca, {} },
            { output, { { "level", -6 } } } },
          fmVoice ("sin") },

        { "Pluck Bass", "Bass",
          { { midiIn, { { "voices", voices::mono } } },
            { vco, { { "octave", -1 } } },
            { vcf, { { "cutoff", 140 }, { "res", 0.35f }, { "cv", 0.5f }, { "keytrack", 0.8f } } },
            { adsr, { { "attack", 1 }, { "decay", 160 }, { "sustain", 0 }, { "release", 120 } } },
            { adsr, { { "attack", 1 }, { "decay", 420 }, { "sustain", 0 }, { "release", 160 } } },
            { vca, {} },
            { output, { { "level", -8 } } } },
          twoEnvelopeVoice ("saw") },

        // Six detuned saw copies beating against each other, closed down to the low mids.
        { "Reese", "Bass",
          { { midiIn, { { "voices", voices::legato }, { "glide", 40 } } },
            { vco, { { "octave", -1 }, { "unison", 0.8f }, { "drift", 0.3f } } },
            { vcf, { { "cutoff", 320 }, { "res", 0.2f }, { "drive", 0.15f }, { "cv", 0.08f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 8 }, { "decay", 1 }, { "sustain", 1 }, { "release", 180 } } },
            { vca, {} },
            { output, { { "level", -10 } } } },
          oneEnvelopeVoice ("saw") },

        { "Rubber Ladder", "Bass",
          { { midiIn, { { "voices", voices::mono }, { "glide", 30 } } },
            { vco, { { "octave", -1 } } },
            { vcf, { { "cutoff", 110 }, { "res", 0.6f }, { "cv", 0.38f }, { "keytrack", 0.8f } } },
            { adsr, { { "attack", 2 }, { "decay", 320 }, { "sustain", 0.35f }, { "release", 140 } } },
            { vca, {} },
            { output, { { "level", -10 } } } },
          oneEnvelopeVoice ("saw") },

        // The filter envelope also narrows the pulse: each note starts thin and squelchy.
        { "Squelch Pulse", "Bass",
          { { midiIn, { { "voices", voices::legato }, { "glide", 35 } } },
            { vco, { { "octave", -1 }, { "pw", 0.45f }, { "pwm", 0.3f } } },
            { vcf, { { "type", 1 }, { "cutoff", 200 }, { "res", 0.85f }, { "drive", 0.5f }, { "cv", 0.48f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 1 }, { "decay", 140 }, { "sustain", 0 }, { "release", 80 } } },
            { adsr, { { "attack", 1 }, { "decay", 350 }, { "sustain", 0.5f }, { "release", 80 } } },
            { vca, {} },
            { output, { { "level", -1 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "key" }, { 1, "gate", 4, "gate" }, { 1, "gate", 5, "gate" },
            { 2, "sqr", 3, "in" }, { 4, "env", 3, "cv" }, { 4, "inv", 2, "pwm" }, { 3, "lp", 6, "in" },
            { 5, "env", 6, "cv" }, { 6, "out", 7, "left" } } },

        // A triangle low-passed just above its fundamental: a sine with a little warmth.
        { "Sub Sine", "Bass",
          { { midiIn, { { "voices", voices::mono } } },
            { vco, { { "octave", -1 } } },
            { vcf, { { "cutoff", 170 }, { "res", 0 }, { "cv", 0.04f }, { "keytrack", 1 } } },
            { adsr, { { "attack", 3 }, { "decay", 1 }, { "sustain", 1 }, { "release", 140 } } },
            { vca, {} },
            { output, { { "level", 0 } } } },
          oneEnvelopeVoice ("tri") },

        // The slave saw, hard-synced to the master, sweeps down its overtones with an envelope.
        { "Sync Growl", "Bass",
          { { midiIn, { { "voices", voices::legato }, { "glide", 30 } } },
            { vco, { { "octave", -1 } } },
            { adsr, { { "attack", 1 }, { "decay", 450 }, { "sustain", 0.25f }, { "release", 200 } } },
            { vco, { { "octave", -1 }, { "tune", 5 }, { "fm", 0.18f } } },
            { vcf, { { "cutoff", 500 }, { "res", 0.3f }, { "drive", 0.4f }, { "cv", 0.2f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 2 }, { "decay", 400 }, { "sustain", 0.75f }, { "release", 150 } } },
            { vca, {} },
            { output, { { "level", -10 } } } },
          syncVoice ("saw") },

        { "Velvet Bass", "Bass",
          { { midiIn, { { "voices", voices::mono }, { "glide", 15 } } },
            { vco, { { "octave", -1 }, { "drift", 0.15f } } },
            { vcf, { { "type", 2 }, { "cutoff", 260 }, { "res", 0.15f }, { "slope", 0 }, { "cv", 0.12f }, { "keytrack", 0.7f } } },
            { adsr, { { "attack", 10 }, { "decay", 700 }, { "sustain", 0.65f }, { "release", 300 } } },
            { vca, {} },
            { output, { { "level", -5 } } } },
          oneEnvelopeVoice ("saw") },

        // A tempo-synced LFO sweeps the filter in eighth notes, on the host's beat when it plays.
        { "Wobble", "Bass",
          { { midiIn, { { "voices", voices::legato }, { "glide", 40 } } },
            { vco, { { "octave", -1 }, { "unison", 0.3f }, { "drift", 0.1f } } },
            { lfo, { { "sync", 6 }, { "range", 1 } } },
            { vcf, { { "cutoff", 90 }, { "res", 0.55f }, { "drive", 0.35f }, { "cv", 0.42f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 3 }, { "decay", 1 }, { "sustain", 1 }, { "release", 120 } } },
            { vca, {} },
            { output, { { "level", -12 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 4, "key" }, { 1, "gate", 5, "gate" }, { 2, "saw", 4, "in" },
            { 3, "sin", 4, "cv" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 6, "out", 7, "left" } } },
    };
    // checkShape holds every design to 6 to 13 modules and 8 to 21 cables, with MIDI IN first and
    // OUTPUT last. Dub Bass has the smallest shape, 6 modules and 8 cables. FM Bass and Sync Growl
    // are the largest here, each with 8 modules and with 10 and 12 cables. Every bass design
    // patches only the OUTPUT's left input. colourFor gives pitch cables colour 2, gates 1, ADSR
    // outputs 4 and the Wobble LFO 5. Designs are built and reported in this list order.
    return designs;
}
} // namespace vond::factory
