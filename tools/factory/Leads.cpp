// Leads: one voice for lines that glide (poly brass excepted), bright enough to cut through,
// attacks quick enough to play fast.

#include "tools/factory/Designs.h"

namespace vond::factory
{
// Returns the leads designs from a function-local static built on the first call. Most of them use
// voices::legato with a glide setting. Chiptune and Square Lead are mono, and Poly Brass uses
// voices::eight. Sync Lead and Sync Scream share syncVoice's layout: VCO 4 is reset by VCO 2's
// square and pushed through its fm input by ADSR 3, and the same ADSR feeds the filter's cv. The
// two designs differ in the slave's tune and fm depth, the filter type and the envelope times.
const std::vector<Design>& leadsDesigns()
{
    using namespace ModuleType;
    // Breathy Flute, Chiptune and Whistle write out their cables because an extra source shifts
    // the module numbers. In Breathy Flute the noise is module 2, so the VCO is module 4. Its
    // triangle and the band-passed pink noise meet in mixer 6, and the LFO's sine reaches the
    // VCO's fm input. Whistle instead sends red noise into the VCO's fm, and the filter's lp
    // output goes to VCA 6. No filter in these three designs receives an envelope.
    static const std::vector<Design> designs {
        { "Acid Screamer", "Leads",
          { { midiIn, { { "voices", voices::legato }, { "glide", 70 } } },
            { vco, { { "drift", 0.1f } } },
            { vcf, { { "type", 1 }, { "cutoff", 500 }, { "res", 0.88f }, { "drive", 0.75f }, { "cv", 0.35f }, { "keytrack", 0.7f } } },
            { adsr, { { "attack", 1 }, { "decay", 300 }, { "sustain", 0.3f }, { "release", 150 } } },
            { adsr, { { "attack", 1 }, { "decay", 1 }, { "sustain", 1 }, { "release", 120 } } },
            { vca, {} },
            { output, { { "level", -2 } } } },
          twoEnvelopeVoice ("saw") },

        // A triangle with a slow vibrato, and pink noise band-passed at the note for the breath.
        { "Breathy Flute", "Leads",
          { { midiIn, { { "voices", voices::legato }, { "glide", 50 } } },
            { noise, {} },
            { vcf, { { "type", 2 }, { "cutoff", 1050 }, { "res", 0.45f }, { "slope", 0 }, { "keytrack", 1 } } },
            { vco, { { "octave", 1 }, { "fm", 0.003f } } },
            { lfo, { { "rate", 5.2f } } },
            { mixer, { { "level1", 1 }, { "level2", 0.35f } } },
            { adsr, { { "attack", 80 }, { "decay", 300 }, { "sustain", 0.85f }, { "release", 180 } } },
            { vca, {} },
            { output, { { "level", -6 } } } },
          { { 1, "voct", 4, "voct" }, { 1, "voct", 3, "key" }, { 1, "gate", 7, "gate" }, { 2, "pink", 3, "in" },
            { 5, "sin", 4, "fm" }, { 4, "tri", 6, "in1" }, { 3, "bp", 6, "in2" }, { 6, "out", 8, "in" },
            { 7, "env", 8, "cv" }, { 8, "out", 9, "left" } } },

        // A 25 % pulse that jumps up an octave every sixteenth, with a short ping-pong echo.
        { "Chiptune", "Leads",
          { { midiIn, { { "voices", voices::mono } } },
            { vco, { { "pw", 0.25f }, { "fm", 0.1f } } },
            { adsr, { { "attack", 1 }, { "decay", 1 }, { "sustain", 1 }, { "release", 60 } } },
            { vca, {} },
            { lfo, { { "sync", 7 }, { "range", 1 } } },
            { delay, { { "time", 4 }, { "feedback", 0.3f }, { "mix", 0.25f }, { "tone", 6000 } } },
            { output, { { "level", -11 } } } },
          { { 1, "voct", 2, "voct" }, { 1, "gate", 3, "gate" }, { 2, "sqr", 4, "in" }, { 3, "env", 4, "cv" },
            { 5, "sqr", 2, "fm" }, { 4, "out", 6, "left" }, { 6, "left", 7, "left" }, { 6, "right", 7, "right" } } },

        // A modulator at 3.5 times the pitch: inharmonic partials that ring and fade to a sine.
        { "FM Bell Lead", "Leads",
          { { midiIn, { { "voices", voices::legato }, { "glide", 40 } } },
            { vco, { { "octave", 1 }, { "tune", 9.69f } } },
            { adsr, { { "attack", 1 }, { "decay", 900 }, { "sustain", 0.25f }, { "release", 400 } } },
            { vca, { { "level", 0.6f } } },
            { vco, { { "fm", 0.1f } } },
            { adsr, { { "attack", 2 }, { "decay", 1500 }, { "sustain", 0.6f }, { "release", 500 } } },
            { vca, {} },
            { output, { { "level", -6 } } } },
          fmVoice ("sin") },

        // The filter opens more slowly than the amplifier: the swell of a brass section.
        { "Poly Brass", "Leads",
          { { midiIn, { { "voices", voices::eight } } },
            { vco, { { "unison", 0.3f }, { "drift", 0.25f } } },
            { vcf, { { "cutoff", 450 }, { "res", 0.15f }, { "cv", 0.32f }, { "keytrack", 0.7f } } },
            { adsr, { { "attack", 90 }, { "decay", 600 }, { "sustain", 0.55f }, { "release", 300 } } },
            { adsr, { { "attack", 25 }, { "decay", 300 }, { "sustain", 0.85f }, { "release", 280 } } },
            { vca, {} },
            { output, { { "level", -16 } } } },
          twoEnvelopeVoice ("saw") },

        { "Saw Solo", "Leads",
          { { midiIn, { { "voices", voices::legato }, { "glide", 60 } } },
            { vco, { { "unison", 0.15f }, { "drift", 0.3f } } },
            { vcf, { { "cutoff", 1400 }, { "res", 0.3f }, { "cv", 0.18f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 5 }, { "decay", 800 }, { "sustain", 0.5f }, { "release", 250 } } },
            { adsr, { { "attack", 4 }, { "decay", 1 }, { "sustain", 0.9f }, { "release", 250 } } },
            { vca, {} },
            { output, { { "level", -10 } } } },
          twoEnvelopeVoice ("saw") },

        { "Square Lead", "Leads",
          { { midiIn, { { "voices", voices::mono }, { "glide", 30 } } },
            { vco, {} },
            { vcf, { { "cutoff", 2200 }, { "res", 0.2f }, { "slope", 0 }, { "cv", 0.1f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 3 }, { "decay", 400 }, { "sustain", 0.8f }, { "release", 200 } } },
            { vca, {} },
            { output, { { "level", -11 } } } },
          oneEnvelopeVoice ("sqr") },

        // The master sets the pitch; the envelope pushes the synced slave up an octave and back.
        { "Sync Lead", "Leads",
          { { midiIn, { { "voices", voices::legato }, { "glide", 45 } } },
            { vco, {} },
            { adsr, { { "attack", 1 }, { "decay", 700 }, { "sustain", 0.2f }, { "release", 250 } } },
            { vco, { { "tune", 7 }, { "fm", 0.1f } } },
            { vcf, { { "cutoff", 3000 }, { "res", 0.15f }, { "cv", 0.05f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 3 }, { "decay", 600 }, { "sustain", 0.8f }, { "release", 250 } } },
            { vca, {} },
            { output, { { "level", -7 } } } },
          syncVoice ("saw") },

        { "Sync Scream", "Leads",
          { { midiIn, { { "voices", voices::legato }, { "glide", 60 } } },
            { vco, {} },
            { adsr, { { "attack", 40 }, { "decay", 1200 }, { "sustain", 0.45f }, { "release", 300 } } },
            { vco, { { "tune", 12 }, { "fm", 0.22f } } },
            { vcf, { { "type", 1 }, { "cutoff", 1800 }, { "res", 0.65f }, { "drive", 0.6f }, { "cv", 0.08f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 3 }, { "decay", 500 }, { "sustain", 0.85f }, { "release", 250 } } },
            { vca, {} },
            { output, { { "level", -3 } } } },
          syncVoice ("saw") },

        // Red noise wobbles the pitch by a few cents, as breath does.
        { "Whistle", "Leads",
          { { midiIn, { { "voices", voices::legato }, { "glide", 90 } } },
            { noise, {} },
            { vco, { { "octave", 1 }, { "fm", 0.0025f } } },
            { vcf, { { "type", 2 }, { "cutoff", 1100 }, { "res", 0.05f }, { "slope", 0 }, { "keytrack", 1 } } },
            { adsr, { { "attack", 45 }, { "decay", 200 }, { "sustain", 0.85f }, { "release", 160 } } },
            { vca, {} },
            { output, { { "level", -5 } } } },
          { { 1, "voct", 3, "voct" }, { 1, "voct", 4, "key" }, { 1, "gate", 5, "gate" }, { 2, "red", 3, "fm" },
            { 3, "tri", 4, "in" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 6, "out", 7, "left" } } },
    };
    // Chiptune is the only leads design that patches both OUTPUT inputs: the VCA feeds the delay's
    // left input, and the delay's left and right outputs go to OUTPUT left and right. colourFor
    // gives the cable into right colour 7, since its output is neither voct nor gate, the delay is
    // not an ADSR, LFO or MIDI IN, and the input is right. The delay-to-left and VCA-to-delay
    // cables get colour 0, and the LFO square into the VCO's fm gets 5. Chiptune's 7 modules and 8
    // cables fit checkShape's limits, as do Breathy Flute's 9 and 10.
    return designs;
}
} // namespace vond::factory
