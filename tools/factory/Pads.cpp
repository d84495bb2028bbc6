// Pads: slow attacks and long releases, detuned sources, filters that move over seconds.

#include "tools/factory/Designs.h"

namespace vond::factory
{
// Supplies the factory patches of the Pads category as one list, built on the first call. Each
// Design gives a name, its category, an ordered list of parts (a module type with the settings it
// starts from) and the connections between them. Those connections are either written out or
// returned by a shared voice helper, which is given the oscillator output to use. A written-out
// connection names a source part, its output, a destination part and its input, with parts counted
// from one in the list's order. Every design here starts with MIDI IN set to eight voices and ends
// with OUTPUT, whose level differs from design to design.
const std::vector<Design>& padsDesigns()
{
    using namespace ModuleType;
    // A function-local static is built on the first call and kept until the program ends; C++
    // guarantees it is initialised once even if two threads call at once. In a written-out
    // connection such as { 4, "lp", 6, "in" } in Dark Drone, part 4 is the VCF and part 6 the VCA,
    // so the filter's lp output feeds the amplifier. Inserting or removing a part shifts the
    // number of every part after it, so each connection that names a later part must be renumbered
    // with it. Stereo Wide, for one, names parts up to 10.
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
          twoEnvelopeVoice ("saw") },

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
          fmVoice ("sin") },

        { "Warm Strings", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "unison", 0.55f }, { "drift", 0.3f } } },
            { vcf, { { "cutoff", 1300 }, { "res", 0.05f }, { "slope", 0 }, { "cv", 0.08f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 450 }, { "decay", 1 }, { "sustain", 1 }, { "release", 1200 } } },
            { vca, {} },
            { output, { { "level", -19 } } } },
          oneEnvelopeVoice ("saw") },

        // A slow triangle LFO opens and closes the filter like breath, under a long room.
        { "Breathing Pad", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "unison", 0.4f }, { "drift", 0.3f } } },
            { vco, { { "octave", -1 }, { "drift", 0.3f } } },
            { mixer, { { "level1", 0.8f }, { "level2", 0.5f } } },
            { lfo, { { "rate", 0.12f } } },
            { vcf, { { "cutoff", 700 }, { "res", 0.3f }, { "cv", 0.15f }, { "keytrack", 0.4f } } },
            { adsr, { { "attack", 1200 }, { "decay", 1 }, { "sustain", 1 }, { "release", 2200 } } },
            { vca, {} },
            { reverb, { { "size", 0.8f }, { "damp", 0.5f }, { "mix", 0.35f } } },
            { output, { { "level", -23 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "voct" }, { 1, "voct", 6, "key" }, { 1, "gate", 7, "gate" },
            { 2, "saw", 4, "in1" }, { 3, "tri", 4, "in2" }, { 4, "out", 6, "in" }, { 5, "tri", 6, "cv" },
            { 6, "lp", 8, "in" }, { 7, "env", 8, "cv" }, { 8, "out", 9, "left" }, { 9, "left", 10, "left" },
            { 9, "right", 10, "right" } } },

        // No oscillator: white noise through a resonant band-pass tuned to the key, in a huge,
        // bright room that rings on for seconds (turn FREEZE on to hold it).
        { "Frozen Air", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { noise, {} },
            { vcf, { { "type", 2 }, { "cutoff", 261.63f }, { "res", 0.9f }, { "slope", 0 }, { "keytrack", 1 } } },
            { adsr, { { "attack", 1500 }, { "decay", 1 }, { "sustain", 1 }, { "release", 2500 } } },
            { vca, {} },
            { reverb, { { "size", 0.95f }, { "damp", 0.2f }, { "mix", 0.55f } } },
            { output, { { "level", -4 } } } },
          { { 1, "voct", 3, "key" }, { 1, "gate", 4, "gate" }, { 2, "white", 3, "in" }, { 3, "bp", 5, "in" },
            { 4, "env", 5, "cv" }, { 5, "out", 6, "left" }, { 6, "left", 7, "left" }, { 6, "right", 7, "right" } } },

        // Two saws a few cents apart, the second's pitch swayed by a slow LFO: the ensemble
        // shimmer of an eighties polysynth pad, with no DC riding on the sweep.
        { "Juno Pad", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { lfo, { { "rate", 0.45f } } },
            { vco, { { "unison", 0.2f }, { "drift", 0.2f } } },
            { vco, { { "fine", 6 }, { "fm", 0.002f }, { "drift", 0.2f } } },
            { mixer, { { "level1", 0.7f }, { "level2", 0.6f } } },
            { vcf, { { "cutoff", 900 }, { "res", 0.2f }, { "cv", 0.1f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 350 }, { "decay", 1500 }, { "sustain", 0.8f }, { "release", 1400 } } },
            { vca, {} },
            { reverb, { { "size", 0.7f }, { "damp", 0.45f }, { "mix", 0.3f } } },
            { output, { { "level", -21 } } } },
          { { 1, "voct", 3, "voct" }, { 1, "voct", 4, "voct" }, { 1, "voct", 6, "key" }, { 1, "gate", 7, "gate" },
            { 2, "tri", 4, "fm" }, { 3, "saw", 5, "in1" }, { 4, "saw", 5, "in2" }, { 5, "out", 6, "in" },
            { 6, "lp", 8, "in" }, { 7, "env", 8, "cv" }, { 7, "env", 6, "cv" }, { 8, "out", 9, "left" },
            { 9, "left", 10, "left" }, { 9, "right", 10, "right" } } },

        // Two pulses whose widths an LFO sweeps against each other, band-passed where a choir's
        // "ah" sits.
        { "PWM Choir", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { lfo, { { "rate", 0.6f } } },
            { vco, { { "pwm", 0.7f }, { "drift", 0.25f } } },
            { vco, { { "fine", 8 }, { "pwm", 0.7f }, { "drift", 0.25f } } },
            { mixer, { { "level1", 0.8f }, { "level2", 0.8f } } },
            { vcf, { { "type", 2 }, { "cutoff", 900 }, { "res", 0.35f }, { "slope", 0 }, { "keytrack", 0.25f } } },
            { adsr, { { "attack", 500 }, { "decay", 1 }, { "sustain", 1 }, { "release", 1300 } } },
            { vca, {} },
            { reverb, { { "size", 0.75f }, { "damp", 0.4f }, { "mix", 0.35f } } },
            { output, { { "level", -16 } } } },
          { { 1, "voct", 3, "voct" }, { 1, "voct", 4, "voct" }, { 1, "gate", 7, "gate" }, { 2, "sin", 3, "pwm" },
            { 2, "tri", 4, "pwm" }, { 3, "sqr", 5, "in1" }, { 4, "sqr", 5, "in2" }, { 5, "out", 6, "in" },
            { 6, "bp", 8, "in" }, { 7, "env", 8, "cv" }, { 8, "out", 9, "left" }, { 9, "left", 10, "left" },
            { 9, "right", 10, "right" } } },

        // An octave-up triangle over a soft saw, echoed in dotted quarters into a bright hall.
        { "Shimmer", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "unison", 0.3f }, { "drift", 0.2f } } },
            { vco, { { "octave", 1 }, { "drift", 0.2f } } },
            { mixer, { { "level1", 0.5f }, { "level2", 0.8f } } },
            { vcf, { { "cutoff", 2400 }, { "res", 0.1f }, { "slope", 0 }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 900 }, { "decay", 1 }, { "sustain", 1 }, { "release", 1200 } } },
            { vca, {} },
            { delay, { { "time", 8 }, { "feedback", 0.35f }, { "mix", 0.3f }, { "tone", 7000 } } },
            { reverb, { { "size", 0.8f }, { "damp", 0.15f }, { "mix", 0.45f } } },
            { output, { { "level", -21 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "voct", 3, "voct" }, { 1, "voct", 5, "key" }, { 1, "gate", 6, "gate" },
            { 2, "saw", 4, "in1" }, { 3, "tri", 4, "in2" }, { 4, "out", 5, "in" }, { 5, "lp", 7, "in" },
            { 6, "env", 7, "cv" }, { 7, "out", 8, "left" }, { 8, "left", 9, "left" }, { 8, "right", 9, "right" },
            { 9, "left", 10, "left" }, { 9, "right", 10, "right" } } },

        // Two voices detuned apart, one on each side, sharing one envelope, into the reverb.
        { "Stereo Wide", "Pads",
          { { midiIn, { { "voices", voices::eight } } },
            { adsr, { { "attack", 700 }, { "decay", 2000 }, { "sustain", 0.7f }, { "release", 1500 } } },
            { vco, { { "fine", -9 }, { "unison", 0.3f }, { "drift", 0.3f } } },
            { vcf, { { "cutoff", 600 }, { "res", 0.2f }, { "cv", 0.12f }, { "keytrack", 0.5f } } },
            { vca, {} },
            { vco, { { "fine", 9 }, { "unison", 0.3f }, { "drift", 0.3f } } },
            { vcf, { { "cutoff", 600 }, { "res", 0.2f }, { "cv", 0.12f }, { "keytrack", 0.5f } } },
            { vca, {} },
            { reverb, { { "size", 0.72f }, { "damp", 0.45f }, { "mix", 0.3f } } },
            { output, { { "level", -21 } } } },
          { { 1, "voct", 3, "voct" }, { 1, "voct", 6, "voct" }, { 1, "voct", 4, "key" }, { 1, "voct", 7, "key" },
            { 1, "gate", 2, "gate" }, { 3, "saw", 4, "in" }, { 6, "saw", 7, "in" }, { 4, "lp", 5, "in" },
            { 7, "lp", 8, "in" }, { 2, "env", 5, "cv" }, { 2, "env", 8, "cv" }, { 2, "env", 4, "cv" },
            { 2, "env", 7, "cv" }, { 5, "out", 9, "left" }, { 8, "out", 9, "right" }, { 9, "left", 10, "left" },
            { 9, "right", 10, "right" } } },
    };
    // Returns the same vector on every call by const reference, so callers read it in place and
    // may keep the reference for the life of the program.
    return designs;
}
} // namespace vond::factory
