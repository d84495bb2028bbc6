/*
 * Checks the seq16 module's two dice actions: action 0 rewrites step pitches and action 1 rewrites
 * step gates, each with an option that picks the kind of roll. The Sequencer helper owns a created
 * module and reads and writes its parameters by id. runAction draws only from the juce::Random the
 * caller passes in, so fixed seeds give repeatable rolls. Most tests roll hundreds of times and
 * compare how often notes or gates came up against the expected shares, within a tolerance.
 */
#include "engine/Registry.h"
#include "modules/sequencing/Sequencing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace vond
{
namespace
{
constexpr int notesDice = 0, stepsDice = 1;
constexpr int major = 1;

struct Sequencer
{
    // Scale and root are set first because both pitch dice choose notes from them.
    Sequencer (int scale = major, int root = 0)
    {
        set ("scale", (float) scale);
        set ("root", (float) root);
    }

    // Each access looks the id up again in the module's parameter specs.
    void set (const char* id, float value) { module->setParam (indexOfId (module->spec.params, id), value); }
    float get (const juce::String& id) const { return module->param (indexOfId (module->spec.params, id)); }

    // Steps are counted from 0 here, but the ids are from 1: step 0 is "step01" and step 15 is
    // "step16".
    static juce::String pitchId (int step) { return "step" + juce::String (step + 1).paddedLeft ('0', 2); }
    static juce::String onId (int step) { return "gate" + juce::String (step + 1).paddedLeft ('0', 2); }

    int pitch (int step) const { return (int) get (pitchId (step)); }
    // Gate parameters count as on above 0.5.
    bool on (int step) const { return get (onId (step)) > 0.5f; }
    void setPitch (int step, int semitones) { set (pitchId (step).toRawUTF8(), (float) semitones); }
    void setAllPitches (int semitones)
    {
        for (int s = 0; s < 16; ++s)
            setPitch (s, semitones);
    }

    // A snapshot in spec order, compared before and after a roll to find which parameters changed.
    std::vector<float> values() const
    {
        std::vector<float> v;
        for (size_t p = 0; p < module->spec.params.size(); ++p)
            v.push_back (module->param ((int) p));
        return v;
    }

    void roll (int action, int option, juce::Random& random) { module->runAction (action, option, random); }

    std::unique_ptr<Module> module = createModule (ModuleType::seq16);
};

bool inMajor (int note, int root)
{
    return noteInScale (note, root, scaleMasks[major]);
}

TEST (SequencerDiceTest, EachDieChangesOnlyWhatItNames)
{
    struct Case { int action, option; const char* what; };
    const Case cases[] = {
        { notesDice, 0, "one octave" }, { notesDice, 1, "two octaves" }, { notesDice, 2, "bass" },
        { notesDice, 3, "a few notes" }, { stepsDice, 0, "random" }, { stepsDice, 1, "sparse" },
        { stepsDice, 2, "busy" }, { stepsDice, 3, "a few steps" }, { stepsDice, 4, "all on" },
    };
    for (const auto& c : cases)
    {
        // Length, swing, uneven pitches and a gate on every third step give each die something it
        // could wrongly touch, and something it may change.
        Sequencer seq (major, 2);
        seq.set ("length", 5.0f);
        seq.set ("swing", 0.3f);
        for (int s = 0; s < 16; ++s)
        {
            seq.setPitch (s, s - 4);
            seq.set (Sequencer::onId (s).toRawUTF8(), (float) (s % 3 == 0));
        }
        const auto before = seq.values();
        juce::Random random (1234);
        seq.roll (c.action, c.option, random);
        const auto after = seq.values();

        int changed = 0;
        for (size_t p = 0; p < before.size(); ++p)
        {
            if (before[p] == after[p])
                continue;
            ++changed;
            const auto& spec = seq.module->spec.params[p];
            // The notes die may change only "step" ids; the steps die may change only
            // gate01..gate16, which the "gate0"/"gate1" prefixes pick out while leaving out the
            // plain "gate" knob.
            const bool named = c.action == notesDice ? spec.id.startsWith ("step") : spec.id.startsWith ("gate0") || spec.id.startsWith ("gate1");
            EXPECT_TRUE (named) << c.what << " changed " << spec.id;
        }
        // With seed 1234, every roll must change at least one parameter.
        EXPECT_GT (changed, 0) << c.what;
    }
}

TEST (SequencerDiceTest, RandomNotesCoverTheScaleOfTheirSpanWithRootsOftenest)
{
    struct Case { int option, root; int low, high; std::vector<int> roots; };
    // Option 0 spans one octave up from the root and option 1 spans two; roots from G upward start
    // an octave below, and a span is cut at 24.
    const Case cases[] = {
        { 0, 0, 0, 12, { 0, 12 } },
        { 1, 0, 0, 24, { 0, 12, 24 } },
        { 0, 7, -5, 7, { -5, 7 } },          // G to B start an octave below
        { 1, 9, -3, 21, { -3, 9, 21 } },     // two octaves up from A below
        { 1, 6, 6, 24, { 6, 18 } },          // F#: the span stops at the knob's top
        { 9, 0, 0, 12, { 0, 12 } },          // an unknown option plays as one octave
    };
    for (const auto& c : cases)
    {
        Sequencer seq (major, c.root);
        juce::Random random (99);
        // Counts each pitch over 200 rolls of 16 steps, that is 3200 draws.
        std::map<int, int> seen;
        const int rolls = 200;
        for (int r = 0; r < rolls; ++r)
        {
            seq.roll (notesDice, c.option, random);
            for (int s = 0; s < 16; ++s)
                ++seen[seq.pitch (s)];
        }

        std::set<int> expected;
        for (int n = c.low; n <= c.high; ++n)
            if (inMajor (n, c.root))
                expected.insert (n);
        std::set<int> got;
        int roots = 0;
        for (const auto& [note, count] : seen)
        {
            got.insert (note);
            if (std::find (c.roots.begin(), c.roots.end(), note) != c.roots.end())
                roots += count;
        }
        // Every scale note in the span must come up, and nothing else.
        EXPECT_EQ (got, expected) << "option " << c.option << ", root " << c.root;

        // Three in ten draws pick a root outright; the rest pick any scale note, roots included.
        const double share = 0.3 + 0.7 * (double) c.roots.size() / (double) expected.size();
        EXPECT_NEAR ((double) roots / (rolls * 16), share, 0.04) << "option " << c.option << ", root " << c.root;
    }
}

TEST (SequencerDiceTest, BassNotesAreRootFifthAndOctavesWithinTheKnobRange)
{
    struct Case { int root; std::set<int> notes; int base; };
    // Root, fifth and their octaves, kept only where they fall inside the knob's range.
    const Case cases[] = {
        { 7, { -10, -5, 2, 7 }, -5 },          // G: -17 lies below the knob's range
        { 0, { -12, -5, 0, 7, 12 }, 0 },
    };
    for (const auto& c : cases)
    {
        Sequencer seq (major, c.root);
        juce::Random random (5);
        std::map<int, int> seen;
        for (int r = 0; r < 200; ++r)
        {
            seq.roll (notesDice, 2, random);
            for (int s = 0; s < 16; ++s)
                ++seen[seq.pitch (s)];
        }
        std::set<int> got;
        for (const auto& [note, count] : seen)
            got.insert (note);
        EXPECT_EQ (got, c.notes) << "root " << c.root;
        // The root is listed three times among the candidates.
        const double candidates = (double) c.notes.size() + 2.0;
        EXPECT_NEAR (seen[c.base] / 3200.0, 3.0 / candidates, 0.04) << "root " << c.root;
    }
}

TEST (SequencerDiceTest, ChangeAFewNotesMovesUpToThreeStepsOneScaleNote)
{
    int threeMoved = 0;
    for (int seed = 0; seed < 50; ++seed)
    {
        Sequencer seq (major, 0);
        // Pitches s - 2 run from -2 to 13, so every moved step can be told apart from its start.
        for (int s = 0; s < 16; ++s)
            seq.setPitch (s, s - 2);
        juce::Random random (seed);
        seq.roll (notesDice, 3, random);

        std::vector<std::pair<int, int>> moves;   // from, to
        for (int s = 0; s < 16; ++s)
            if (seq.pitch (s) != s - 2)
                moves.push_back ({ s - 2, seq.pitch (s) });
        // At most three steps move; fewer are seen when the same step is drawn more than once.
        ASSERT_LE (moves.size(), 3u) << "seed " << seed;
        for (const auto& [from, to] : moves)
        {
            EXPECT_TRUE (inMajor (to, 0)) << "seed " << seed << ": " << from << " became " << to;
            // Three different steps were drawn: each moved to the next scale note.
            if (moves.size() == 3)
                for (int n = std::min (from, to) + 1; n < std::max (from, to); ++n)
                    EXPECT_FALSE (inMajor (n, 0)) << "seed " << seed << ": " << from << " skipped " << n;
        }
        threeMoved += moves.size() == 3 ? 1 : 0;
    }
    // More than 35 of the 50 seeds must move three separate steps.
    EXPECT_GT (threeMoved, 35);

    // At the ends of the range a note stops at -12 or 24, in the scale or not; every other
    // result is a scale note.
    struct Edge { int root, start, end; };
    const Edge edges[] = {
        { 0, 24, 24 },     // C major: up from 24 stays
        { 2, 23, 24 },     // D major: up from 23 stops at 24, outside the scale
        { 0, -12, -12 },   // down from -12 stays
    };
    for (const auto& e : edges)
    {
        std::set<int> seen;
        for (int seed = 0; seed < 40; ++seed)
        {
            Sequencer seq (major, e.root);
            seq.setAllPitches (e.start);
            juce::Random random (seed);
            seq.roll (notesDice, 3, random);
            for (int s = 0; s < 16; ++s)
                seen.insert (seq.pitch (s));
        }
        // The end value must come up among the results.
        EXPECT_EQ (seen.count (e.end), 1u) << "from " << e.start;
        EXPECT_GE (*seen.begin(), -12) << "from " << e.start;
        EXPECT_LE (*seen.rbegin(), 24) << "from " << e.start;
        // At least two distinct pitches means some roll really moved a step away from the start.
        EXPECT_GE (seen.size(), 2u) << "from " << e.start;
        for (int note : seen)
            EXPECT_TRUE (note == e.end || note == e.start || inMajor (note, e.root)) << "from " << e.start << ": " << note;
    }
}

TEST (SequencerDiceTest, RandomStepsSwitchStepOneOnAndFavourTheBeats)
{
    struct Case { int option; double beats, others; };
    const Case cases[] = {
        { 0, 0.78, 0.6 }, { 1, 0.455, 0.35 }, { 2, 1.0, 0.85 }, { 4, 1.0, 1.0 },
        { -2, 0.78, 0.6 },   // below the list: plain random steps
        { 7, 1.0, 1.0 },     // above it: all steps on
    };
    for (const auto& c : cases)
    {
        Sequencer seq;
        juce::Random random (17);
        const int rolls = 600;
        int beatsOn = 0, othersOn = 0;
        for (int r = 0; r < rolls; ++r)
        {
            // All gates are cleared before each roll, so the counts show only what the roll
            // switched on.
            for (int s = 0; s < 16; ++s)
                seq.set (Sequencer::onId (s).toRawUTF8(), 0.0f);
            seq.roll (stepsDice, c.option, random);
            ASSERT_TRUE (seq.on (0)) << "option " << c.option;
            for (int s = 1; s < 16; ++s)
                (s % 4 == 0 ? beatsOn : othersOn) += seq.on (s) ? 1 : 0;
        }
        // Three beat steps per roll, so the share is taken over 3 * rolls.
        EXPECT_NEAR (beatsOn / (3.0 * rolls), c.beats, 0.04) << "option " << c.option;
        EXPECT_NEAR (othersOn / (12.0 * rolls), c.others, 0.03) << "option " << c.option;
    }
}

TEST (SequencerDiceTest, ChangeAFewStepsFlipsTwoOfStepsTwoToSixteen)
{
    Sequencer seq;
    // Step 1 starts off; it must still be off after 300 rolls of this option.
    seq.set ("gate01", 0.0f);
    juce::Random random (3);
    std::set<int> flipped;
    for (int r = 0; r < 300; ++r)
    {
        std::vector<bool> before;
        for (int s = 0; s < 16; ++s)
            before.push_back (seq.on (s));
        seq.roll (stepsDice, 3, random);

        int changed = 0;
        for (int s = 0; s < 16; ++s)
            if (seq.on (s) != before[(size_t) s])
            {
                ++changed;
                flipped.insert (s);
            }
        // Two steps are drawn, each flipped; if the same step is drawn twice it flips back, so 0
        // or 2 steps change.
        ASSERT_TRUE (changed == 0 || changed == 2) << "a step drawn twice ends as it was";
    }
    EXPECT_FALSE (seq.on (0)) << "step 1 is never switched";
    // Over 300 rolls, each of steps 2..16 gets flipped at least once.
    EXPECT_EQ (flipped.size(), 15u);
    EXPECT_EQ (flipped.count (0), 0u);
}

TEST (SequencerDiceTest, RollsDependOnlyOnTheCallersGenerator)
{
    Sequencer a, b;
    juce::Random ra (77), rb (77);
    a.roll (notesDice, 1, ra);
    b.roll (notesDice, 1, rb);
    a.roll (stepsDice, 0, ra);
    b.roll (stepsDice, 0, rb);
    EXPECT_EQ (a.values(), b.values());
    // The next draws also match, so both rolls used the same number of values from their
    // generators.
    EXPECT_EQ (ra.nextInt (1000000), rb.nextInt (1000000));

    // Any action past the first is the steps die.
    Sequencer c;
    for (int s = 0; s < 16; ++s)
        c.set (Sequencer::onId (s).toRawUTF8(), 0.0f);
    // Action 5 with option 4 must act as the steps die's "all on".
    c.roll (5, 4, ra);
    for (int s = 0; s < 16; ++s)
        EXPECT_TRUE (c.on (s)) << s + 1;
}
} // namespace
} // namespace vond
