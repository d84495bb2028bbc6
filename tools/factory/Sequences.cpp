// Sequences: SEQ 16 right after MIDI IN. Without a host transport (the standalone app) the
// sequencer runs on its own clock at the host tempo; while a host plays it follows the song
// position. The keyboard transposes the line: MIDI IN's pitch feeds TRANSP, and the last key
// played stays in force (middle C plays the line as written).

#include "tools/factory/Designs.h"

#include <array>

namespace vond::factory
{
namespace
{
// SEQ 16's settings followed by its sixteen steps: pitches in semitones and gates ('x' on).
Part sequencer (std::vector<Setting> settings, const std::array<float, 16>& pitches, const char* gates)
{
    // Setting ids for the sixteen pitch slots, zero-padded so that entry s is the id of step s +
    // 1: stepIds[0] is step01 and stepIds[15] is step16. Being static, the table is set up once
    // and shared by every call.
    static const char* const stepIds[] = { "step01", "step02", "step03", "step04", "step05", "step06", "step07", "step08",
                                           "step09", "step10", "step11", "step12", "step13", "step14", "step15", "step16" };
    // The matching ids for the sixteen on/off slots, in the same order, so index s names the gate
    // of the same step as stepIds[s].
    static const char* const gateIds[] = { "gate01", "gate02", "gate03", "gate04", "gate05", "gate06", "gate07", "gate08",
                                           "gate09", "gate10", "gate11", "gate12", "gate13", "gate14", "gate15", "gate16" };
    // Appends two settings per step after whatever the caller passed, so a design's rate, scale,
    // direction, length, swing and gate settings come first and the step settings follow: sixteen
    // steps add thirty-two entries. The loop reads gates[0] to gates[15], so the string must hold
    // at least sixteen characters; each one in this file is a literal of exactly sixteen.
    for (size_t s = 0; s < 16; ++s)
    {
        // Each pitch goes in unchanged as a float count of semitones, negatives included: in Dub
        // Chord Seq the ninth value, -2, becomes step09 = -2.
        settings.push_back ({ stepIds[s], pitches[s] });
        // Only a lowercase 'x' switches a step on; '.' or any other character switches it off. In
        // Acid Run's "x.xxx.xxxx.xxxxx", gates[1] is '.', so gate02 is 0 while gate01 and gate03
        // are 1.
        settings.push_back ({ gateIds[s], gates[s] == 'x' ? 1.0f : 0.0f });
    }
    // The result is an ordinary Part, so it sits in a design's part list like any hand-written
    // module and counts toward the connection numbers the same way.
    return { ModuleType::seq16, settings };
}

// Rates of SEQ 16 ("rate" choices) and directions.
namespace rate
{
// Choice positions in SEQ 16's rate list, given as floats because every setting value is a float.
// Dub Chord Seq uses eighth and Pluck Triplets uses eighthTriplet; every other design here uses
// sixteenth.
constexpr float eighth = 1, eighthTriplet = 2, sixteenth = 3;
}
namespace direction
{
// Choice positions for the direction setting. Only Ping Pong Arp and Random Bleeps set a
// direction; every other design leaves that setting out of its list.
constexpr float pingPong = 2, random = 3;
}
namespace scale
{
// Choice positions for the scale setting. Designs that list no scale, such as Acid Run and Arp
// Sparkle, leave the setting out; either way the step pitches are written as plain semitone
// counts.
constexpr float minor = 2, dorian = 3, majorPentatonic = 6, minorPentatonic = 7;
}
} // namespace

// Builds the Sequences list on its first call and hands back the same one afterwards. Every design
// puts MIDI IN first and SEQ 16 second, and wires MIDI IN's voct into the sequencer's transpose
// input with { 1, "voct", 2, "transpose" }. From there the sequencer's own voct and gate drive the
// voice, not the keyboard's. Only Dub Chord Seq also uses the keyboard's gate, sending it to the
// sequencer's reset input, which is how a new key restarts its progression.
const std::vector<Design>& sequencesDesigns()
{
    using namespace ModuleType;
    // A mono MIDI IN shared by all the designs below; it is copied into each design's part list as
    // part 1. It is a plain local, made on each call, but it is read only by the static
    // initialiser below, which runs once, on the first call.
    const Part keys { midiIn, { { "voices", voices::mono } } };

    // Because sequencer (...) is always part 2, the oscillators, filters and effects are numbered
    // from 3. List order need not follow the signal: in Dub Chord Seq the mixer is part 3, while
    // the four VCOs tuned 0, 3, 7 and 10 are parts 4 to 7 and feed it through in1 to in4. Where a
    // design sets a length below sixteen, as Ping Pong Arp's 8 and Pluck Triplets' 12, the array
    // still holds sixteen pitches. Its trailing zeros are written as steps 9 to 16, or 13 to 16,
    // with their gates on.
    static const std::vector<Design> designs {
        // A sixteenth-note acid line: the filter envelope snaps on every step, echoed in eighths.
        { "Acid Run", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "gate", 0.45f } },
                       { 0, 0, 12, 0, 3, 0, 15, 0, 0, 10, 0, 12, 7, 0, 5, 3 }, "x.xxx.xxxx.xxxxx"),
            { vco, { { "octave", -1 } } },
            { vcf, { { "type", 1 }, { "cutoff", 380 }, { "res", 0.8f }, { "drive", 0.45f }, { "cv", 0.45f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 180 }, { "sustain", 0 }, { "release", 60 } } },
            { adsr, { { "attack", 1 }, { "decay", 300 }, { "sustain", 0.5f }, { "release", 40 } } },
            { vca, {} },
            { delay, { { "time", 4 }, { "feedback", 0.35f }, { "mix", 0.2f }, { "tone", 3500 } } },
            { output, { { "level", 2 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 4, "key" }, { 2, "gate", 5, "gate" },
            { 2, "gate", 6, "gate" }, { 3, "saw", 4, "in" }, { 5, "env", 4, "cv" }, { 4, "lp", 7, "in" },
            { 6, "env", 7, "cv" }, { 7, "out", 8, "left" }, { 8, "left", 9, "left" }, { 8, "right", 9, "right" } } },

