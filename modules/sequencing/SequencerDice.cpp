// SEQ 16's two dice. NOTES rolls new step pitches (all 16 steps, whatever LENGTH says) within
// the chosen scale and root; STEPS rolls which steps are on. Both run on the message thread and
// change the sequencer only through its parameters, so a roll lands between two samples and the
// step already sounding keeps its pitch.

#include "modules/sequencing/SequencerLayout.h"
#include "modules/sequencing/Sequencing.h"

#include <algorithm>
#include <vector>

namespace vond::sequencer
{
namespace
{
enum NotesOption { oneOctave, twoOctaves, bassNotes, fewNotes };
enum StepsOption { randomSteps, sparseSteps, busySteps, fewSteps, allSteps };

struct Scale
{
    explicit Scale (const Module& seq)
        : root (rounded (seq.param (rootParam), 0, 11)),
          mask (scaleMasks[rounded (seq.param (scaleParam), 0, 8)]),
          // Roots C to F# start at or above 0 V, G to B an octave lower.
          base (root < 7 ? root : root - 12)
    {
    }

    bool has (int note) const { return noteInScale (note, root, mask); }

    int root;
    uint32_t mask;
    int base;   // semitones, -5..6
};

void setPitch (Module& seq, int step, int note)
{
    seq.setParam (pitchParam (step), (float) note);
}

// Any scale note from the base up one or two octaves; a root (in any octave of the span) three
// times in ten.
void rollSpan (Module& seq, const Scale& scale, int octaves, juce::Random& random)
{
    const int top = std::min (scale.base + 12 * octaves, highestNote);
    std::vector<int> notes, roots;
    for (int note = scale.base; note <= top; ++note)
        if (scale.has (note))
            notes.push_back (note);
    for (int root = scale.base; root <= top; root += 12)
        roots.push_back (root);

    for (int step = 0; step < stepCount; ++step)
    {
        const auto& pool = random.nextFloat() < 0.3f ? roots : notes;
        setPitch (seq, step, pool[(size_t) random.nextInt ((int) pool.size())]);
    }
}

// Root, fifth and octaves around the base; the root as likely as the others together.
void rollBass (Module& seq, const Scale& scale, juce::Random& random)
{
    const int b = scale.base;
    std::vector<int> candidates;
    for (int note : { b, b, b, b + 7, b + 12, b - 12, b - 5 })
        if (note >= lowestNote && note <= highestNote && scale.has (note))
            candidates.push_back (note);

    for (int step = 0; step < stepCount; ++step)
        setPitch (seq, step, candidates[(size_t) random.nextInt ((int) candidates.size())]);
}

// Three steps (repeats possible) each move one scale note up or down, stopping at the ends of
// the knob's range.
void nudgeNotes (Module& seq, const Scale& scale, juce::Random& random)
{
    for (int k = 0; k < 3; ++k)
    {
        const int step = random.nextInt (stepCount);
        const int direction = random.nextBool() ? 1 : -1;
        int note = (int) std::nearbyint (seq.param (pitchParam (step)));
        do
            note += direction;
        while (! scale.has (note) && note > lowestNote && note < highestNote);
        setPitch (seq, step, std::clamp (note, lowestNote, highestNote));
    }
}

void setOn (Module& seq, int step, bool on)
{
    seq.setParam (onParam (step), on ? 1.0f : 0.0f);
}

bool isOn (const Module& seq, int step)
{
    return seq.param (onParam (step)) > 0.5f;
}
} // namespace

void rollNotes (Module& seq, int option, juce::Random& random)
{
    const Scale scale (seq);
    switch (option)
    {
        case twoOctaves: rollSpan (seq, scale, 2, random); break;
        case bassNotes: rollBass (seq, scale, random); break;
        case fewNotes: nudgeNotes (seq, scale, random); break;
        default: rollSpan (seq, scale, 1, random); break;
    }
}

void rollSteps (Module& seq, int option, juce::Random& random)
{
    if (option == fewSteps)
    {
        // Two of steps 2 to 16 switch over; step 1, the downbeat, stays.
        for (int k = 0; k < 2; ++k)
        {
            const int step = 1 + random.nextInt (stepCount - 1);
            setOn (seq, step, ! isOn (seq, step));
        }
        return;
    }

    // The chance of a step being on; the beats of a 16-step bar (steps 5, 9 and 13) are likelier.
    const float chances[] = { 0.6f, 0.35f, 0.85f, 0.0f, 1.0f };
    const float p = chances[std::clamp (option, (int) randomSteps, (int) allSteps)];
    setOn (seq, 0, true);
    for (int step = 1; step < stepCount; ++step)
    {
        const bool beat = step % 4 == 0;
        const float chance = beat ? std::min (1.3f * p, 1.0f) : p;
        setOn (seq, step, random.nextFloat() < chance);
    }
}
} // namespace vond::sequencer
