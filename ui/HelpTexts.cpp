/*
 * Turns compiled-in help rows into one jack table keyed by module type, direction and port, and
 * keeps a second, fixed table of module descriptions. build() fills the jack table from the
 * written rows first and then adds four stereo rows for each listed effect. portTable() builds it
 * once and keeps it, and both forPort() and portKeys() read only that copy. forModule() reads its
 * own static map, built on its first call. Nothing writes to either table after it is built, so
 * every lookup is a read.
 */
#include "ui/HelpTexts.h"

#include <map>

namespace vond::help
{
namespace
{
// One written jack row: three null-terminated strings, texts in UTF-8 (en dash, minus sign).
struct Row
{
    const char* key;           // "vcf.in.cv": type id, ".in." or ".out.", port id
    // The help text as UTF-8 bytes; build() converts it to a juce::String.
    const char* text;
    const char* suggestions;   // "adsr.env,lfo.tri": no spaces, never empty
};

// The written rows, from two included lists in this order. If both lists carry the same key, the
// later row replaces the earlier one in build(), because build() assigns through operator[].
const Row entries[] = {
#include "ui/HelpJackRowsSources.inc"
#include "ui/HelpJackRowsModulation.inc"
};

// The effects whose L and R jacks share one set of generated rows, in the order they get them.
const char* const effects[] = { "drive", "crush", "chorus", "flanger", "phaser",
                                "ringmod", "delay", "reverb", "stutter", "grain" };

// Written rows go in first and generated rows second. That order lets a written row for an effect
// jack, such as "delay.in.left", win over the generic text.
std::map<juce::String, PortHelp> build()
{
    std::map<juce::String, PortHelp> table;
    // Each suggestion list is split at commas with no quote characters, so "adsr.env,lfo.tri"
    // becomes the two entries "adsr.env" and "lfo.tri". The list keeps the order in which the jack
    // menu should offer them.
    for (const auto& row : entries)
        table[row.key] = { juce::String::fromUTF8 (row.text),
                           juce::StringArray::fromTokens (row.suggestions, ",", {}) };

    // emplace never replaces a written row.
    for (const char* effect : effects)
    {
        // The type id the generated keys start from. For "reverb", the four keys are
        // "reverb.in.left", "reverb.in.right", "reverb.out.left" and "reverb.out.right".
        const juce::String t (effect);
        // Inputs suggest sources and outputs suggest destinations, matching the "other direction"
        // rule for suggestions.
        table.emplace (t + ".in.left",
                       PortHelp { "The sound to process, left side (or mono: with R empty, R follows L). "
                                  "Every voice of a cable is mixed in.",
                                  { "vca.out", "mixer.out", "vcf.lp", "osc3.left" } });
        table.emplace (t + ".in.right",
                       PortHelp { "The right side, for stereo. Empty, R follows L.",
                                  { "osc3.right", "vca.out" } });
        table.emplace (t + ".out.left",
                       PortHelp { "The left side after the effect. Next: another effect or the OUTPUT.",
                                  { "output.left", "reverb.left", "delay.left", "mixer.in1" } });
        table.emplace (t + ".out.right",
                       PortHelp { "The right side after the effect.",
                                  { "output.right", "reverb.right", "delay.right" } });
    }
    return table;
}

// Built once, thread-safely, on the first call; never changed, so the pointers handed out stay
// valid until the program exits.
const std::map<juce::String, PortHelp>& portTable()
{
    // The initialiser calls build() exactly once. Later calls return the same map without building
    // it again.
    static const std::map<juce::String, PortHelp> table = build();
    return table;
}
} // namespace

const PortHelp* forPort (const juce::String& type, bool isOutput, const juce::String& port)
{
    const auto& table = portTable();
    // The key is put together the same way the rows spell it. For example, type "vcf", an input
    // and port "cv" give "vcf.in.cv". The lookup is an exact string match, so a port id written
    // differently finds nothing.
    const auto found = table.find (type + (isOutput ? ".out." : ".in.") + port);
    // The address points into the static map, so it stays valid while the program runs. Callers
    // must not free it.
    return found != table.end() ? &found->second : nullptr;
}

juce::StringArray portKeys()
{
    juce::StringArray keys;
    // std::map iterates in key order, so written and generated keys come out interleaved and
    // sorted, not grouped by where they came from.
    for (const auto& entry : portTable())
        keys.add (entry.first);
    return keys;
}

juce::String forModule (const juce::String& type)
{
    // Built on the first call and never changed afterwards. The keys are module type ids, and the
    // values stay as UTF-8 literals until they are looked up.
    static const std::map<juce::String, const char*> modules {
        { "midi_in", "Turns the notes you play in Live into voltages: V/OCT (pitch), GATE (key down) "
                     "and VEL (velocity), one channel per voice, plus the mod wheel. Every playable "
                     "patch starts here. VOICES sets the polyphony; 1 = mono; LEG = mono legato (notes "
                     "played over a held key glide there without restarting the envelopes). Turn MPE "
                     "on for an MPE controller (or MPE in Live): every note then bends on its own, and "
                     "PRESS and SLIDE follow each finger." },
        { "seq16", "A 16-step sequencer locked to Live's tempo. Each step has a pitch knob and an "
                   "on/off pad. V/OCT goes to an oscillator's pitch, GATE to an envelope. Patch the "
                   "MIDI IN's GATE into RUN and V/OCT into TRANSP to play it from your keyboard. The "
                   "dice roll new notes (in the SCALE) or a new step pattern; right-click a dice for "
                   "more ways, and Ctrl+Z takes a roll back." },
        { "clock", "A clock locked to Live's tempo: gates at the rate you choose, plus faster, slower "
                   "and bar pulses. Use it to step sequencers, trigger envelopes or clock random "
                   "modules." },
        { "vco", "An oscillator: the source of sound. Sine, triangle, saw and square come out at the "
                 "same time. Patch V/OCT from the MIDI IN to play it; send the saw into a VCF to "
                 "shape it." },
        { "osc3", "Three oscillators in one module, with an FM chain (3 bends 2, 2 bends 1) and "
                  "stereo unison: a complete, wide voice. Turn a LEVEL down to use that oscillator "
                  "only for FM." },
        { "wavetable", "An oscillator that morphs through a set of waveforms. POS picks the place in "
                       "the table; an LFO or envelope into POS makes it move. Load your own "
                       "Serum-style .wav tables." },
        { "noise", "Noise: hiss with no pitch. Through a filter it makes snares, hats, wind and "
                   "breath; it's also a source of randomness." },
        { "vcf", "A filter: it shapes the tone by cutting frequencies. Low pass (LP) is the classic. "
                 "FREQ sets the cutoff, RES makes it ring; an envelope into CV makes it open on each "
                 "note." },
        { "wavefolder", "Folds a wave back on itself when it gets too loud, adding bright harmonics "
                        "(the West Coast sound). Best on sines and triangles; an envelope into FOLD "
                        "CV makes notes start bright." },
        { "adsr", "An envelope: a shape that starts when a gate goes high (Attack, Decay, Sustain) "
                  "and ends when it falls (Release). Into a VCA it shapes volume, into a VCF "
                  "brightness." },
        { "lfo", "A low frequency oscillator: a slow wave that moves other things. Into a VCO's FM: "
                 "vibrato. Into a filter's CV: a sweep. It can lock to Live's tempo." },
        { "random", "Random voltages: sample & hold, a looping random sequence (LOCK keeps it), "
                    "smooth random drift, and gates with a chance of firing." },
        { "vca", "A voltage-controlled amplifier: sets a sound's level from a control voltage. With "
                 "an envelope into CV, notes fade in and out instead of droning." },
        { "mixer", "Mixes up to four signals into one, each with its own level, voice by voice." },
        { "offset", "Two attenuverters: they scale, invert and shift a control voltage. With nothing "
                    "patched in, each is a steady voltage you set by hand." },
        { "slew", "Makes voltages glide instead of jump: portamento on a sequence, smoothing a "
                  "stepped LFO, or a simple envelope from a gate." },
        { "quantizer", "Snaps any voltage to the notes of a scale, so random or LFO voltages become "
                       "melodies that stay in key." },
        { "logic", "Combines gates: AND, OR, XOR and NOT, for rhythms that depend on two clocks or "
                   "patterns." },
        { "scope", "An oscilloscope: shows a signal's waveform over time, so you can see what an LFO, "
                   "envelope or oscillator is doing. Signals pass straight through." },
        { "drive", "Distortion: soft, hard, folding or tube-like, from warm to filthy." },
        { "crush", "Bit and sample-rate reduction: lo-fi, digital grit." },
        { "chorus", "Two moving delays for a wide, shimmering ensemble." },
        { "flanger", "A short sweeping delay with feedback: the jet-plane whoosh." },
        { "phaser", "Sweeping notches for a swirling, liquid sound." },
        { "ringmod", "Multiplies the sound by a sine (or anything patched into CARRIER): bells, metal "
                     "and robots." },
        { "delay", "Echoes locked to Live's tempo, with ping pong, tone and feedback." },
        { "reverb", "Space: from a room to an endless hall; FREEZE holds the tail." },
        { "stutter", "Beat repeat: grabs a slice and repeats it while HOLD is on or GATE is high." },
        { "grain", "Granular: a cloud of tiny pieces of the last few seconds, pitched, sprayed and "
                   "reversed." },
        { "output", "Where the sound leaves the rack for Live. Every patch needs one. Patch your last "
                    "module into L (and R for stereo)." },
    };

    const auto found = modules.find (type);
    // A type with no entry gives an empty String, not an error. Each call converts the text from
    // UTF-8 again and returns a new String.
    return found != modules.end() ? juce::String::fromUTF8 (found->second) : juce::String();
}
} // namespace vond::help