        // A two-octave major arpeggio of short pulses, ping-ponged and thrown into a hall.
        { "Arp Sparkle", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "gate", 0.35f } },
                       { 0, 4, 7, 12, 16, 19, 24, 19, 16, 12, 7, 4, 0, 7, 12, 16 }, "xxxxxxxxxxxxxxxx"),
            { vco, { { "pw", 0.3f } } },
            { vcf, { { "cutoff", 1800 }, { "res", 0.2f }, { "slope", 0 }, { "cv", 0.15f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 160 }, { "sustain", 0 }, { "release", 120 } } },
            { vca, {} },
            { delay, { { "time", 5 }, { "feedback", 0.45f }, { "mix", 0.3f }, { "tone", 5000 } } },
            { reverb, { { "size", 0.8f }, { "damp", 0.35f }, { "mix", 0.3f } } },
            { output, { { "level", -13 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 4, "key" }, { 2, "gate", 5, "gate" },
            { 3, "sqr", 4, "in" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 5, "env", 4, "cv" },
            { 6, "out", 7, "left" }, { 7, "left", 8, "left" }, { 7, "right", 8, "right" }, { 8, "left", 9, "left" },
            { 8, "right", 9, "right" } } },

        // The root-octave pulse of seventies electronic music; a very slow LFO sweeps the filter.
        { "Berlin School", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "scale", scale::minor }, { "gate", 0.5f } },
                       { 0, 7, 12, 15, 12, 7, 3, 7, 0, 7, 12, 15, 17, 15, 12, 7 }, "xxxxxxxxxxxxxxxx"),
            { vco, { { "octave", -1 }, { "drift", 0.2f } } },
            { lfo, { { "rate", 0.05f } } },
            { vcf, { { "cutoff", 600 }, { "res", 0.55f }, { "cv", 0.2f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 1 }, { "decay", 200 }, { "sustain", 0.2f }, { "release", 100 } } },
            { vca, {} },
            { delay, { { "time", 5 }, { "feedback", 0.5f }, { "mix", 0.3f }, { "tone", 4000 } } },
            { output, { { "level", -9 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 5, "key" }, { 2, "gate", 6, "gate" },
            { 3, "saw", 5, "in" }, { 4, "tri", 5, "cv" }, { 5, "lp", 7, "in" }, { 6, "env", 7, "cv" },
            { 7, "out", 8, "left" }, { 8, "left", 9, "left" }, { 8, "right", 9, "right" } } },

        // A minor-seventh chord of four oscillators stabbing on the off-beats, into a long
        // ping-pong echo and a room. A key restarts the two-bar progression as it transposes it.
        { "Dub Chord Seq", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::eighth }, { "gate", 0.3f } },
                       { 0, 0, 0, 0, 0, 0, 0, 0, -2, -2, -2, -2, -4, -4, -2, -2 }, ".x.x.x.x.x.x.x.x"),
            { mixer, { { "level1", 0.6f }, { "level2", 0.5f }, { "level3", 0.5f }, { "level4", 0.4f } } },
            { vco, { { "drift", 0.2f } } },
            { vco, { { "tune", 3 }, { "drift", 0.2f } } },
            { vco, { { "tune", 7 }, { "drift", 0.2f } } },
            { vco, { { "tune", 10 }, { "drift", 0.2f } } },
            { vcf, { { "cutoff", 900 }, { "res", 0.3f }, { "cv", 0.2f }, { "keytrack", 0.3f } } },
            { adsr, { { "attack", 2 }, { "decay", 220 }, { "sustain", 0 }, { "release", 150 } } },
            { vca, {} },
            { delay, { { "time", 8 }, { "feedback", 0.6f }, { "mix", 0.35f }, { "tone", 2500 } } },
            { reverb, { { "size", 0.7f }, { "damp", 0.5f }, { "mix", 0.25f } } },
            { output, { { "level", -7 } } } },
          { { 1, "voct", 2, "transpose" }, { 1, "gate", 2, "reset" }, { 2, "voct", 4, "voct" }, { 2, "voct", 5, "voct" },
            { 2, "voct", 6, "voct" }, { 2, "voct", 7, "voct" }, { 2, "voct", 8, "key" }, { 2, "gate", 9, "gate" }, { 4, "saw", 3, "in1" },
            { 5, "saw", 3, "in2" }, { 6, "saw", 3, "in3" }, { 7, "saw", 3, "in4" }, { 3, "out", 8, "in" },
            { 9, "env", 8, "cv" }, { 8, "lp", 10, "in" }, { 9, "env", 10, "cv" }, { 10, "out", 11, "left" },
            { 11, "left", 12, "left" }, { 11, "right", 12, "right" }, { 12, "left", 13, "left" },
            { 12, "right", 13, "right" } } },

        // Sparse sine blips across two octaves with a dotted echo.
        { "Minimal Blip", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "gate", 0.2f } },
                       { 12, 0, 0, 24, 0, 12, 0, 0, 19, 0, 0, 12, 0, 0, 24, 0 }, "x..x.x..x..x..x."),
            { vco, {} },
            { adsr, { { "attack", 1 }, { "decay", 70 }, { "sustain", 0 }, { "release", 50 } } },
            { vca, {} },
            { delay, { { "time", 5 }, { "feedback", 0.4f }, { "mix", 0.3f }, { "tone", 6000 } } },
            { output, { { "level", -6 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "gate", 4, "gate" }, { 3, "sin", 5, "in" },
            { 4, "env", 5, "cv" }, { 5, "out", 6, "left" }, { 6, "left", 7, "left" }, { 6, "right", 7, "right" } } },

        // A repeating minor figure of plucked saws, as a piano ostinato, in a room.
        { "Ostinato", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "scale", scale::minor }, { "gate", 0.6f } },
                       { 0, 3, 7, 3, 0, 3, 7, 3, -2, 2, 5, 2, -4, 0, 3, 0 }, "xxxxxxxxxxxxxxxx"),
            { vco, { { "drift", 0.15f } } },
            { vcf, { { "cutoff", 700 }, { "res", 0.15f }, { "cv", 0.3f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 350 }, { "sustain", 0 }, { "release", 200 } } },
            { vca, {} },
            { reverb, { { "size", 0.65f }, { "damp", 0.5f }, { "mix", 0.25f } } },
            { output, { { "level", -13 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 4, "key" }, { 2, "gate", 5, "gate" },
            { 3, "saw", 4, "in" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 5, "env", 4, "cv" },
            { 6, "out", 7, "left" }, { 7, "left", 8, "left" }, { 7, "right", 8, "right" } } },

        // Up and down a minor-seventh arpeggio, its echoes bouncing between the sides in triplets.
        { "Ping Pong Arp", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "direction", direction::pingPong }, { "length", 8 }, { "gate", 0.4f } },
                       { 0, 3, 7, 10, 12, 15, 19, 22, 0, 0, 0, 0, 0, 0, 0, 0 }, "xxxxxxxxxxxxxxxx"),
            { vco, { { "pw", 0.4f } } },
            { vcf, { { "cutoff", 1200 }, { "res", 0.3f }, { "cv", 0.25f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 180 }, { "sustain", 0 }, { "release", 120 } } },
            { vca, {} },
            { delay, { { "time", 3 }, { "feedback", 0.5f }, { "mix", 0.4f }, { "tone", 5000 } } },
            { output, { { "level", -6 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 4, "key" }, { 2, "gate", 5, "gate" },
            { 3, "sqr", 4, "in" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 5, "env", 4, "cv" },
            { 6, "out", 7, "left" }, { 7, "left", 8, "left" }, { 7, "right", 8, "right" } } },

        // Eighth-note triplets of plucks climbing through a minor chord, twelve steps long.
        { "Pluck Triplets", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::eighthTriplet }, { "length", 12 }, { "gate", 0.4f } },
                       { 0, 7, 12, 3, 7, 15, 5, 12, 17, 7, 14, 19, 0, 0, 0, 0 }, "xxxxxxxxxxxxxxxx"),
            { vco, { { "drift", 0.15f } } },
            { vcf, { { "cutoff", 450 }, { "res", 0.3f }, { "cv", 0.42f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 220 }, { "sustain", 0 }, { "release", 150 } } },
            { vca, {} },
            { reverb, { { "size", 0.7f }, { "damp", 0.4f }, { "mix", 0.3f } } },
            { output, { { "level", -12 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 4, "key" }, { 2, "gate", 5, "gate" },
            { 3, "saw", 4, "in" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 5, "env", 4, "cv" },
            { 6, "out", 7, "left" }, { 7, "left", 8, "left" }, { 7, "right", 8, "right" } } },

        // Steps drawn at random from a pentatonic spread, the tone moved by a sample-and-hold.
        { "Random Bleeps", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "direction", direction::random }, { "scale", scale::majorPentatonic },
                         { "gate", 0.3f } },
                       { 0, 24, 7, 19, 12, 4, 16, 9, 21, 2, 14, 7, 24, 12, 0, 19 }, "xx.xxx.xx.xxx.xx"),
            { vco, { { "pw", 0.35f } } },
            { lfo, { { "rate", 7 } } },
            { vcf, { { "type", 2 }, { "cutoff", 1500 }, { "res", 0.6f }, { "slope", 0 }, { "cv", 0.12f }, { "keytrack", 0.5f } } },
            { adsr, { { "attack", 1 }, { "decay", 90 }, { "sustain", 0 }, { "release", 60 } } },
            { vca, {} },
            { delay, { { "time", 3 }, { "feedback", 0.4f }, { "mix", 0.3f }, { "tone", 6000 } } },
            { output, { { "level", -7 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "gate", 6, "gate" }, { 3, "sqr", 5, "in" },
            { 4, "sh", 5, "cv" }, { 5, "lp", 7, "in" }, { 6, "env", 7, "cv" }, { 7, "out", 8, "left" },
            { 8, "left", 9, "left" }, { 8, "right", 9, "right" } } },

        // A rolling sixteenth bass an octave down, octave jumps on the off-steps; dry and mono.
        { "Rolling Bass", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "gate", 0.55f } },
                       { 0, 0, 12, 0, 0, 0, 12, 0, -2, -2, 10, -2, 3, 3, 15, 3 }, "xxxxxxxxxxxxxxxx"),
            { vco, { { "octave", -1 } } },
            { vcf, { { "cutoff", 200 }, { "res", 0.35f }, { "cv", 0.4f }, { "keytrack", 0.7f } } },
            { adsr, { { "attack", 1 }, { "decay", 140 }, { "sustain", 0.1f }, { "release", 60 } } },
            { adsr, { { "attack", 1 }, { "decay", 200 }, { "sustain", 0.6f }, { "release", 50 } } },
            { vca, {} },
            { output, { { "level", -10 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 4, "key" }, { 2, "gate", 5, "gate" },
            { 2, "gate", 6, "gate" }, { 3, "saw", 4, "in" }, { 5, "env", 4, "cv" }, { 4, "lp", 7, "in" },
            { 6, "env", 7, "cv" }, { 7, "out", 8, "left" } } },

        // A swung dorian line of squelchy pulses with a short echo.
        { "Swing Groove", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "scale", scale::dorian }, { "swing", 0.6f }, { "gate", 0.5f } },
                       { 0, 0, 12, 0, 10, 0, 7, 0, 0, 12, 0, 10, 7, 5, 3, 0 }, "x.xxx.x.xx.xx.xx"),
            { vco, { { "octave", -1 }, { "pw", 0.35f } } },
            { vcf, { { "cutoff", 350 }, { "res", 0.5f }, { "cv", 0.4f }, { "keytrack", 0.6f } } },
            { adsr, { { "attack", 1 }, { "decay", 200 }, { "sustain", 0.1f }, { "release", 80 } } },
            { vca, {} },
            { delay, { { "time", 4 }, { "feedback", 0.25f }, { "mix", 0.15f }, { "tone", 3000 } } },
            { output, { { "level", -10 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 3, "voct" }, { 2, "voct", 4, "key" }, { 2, "gate", 5, "gate" },
            { 3, "sqr", 4, "in" }, { 4, "lp", 6, "in" }, { 5, "env", 6, "cv" }, { 5, "env", 4, "cv" },
            { 6, "out", 7, "left" }, { 7, "left", 8, "left" }, { 7, "right", 8, "right" } } },

        // A minor triad of three saws, stabbed in a dotted rhythm, echoed and in a room.
        { "Techno Stab", "Sequences",
          { keys,
            sequencer ({ { "rate", rate::sixteenth }, { "scale", scale::minorPentatonic }, { "gate", 0.3f } },
                       { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0 }, "x..x..x...x..x.."),
            { mixer, { { "level1", 0.6f }, { "level2", 0.5f }, { "level3", 0.5f } } },
            { vco, { { "unison", 0.25f } } },
            { vco, { { "tune", 3 }, { "unison", 0.25f } } },
            { vco, { { "tune", 7 }, { "unison", 0.25f } } },
            { vcf, { { "cutoff", 600 }, { "res", 0.45f }, { "cv", 0.3f }, { "keytrack", 0.4f } } },
            { adsr, { { "attack", 1 }, { "decay", 180 }, { "sustain", 0 }, { "release", 100 } } },
            { vca, {} },
            { delay, { { "time", 5 }, { "feedback", 0.4f }, { "mix", 0.25f }, { "tone", 4000 } } },
            { reverb, { { "size", 0.6f }, { "damp", 0.5f }, { "mix", 0.2f } } },
            { output, { { "level", -9 } } } },
          { { 1, "voct", 2, "transpose" }, { 2, "voct", 4, "voct" }, { 2, "voct", 5, "voct" }, { 2, "voct", 6, "voct" },
            { 2, "voct", 7, "key" }, { 2, "gate", 8, "gate" }, { 4, "saw", 3, "in1" }, { 5, "saw", 3, "in2" },
            { 6, "saw", 3, "in3" }, { 3, "out", 7, "in" }, { 8, "env", 7, "cv" }, { 7, "lp", 9, "in" },
            { 8, "env", 9, "cv" }, { 9, "out", 10, "left" }, { 10, "left", 11, "left" }, { 10, "right", 11, "right" },
            { 11, "left", 12, "left" }, { 11, "right", 12, "right" } } },
    };
    // Returns the static list by const reference, so every caller gets the same vector.
    return designs;
}
} // namespace vond::factory
