/*
 * Checks the MIDI IN module end to end. Each Player wraps a test::ModuleRun, feeds MIDI at chosen
 * positions inside host blocks of chosen lengths, and records every output on one running time
 * line. Each case then reads the per-voice voct, gate, vel, mod, press and slide rows, the
 * active-voice mask and the voice lamps. The Player constructor sets voices, glide and mpe, and
 * block and steps then advance time. now() is the index where the next block starts, so a case
 * finds the sample of its event as now() plus the event's position. Gates read 10 V when open,
 * velocity is scaled to 10 V, and pitch is 1 V per octave with note 60 at 0 V.
 */
#include "engine/Registry.h"
#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace vond
{
namespace
{
// Rate the cases use to turn milliseconds into samples: 5 ms is 240 samples and 3 ms is 144.
constexpr double rate = 48000.0;
// Output port ids, in the panel order that DescribesItsPanel checks.
constexpr const char* voct = "voct";
constexpr const char* gate = "gate";
constexpr const char* vel = "vel";
constexpr const char* mod = "mod";
constexpr const char* press = "press";
constexpr const char* slide = "slide";
// Selector index of the LEG entry, just after index 15, which is 16 voices.
constexpr int legatoChoice = 16;

// A MIDI message with its position relative to the start of its host block; the position may lie
// before the block or past its end.
struct Timed
{
    int at;
    juce::MidiMessage message;
};

// Velocity defaults to 100 and is passed through unchanged, so velocity 0 can be sent, and the
// module reads it as a note-off.
juce::MidiMessage on (int note, int channel = 1, int velocity = 100) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
juce::MidiMessage cc (int number, int value, int channel = 1) { return juce::MidiMessage::controllerEvent (channel, number, value); }
// Sends the sustain controller at the values on either side of its threshold: 64 for down and 63
// for up.
juce::MidiMessage pedal (bool down) { return cc (64, down ? 64 : 63); }
// Wheel values run from 0 to 16383, with 8192 as the centre.
juce::MidiMessage wheel (int value, int channel = 1) { return juce::MidiMessage::pitchWheel (channel, value); }

// Note 72 gives 1.0 V and note 48 gives -1.0 V.
float pitchOf (int note) { return (float) (note - 60) / 12.0f; }

// Runs a MIDI IN module through the module kit in host blocks of the caller's length, with
// MIDI at the positions the host gives (inside the block or not), and records every output
// on one running time line.
class Player
{
public:
    // voicesChoice is a selector index, so 7 means eight voices and 0 means one. Notes are
    // released before voices, glide and mpe are set.
    explicit Player (int voicesChoice = 7, bool mpe = false, float glideMs = 0.0f, double sampleRate = rate)
        : run (ModuleType::midiIn, sampleRate), module (run.module.get())
    {
        module->releaseNotes();
        run.set ("voices", (float) voicesChoice).set ("glide", glideMs).set ("mpe", mpe ? 1.0f : 0.0f);
    }

    // One host block of n samples, its events at positions relative to the block.
    void block (int n, const std::vector<Timed>& events = {}, bool tellLength = true)
    {
        // Events are queued first, so the next play delivers them at their positions in this
        // block.
        for (const auto& e : events)
            run.midiInNextBlock (e.at, e.message);
        run.hostBlock = n;
        // With tellLength false, the module is not given the host block length; the event-position
        // test covers these as its "unknown length" cases.
        run.tellBlockLength = tellLength;
        run.play ((size_t) n);
    }

    // Plays each message in a 32-sample block of its own, at sample `at` of that block.
    void steps (const std::vector<juce::MidiMessage>& messages, int at = 0)
    {
        // Each message gets a whole maxBlock block of its own, so successive messages land
        // maxBlock samples apart.
        for (const auto& m : messages)
            block (maxBlock, { { at, m } });
    }

    // Total samples played so far, which is also the index of the first sample of the next block.
    int now() const { return (int) run.now(); }
    // One sample of a voice's row, indexed from the very first play, not from the current block.
    float at (const char* port, int voice, int sample) const { return run.out (port, voice)[(size_t) sample]; }
    float last (const char* port, int voice) const { return run.out (port, voice).back(); }
    // Bit v is set when voice v counts as active.
    uint32_t mask() const { return module->activeVoices(); }
    // Levels that the lamp test expects: 1.0 for a held voice, 0.15 for an idle voice within the
    // voice count, and 0 beyond it.
    float lamp (int v) const { return run.display (VoiceLampsDisplay::firstVoice + v); }

    test::ModuleRun run;
    Module* module;
};

TEST (MidiInTest, DescribesItsPanel)
{
    const auto& spec = *findSpec (ModuleType::midiIn);
    ASSERT_EQ (spec.params.size(), 4u);
    const auto& voices = spec.params[(size_t) indexOfId (spec.params, "voices")];
    EXPECT_EQ (voices.id, "voices");
    EXPECT_EQ (voices.kind, ControlKind::selector);
    // Seventeen choices: indices 0 to 15 are counts 1 to 16 and index 16 is LEG, so the default 7
    // formats as "8".
    ASSERT_EQ (voices.choices.size(), 17);
    ASSERT_EQ (voices.menuTexts.size(), 17);
    EXPECT_EQ (voices.choices[0], "1");
    EXPECT_EQ (voices.choices[15], "16");
    EXPECT_EQ (voices.choices[16], "LEG");
    EXPECT_EQ (voices.menuTexts[0], "1  (mono)");
    EXPECT_EQ (voices.menuTexts[7], "8");
    EXPECT_EQ (voices.menuTexts[16], "LEGATO  (mono, glides without retriggering)");
    EXPECT_EQ (voices.defaultValue, 7.0f);
    EXPECT_EQ (voices.format (7.0f), "8");

    const auto param = [&] (const char* id) -> const ParamSpec& { return spec.params[(size_t) indexOfId (spec.params, id)]; };
    EXPECT_EQ (spec.params[1].id, "bend");
    EXPECT_EQ (param ("bend").format (2.0f), "+2 st");
    // BEND snaps into its range, so 30 semitones becomes the top of 24.
    EXPECT_EQ (param ("bend").range.snapToLegalValue (30.0f), 24.0f);
    EXPECT_EQ (spec.params[2].id, "glide");
    EXPECT_EQ (param ("glide").range.end, 2000.0f);
    // The glide knob is skewed toward short times: its midpoint maps to 2000 × 0.5^(1/0.3), about
    // 198 ms.
    EXPECT_NEAR (param ("glide").range.convertFrom0to1 (0.5f), 2000.0f * std::pow (0.5f, 1.0f / 0.3f), 0.01f);
    EXPECT_EQ (spec.params[3].id, "mpe");
    EXPECT_EQ (param ("mpe").format (1.0f), "ON");

    const char* outputs[] = { "voct", "gate", "vel", "mod", "press", "slide" };
    ASSERT_EQ (spec.outputs.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (spec.outputs[i].id, outputs[i]);
    EXPECT_TRUE (spec.inputs.empty());
    ASSERT_EQ (spec.displays.size(), 1u);
    EXPECT_EQ (spec.displays[0].kind, DisplayKind::voiceLamps);
}

// Each case plays `before` one message per block, then `note` (velocity 99) at sample 8 of a
// block, and names the voice that must take it and whether its gate dips for that one sample.
TEST (MidiInTest, AllocatesAndStealsVoices)
{
    // voice is the index expected to take the note, and dips says whether that voice's gate drops
    // to 0 for the one sample of the note-on.
    struct Case
    {
        const char* name;
        int voicesChoice;
        bool mpe;
        std::vector<juce::MidiMessage> before;
        juce::MidiMessage note;
        int voice;
        bool dips;
    };
    // Worked trace for "stealing follows note-on age": four voices take 60, 62, 64 and 65 as
    // voices 0 to 3. Restriking 60 renews voice 0's stamp, so voice 1 is now the oldest and takes
    // 67. In "released voices are reused oldest-released first", voice 2 (64) is released before
    // voice 0 (60), so voice 2 is taken. In the pedal case, voice 1 is released by its key and
    // voice 0 only when the pedal lifts, yet voice 0 is taken.
    const Case cases[] = {
        { "unused voices go in index order", 7, false, { on (60), on (62) }, on (64), 2, false },
        { "ninth note steals the oldest note-on", 7, false,
          { on (60), on (61), on (62), on (63), on (64), on (65), on (66), on (67) }, on (72), 0, true },
        { "stealing follows note-on age, not index", 3, false, { on (60), on (62), on (64), on (65), on (60) }, on (67), 1, true },
        { "stealing stays within the voice count", 1, false, { on (60), on (62) }, on (64), 0, true },
        { "a restruck held note keeps its voice", 7, false, { on (60), on (62) }, on (60), 0, true },
        { "a restruck sustained note keeps its voice", 7, false, { on (60), pedal (true), off (60), on (62) }, on (60), 0, true },
        { "without MPE the channel does not matter", 7, false, { on (60, 2) }, on (60, 3), 0, true },
        { "MPE restrike on another channel takes a new voice", 7, true, { on (60, 2) }, on (60, 3), 1, false },
        { "MPE restrike on its own channel keeps its voice", 7, true, { on (60, 2), on (62, 3) }, on (60, 2), 0, true },
        { "released voices are reused oldest-released first", 3, false,
          { on (60), on (62), on (64), on (65), off (64), off (60) }, on (67), 2, false },
        { "a never-used voice goes before a released one", 3, false, { on (60), off (60) }, on (62), 1, false },
        { "a pedal release keeps the note-on stamp", 1, false,
          { on (60), on (62), off (62), pedal (true), off (60), pedal (false) }, on (64), 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player p (c.voicesChoice, c.mpe);
        p.steps (c.before);
        // now() is the start of the coming block, so t is sample 8 of it, where the note arrives.
        const int t = p.now() + 8;
        const int note = c.note.getNoteNumber();
        // Velocity 99 makes the taking voice identifiable by its vel row alone: 99 / 127 × 10 ≈
        // 7.80 V, which the velocity-100 notes in before never produce.
        p.block (maxBlock, { { 8, juce::MidiMessage::noteOn (c.note.getChannel(), note, (juce::uint8) 99) } });

        const int count = c.voicesChoice + 1;
        const float velocity = 99.0f / 127.0f * 10.0f;
        int taken = -1;
        // Only one voice may show that velocity at t; a second match fails the case with both
        // indices.
        for (int v = 0; v < count; ++v)
            if (p.at (vel, v, t) == velocity)
            {
                EXPECT_EQ (taken, -1) << "voices " << taken << " and " << v << " both took the note";
                taken = v;
            }
        EXPECT_EQ (taken, c.voice);
        if (taken < 0)
            continue;
        EXPECT_EQ (p.at (voct, taken, t), pitchOf (note));
        // A restruck or stolen voice is high at t-1 and drops to 0 at t, while a fresh voice rises
        // from 0 at t; both must be high at t+1.
        EXPECT_EQ (p.at (gate, taken, t), c.dips ? 0.0f : 10.0f);
        EXPECT_EQ (p.at (gate, taken, t - 1), c.dips ? 10.0f : 0.0f);
        EXPECT_EQ (p.at (gate, taken, t + 1), 10.0f);
        EXPECT_TRUE (p.mask() & (1u << taken));
    }
}

// Note-on at `position` of one host block, note-off at the same position of the next: the gate
// rises and falls exactly at `sample` of each block, never dips in between, and the voice is
// free from the next block on.
TEST (MidiInTest, EventsLandOnTheirSampleAndOutOfBlockOnesAreNeverLost)
{
    // position is where both events are sent relative to their block, and sample is where the gate
    // must actually change inside each block.
    struct Case
    {
        const char* name;
        int blockSize;
        int position;
        bool tellLength;
        int sample;
    };
    // Positions before the block land on its first sample, and positions at or past its end land
    // on its last. For example, 5000 in a 64-sample block lands on 63, INT_MIN lands on 0, and 150
    // in a 100-sample block lands on 99.
    const Case cases[] = {
        { "first sub-block", 64, 5, true, 5 },
        { "sub-block boundary", 64, 32, true, 32 },
        { "second sub-block", 100, 40, true, 40 },
        { "short last sub-block", 100, 98, true, 98 },
        { "negative position", 64, -7, true, 0 },
        { "far before the block", 100, INT_MIN, true, 0 },
        { "at the block's end", 64, 64, true, 63 },
        { "at the end of a one-sub-block block", 32, 32, true, 31 },
        { "far past the end", 64, 5000, true, 63 },
        { "past the end of a short last sub-block", 100, 150, true, 99 },
        { "at the largest position", 96, INT_MAX, true, 95 },
        { "unknown length, full sub-blocks wait for the next", 64, 40, false, 40 },
        { "unknown length, past the end of a short last sub-block", 100, 150, false, 99 },
        { "unknown length, negative position", 100, -3, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player p;
        p.block (c.blockSize, { { c.position, on (60) } }, c.tellLength);
        p.block (c.blockSize, { { c.position, off (60) } }, c.tellLength);
        // Both blocks play in full whatever the event positions were.
        ASSERT_EQ (p.now(), 2 * c.blockSize);

        const int rise = c.sample, fall = c.blockSize + c.sample;
        for (int i = 0; i < p.now(); ++i)
            ASSERT_EQ (p.at (gate, 0, i), i >= rise && i < fall ? 10.0f : 0.0f) << "sample " << i;
        // A further empty block lets the released voice go free; lamp 0 then shows the idle level
        // of a voice within the count.
        p.block (c.blockSize, {}, c.tellLength);
        EXPECT_EQ (p.mask(), 0u);
        EXPECT_EQ (p.lamp (0), 0.15f);
    }
}

TEST (MidiInTest, GlobalBendFollowsWheelAndRange)
{
    struct Case
    {
        int wheel;
        float range;
        bool mpe;
        int channel;
        // Expected pitch of voice 0 in volts; voice 1 must read exactly 1 V higher.
        double expected;   // V
    };
    // Wheel 0 at range 12 gives -12 / 12 = -1 V. Wheel 16383 reaches 8191 / 8192 of the range
    // because the centre is 8192, and range 0 leaves the pitch unbent.
    const Case cases[] = {
        { 8192, 2, false, 1, 0.0 },
        { 0, 2, false, 1, -2.0 / 12.0 },
        { 16383, 2, false, 1, 8191.0 / 8192.0 * 2.0 / 12.0 },
        { 0, 12, false, 5, -1.0 },
        { 16383, 24, false, 16, 8191.0 / 8192.0 * 2.0 },
        { 0, 0, false, 1, 0.0 },
        { 0, 12, true, 1, -1.0 },   // MPE: channel 1 bends every note by the BEND range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("wheel " + std::to_string (c.wheel) + " range " + std::to_string (c.range) + " channel "
                      + std::to_string (c.channel) + (c.mpe ? " MPE" : ""));
        Player p (7, c.mpe);
        p.run.set ("bend", c.range);
        // The two notes are an octave apart, and in MPE they sit on member channels 2 and 3 while
        // the wheel is on channel 1, so the bend must reach both voices.
        p.steps ({ on (60, c.mpe ? 2 : 1), on (72, c.mpe ? 3 : 1), wheel (c.wheel, c.channel) });
        EXPECT_NEAR (p.last (voct, 0), c.expected, 1e-6);
        EXPECT_NEAR (p.last (voct, 1), 1.0 + c.expected, 1e-6);
    }
}

TEST (MidiInTest, MpeBendsOnlyNotesOfItsChannelSmoothly)
{
    Player p (7, true);
    p.steps ({ on (60, 2), on (64, 3) });
    const int t = p.now();
    // One 4800-sample block, 100 ms, is long enough for the per-note bend to settle.
    p.block (4800, { { 0, wheel (16383, 2) } });

    const double full = 8191.0 / 8192.0 * 48.0 / 12.0;   // 48 semitones until RPN 0/0 says otherwise
    EXPECT_GT (p.at (voct, 0, t), 0.0f);
    EXPECT_LT (p.at (voct, 0, t), 0.01 * full);          // smoothed, not a jump
    // t + 143 is the 144th sample, 3 ms in, where a one-pole smoother with a 3 ms time constant
    // has covered 1 - 1/e of the step.
    EXPECT_NEAR (p.at (voct, 0, t + 143) / full, 1.0 - std::exp (-1.0), 0.02);   // 3 ms time constant
    EXPECT_NEAR (p.last (voct, 0), full, 1e-4);
    // Voice 1 is on channel 3, so it stays exactly at note 64 for the whole block.
    for (int i = t; i < p.now(); ++i)
        ASSERT_EQ (p.at (voct, 1, i), pitchOf (64));

    // A note started on a bent channel starts bent instead of gliding there.
    p.steps ({ wheel (0, 4) });
    const int n = p.now();
    p.steps ({ on (60, 4) });
    EXPECT_NEAR (p.at (voct, 2, n), -4.0, 1e-4);

    // The BEND knob scales only the global bend.
    p.run.set ("bend", 24.0f);
    // The global wheel is still at centre, so raising BEND must leave voice 2 at -4 V.
    p.block (maxBlock);
    EXPECT_NEAR (p.last (voct, 2), -4.0, 1e-4);
}

// RPN 0/0 data entry sets the member channels' bend range, on channels 2 to 16 in MPE mode only.
TEST (MidiInTest, MpeBendRangeFollowsRpnOnMemberChannels)
{
    struct Case
    {
        const char* name;
        bool mpe;
        std::vector<juce::MidiMessage> messages;
        double range;   // semitones
    };
    // Selects RPN msb/lsb with CC 101 and 100, then sends data entry CC 6, all on one channel.
    const auto rpn = [] (int msb, int lsb, int value, int channel)
    {
        return std::vector<juce::MidiMessage> { cc (101, msb, channel), cc (100, lsb, channel), cc (6, value, channel) };
    };
    const auto join = [] (std::vector<juce::MidiMessage> a, const std::vector<juce::MidiMessage>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    // The cases show the data value held between 1 and 96 semitones: 127 gives 96 and 0 gives 1.
    // An RPN only counts when it is selected on the same channel that sends the data.
    const Case cases[] = {
        { "no RPN: 48", true, {}, 48 },
        { "channel 2, 127 gives 96", true, rpn (0, 0, 127, 2), 96 },
        { "channel 2, 0 gives 1", true, rpn (0, 0, 0, 2), 1 },
        { "channel 16, 12", true, rpn (0, 0, 12, 16), 12 },
        { "channel 1 is not a member channel", true, rpn (0, 0, 12, 1), 48 },
        { "other RPN selected", true, rpn (0, 1, 12, 2), 48 },
        { "data entry without RPN", true, { cc (6, 12, 2) }, 48 },
        { "MPE off ignores it", false, rpn (0, 0, 12, 2), 48 },
        { "all notes off deselects the RPN", true, join (rpn (0, 0, 24, 2), { cc (123, 0, 2), cc (6, 12, 2) }), 24 },
        { "RPN selected on another channel", true, join ({ cc (101, 0, 3), cc (100, 0, 3) }, { cc (6, 12, 2) }), 48 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player p (7, c.mpe);
        p.steps (c.messages);
        // MPE is on before the measured note in every case, so the MPE-off case measures a range
        // that was sent while MPE was off.
        p.run.set ("mpe", 1.0f);
        p.steps ({ on (60, 2), wheel (16383, 2) });
        p.block (4800);
        // Full wheel up is 8191 / 8192 of the range; for example, 12 semitones gives about 0.99988
        // V.
        EXPECT_NEAR (p.last (voct, 0), 8191.0 / 8192.0 * c.range / 12.0, 1e-4);
    }
}

// Each case plays `before` one message per block (glide 50 ms, so a glide is visible), then
// `last` at sample 8 of a block, and checks the gate and the pitch around it.
TEST (MidiInTest, OneVoiceAndLegatoModesFollowTheHeldKeys)
{
    // jumps means the pitch is already at the target at t; glides means that 5 ms later it lies
    // between 5% and 95% of the way there.
    enum Pitch { jumps, glides };
    struct Case
    {
        const char* name;
        int voicesChoice;
        float glideMs;
        std::vector<juce::MidiMessage> before;
        juce::MidiMessage last;
        // dips is a one-sample gate drop at t, and gateAfter is the gate level from t+1 onward.
        bool dips;
        bool gateAfter;
        int note;          // the pitch the voice heads for
        Pitch pitch;
    };
    const Case cases[] = {
        { "legato: second key slides without a gate", legatoChoice, 50, { on (60) }, on (64), false, true, 64, glides },
        { "legato: release returns to the held key", legatoChoice, 50, { on (60), on (64) }, off (64), false, true, 60, glides },
        { "legato: restriking the only held key keeps the gate", legatoChoice, 50, { on (60) }, on (60), false, true, 60, jumps },
        { "legato: a new phrase starts without glide", legatoChoice, 50, { on (60), off (60) }, on (67), false, true, 67, jumps },
        { "legato: a key while only the pedal holds retriggers", legatoChoice, 50,
          { pedal (true), on (60), off (60) }, on (64), true, true, 64, jumps },
        { "legato: last key up closes the gate", legatoChoice, 50, { on (60), on (64), off (60) }, off (64), false, false, 64, jumps },
        { "one voice: overlapping key dips and glides", 0, 50, { on (60) }, on (64), true, true, 64, glides },
        { "one voice: restriking the held key dips", 0, 50, { on (60) }, on (60), true, true, 60, jumps },
        { "one voice: release falls back without a dip", 0, 50, { on (60), on (64) }, off (64), false, true, 60, glides },
        { "one voice: without glide it jumps back", 0, 0, { on (60), on (64) }, off (64), false, true, 60, jumps },
        { "one voice: a key it does not play only leaves the stack", 0, 50, { on (60), on (64) }, off (60), false, true, 64, jumps },
        { "one voice: the pedal holds the last key", 0, 0, { pedal (true), on (60) }, off (60), false, true, 60, jumps },
        { "one voice: last key up closes the gate", 0, 0, { on (60) }, off (60), false, false, 60, jumps },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player p (c.voicesChoice, false, c.glideMs);
        p.steps (c.before);
        p.block (24000);   // let any glide settle
        // The event goes at sample 8 of the next block, so t is its absolute index.
        const int t = p.now() + 8;
        p.block (maxBlock, { { 8, c.last } });
        p.block (24000);

        // The gate must hold this level at every sample after t, through the whole settling block.
        const float high = c.gateAfter ? 10.0f : 0.0f;
        EXPECT_EQ (p.at (gate, 0, t), c.dips ? 0.0f : high);
        EXPECT_EQ (p.at (gate, 0, t + 1), high);
        for (int i = t + 1; i < p.now(); ++i)
            ASSERT_EQ (p.at (gate, 0, i), high) << "sample " << i;

        // from is the settled pitch just before the event.
        const float from = p.at (voct, 0, t - 1), to = pitchOf (c.note);
        if (c.pitch == jumps)
        {
            EXPECT_NEAR (p.at (voct, 0, t), to, 1e-4);
        }
        else
        {
            const float midway = p.at (voct, 0, t + 240);   // 5 ms in
            EXPECT_GT (std::abs (midway - from), 0.05f * std::abs (to - from));
            EXPECT_LT (std::abs (midway - from), 0.95f * std::abs (to - from));
        }
        EXPECT_NEAR (p.last (voct, 0), to, 1e-4);
        // These modes use voice 0 only, so every other lamp stays dark.
        for (int v = 1; v < maxChannels; ++v)
            EXPECT_EQ (p.lamp (v), 0.0f);
    }
}

TEST (MidiInTest, OneVoiceRemembersThirtyTwoKeys)
{
    Player p (0);
    // Keys 40 to 72 arrive, and the last, 72, sounds.
    for (int k = 0; k < 33; ++k)
        p.steps ({ on (40 + k) });
    EXPECT_EQ (p.last (voct, 0), pitchOf (72));

    // Releasing the 32 remembered keys leaves the 33rd sounding, but it is forgotten: after
    // another key comes and goes, the voice stops instead of returning to it.
    for (int k = 0; k < 32; ++k)
        p.steps ({ off (40 + k) });
    EXPECT_EQ (p.last (gate, 0), 10.0f);
    EXPECT_EQ (p.last (voct, 0), pitchOf (72));
    p.steps ({ on (80), off (80) });
    EXPECT_EQ (p.last (gate, 0), 0.0f);
}

TEST (MidiInTest, PedalHoldsReleasedVoicesUntilLifted)
{
    Player p (3);
    // Choice 3 gives four voices: 60 and 64 take voices 0 and 1 and 67 takes voice 2. All three
    // keys are released under the pedal, so all three gates stay high.
    p.steps ({ on (60), on (64), pedal (true), off (60), off (64), on (67), off (67) });
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ (p.last (gate, v), 10.0f) << v;
    EXPECT_EQ (p.mask(), 0b111u);

    const int t = p.now() + 8;
    p.block (maxBlock, { { 8, pedal (false) } });
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ (p.at (gate, v, t - 1), 10.0f) << v;
        EXPECT_EQ (p.at (gate, v, t), 0.0f) << v;
    }
    EXPECT_EQ (p.mask(), 0b111u);   // they sounded in this sub-block
    p.block (maxBlock);
    EXPECT_EQ (p.mask(), 0u);
}

TEST (MidiInTest, NoteOffsInMpeReleaseOnlyTheirChannel)
{
    Player p (7, true);
    // The same note on two channels takes two voices, and the off on channel 2 closes only voice
    // 0.
    p.steps ({ on (60, 2), on (60, 3), off (60, 2) });
    EXPECT_EQ (p.last (gate, 0), 0.0f);
    EXPECT_EQ (p.last (gate, 1), 10.0f);
    p.steps ({ on (60, 3, 0) });   // velocity 0 is a note-off
    EXPECT_EQ (p.last (gate, 1), 0.0f);
}

TEST (MidiInTest, AllNotesOffEndsEveryVoiceAndResetsChannels)
{
    for (int number : { 120, 123 })
    {
        SCOPED_TRACE ("CC " + std::to_string (number));
        Player p (3, true);
        // The global wheel is at 0 on channel 1, which is -2/12 V at the default BEND range.
        // Channel 2 is bent fully up, and the pedal holds note 64 after its release.
        p.steps ({ wheel (0, 1), cc (1, 127), on (60, 2), on (64, 3), wheel (16383, 2), cc (74, 127, 2),
                   juce::MidiMessage::channelPressureChange (3, 127), pedal (true), off (64, 3) });
        p.block (4800);
        const float global = -2.0f / 12.0f;
        // Note 60 bent up about 48 semitones lies near 4 V, well above 3 V.
        EXPECT_GT (p.last (voct, 0), 3.0f);
        EXPECT_GT (p.last (slide, 0), 9.9f);
        EXPECT_GT (p.last (press, 1), 9.9f);
        const float modBefore = p.last (mod, 0);

        const int t = p.now() + 8;
        // Sent on channel 9, which holds no note, yet it must end every voice.
        p.block (maxBlock, { { 8, cc (number, 0, 9) } });
        EXPECT_EQ (p.at (gate, 0, t), 0.0f);
        EXPECT_EQ (p.at (gate, 1, t), 0.0f);   // the pedal does not hold them
        p.block (4800);
        EXPECT_EQ (p.mask(), 0u);
        EXPECT_NEAR (p.last (voct, 0), global, 1e-4);   // per-note bend gone, global bend kept
        EXPECT_NEAR (p.last (slide, 0), 0.0f, 1e-3);
        EXPECT_NEAR (p.last (press, 1), 0.0f, 1e-3);
        // The mod wheel is not reset, so it either holds its value or keeps gliding up toward
        // full.
        EXPECT_GE (p.last (mod, 0), modBefore);

        // The pedal is up again: a key release closes its gate.
        p.steps ({ on (67, 2), off (67, 2) });
        EXPECT_EQ (p.mask(), 0u);
    }
}

TEST (MidiInTest, PressureFollowsTheLargerOfKeyAndChannelPressure)
{
    Player p (7);
    // Channel pressure 40 is sent, then key pressure 100 on note 64 and 127 on note 50, which is
    // not playing. Voice 0 gets 40, and voice 1 gets the larger 100.
    p.steps ({ on (60), on (64), juce::MidiMessage::channelPressureChange (1, 40),
               juce::MidiMessage::aftertouchChange (1, 64, 100), juce::MidiMessage::aftertouchChange (1, 50, 127) });
    p.block (4800);
    EXPECT_NEAR (p.last (press, 0), 40.0 / 127.0 * 10.0, 1e-4);
    EXPECT_NEAR (p.last (press, 1), 100.0 / 127.0 * 10.0, 1e-4);

    // In MPE mode key pressure must come on the note's own channel.
    Player m (7, true);
    // Key pressure and slide arrive on channel 3 for note 60, which plays on channel 2, so voice 0
    // ignores both.
    m.steps ({ on (60, 2), juce::MidiMessage::aftertouchChange (3, 60, 127), cc (74, 64, 3) });
    m.block (4800);
    EXPECT_EQ (m.last (press, 0), 0.0f);
    EXPECT_EQ (m.last (slide, 0), 0.0f);
    m.steps ({ juce::MidiMessage::aftertouchChange (2, 60, 127), cc (74, 64, 2) });
    m.block (4800);
    EXPECT_NEAR (m.last (press, 0), 10.0, 1e-4);
    EXPECT_NEAR (m.last (slide, 0), 64.0 / 127.0 * 10.0, 1e-4);

    // A new note starts at its channel's pressure and slide instead of gliding up from 0.
    m.steps ({ juce::MidiMessage::channelPressureChange (5, 40), cc (74, 90, 5) });
    const int t = m.now();
    m.steps ({ on (67, 5) });
    EXPECT_NEAR (m.at (press, 1, t), 40.0 / 127.0 * 10.0, 1e-4);
    EXPECT_NEAR (m.at (slide, 1, t), 90.0 / 127.0 * 10.0, 1e-4);
}

TEST (MidiInTest, VoiceLampsShowHeldVoicesWithinTheVoiceCount)
{
    struct Case
    {
        int voicesChoice;
        int held;
    };
    // Choice 15 is sixteen voices, all held; choice 3 is four voices with two held; LEG is one
    // voice held; choice 7 has no notes.
    for (const auto& c : { Case { 15, 16 }, Case { 3, 2 }, Case { legatoChoice, 1 }, Case { 7, 0 } })
    {
        SCOPED_TRACE ("choice " + std::to_string (c.voicesChoice) + ", " + std::to_string (c.held) + " held");
        Player p (c.voicesChoice);
        for (int k = 0; k < c.held; ++k)
            p.steps ({ on (60 + k) });
        p.block (maxBlock);

        const int count = c.voicesChoice < legatoChoice ? c.voicesChoice + 1 : 1;
        for (int v = 0; v < displayValueCount; ++v)
            EXPECT_EQ (p.lamp (v), v < c.held ? 1.0f : (v < count ? 0.15f : 0.0f)) << "lamp " << v;
        EXPECT_EQ (p.mask(), (1u << c.held) - 1u);
        for (const char* o : { voct, gate, vel, mod, press, slide })
            EXPECT_EQ (p.run.channels (o), o == mod ? 1 : count) << "output " << o;
    }
}

TEST (MidiInTest, ChangingTheModeEndsAllNotes)
{
    struct Case
    {
        const char* name;
        const char* param;
        float value;
    };
    const Case cases[] = {
        { "voice count", "voices", 3 },
        { "legato", "voices", legatoChoice },
        { "MPE switch", "mpe", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player p (0);
        // One key is held with the pedal down before the parameter changes.
        p.steps ({ on (60), pedal (true) });
        p.run.set (c.param, c.value);
        p.block (maxBlock);
        EXPECT_EQ (p.last (gate, 0), 0.0f);
        EXPECT_EQ (p.mask(), 0u);
        // A release now closes the gate, so the pedal was cleared along with the notes.
        p.steps ({ on (62), off (62) });   // the pedal was lifted too
        EXPECT_EQ (p.mask(), 0u);
    }
}

TEST (MidiInTest, GlideClosesNinetyNinePercentInItsTime)
{
    for (float ms : { 20.0f, 100.0f, 1000.0f })
    {
        SCOPED_TRACE (std::to_string (ms) + " ms");
        Player p (0, false, ms);
        // Note 72 plays and is released, then two seconds let the voice settle at 1 V.
        p.steps ({ on (72), off (72) });
        p.block (48000 * 2);
        const int t = p.now();
        p.steps ({ on (48) });   // the same voice, gliding down from 1 V to -1 V
        // Glide time in samples; for example, 20 ms is 960 samples.
        const int n = (int) std::lround (ms * 0.001 * rate);
        p.block (n);
        // Share of the 2 V span covered after i samples.
        const auto fraction = [&] (int i) { return (1.0 - p.at (voct, 0, t + i)) / 2.0; };
        // An exponential that closes 99% at n has the form 1 - e^(-4.6 i / n), since ln 100 ≈ 4.6;
        // halfway, it has covered 1 - e^(-2.3).
        EXPECT_NEAR (fraction (n / 2), 1.0 - std::exp (-2.3), 0.01);
        EXPECT_NEAR (fraction (n - 1), 0.99, 0.002);
    }
}

TEST (MidiInTest, ModWheelIsMonoAndGlidesPerSampleAtAnyRate)
{
    for (double sampleRate : { 48000.0, 96000.0 })
    {
        Player p (15, false, 0.0f, sampleRate);
        p.steps ({ on (60), cc (1, 127) });
        // The controller arrives at sample 0 of its 32-sample block, so 968 more samples make 1000
        // samples of mod glide.
        p.block (1000 - 32);
        EXPECT_EQ (p.run.channels (mod), 1);
        // The same per-sample coefficient of 0.998 holds at both rates: 10 × (1 - 0.998^1000) ≈
        // 8.65 V.
        EXPECT_NEAR (p.last (mod, 0), 10.0 * (1.0 - std::pow (0.998, 1000)), 1e-3);
    }
}

TEST (MidiInTest, VoicesRunOnWithoutMidiAndAreNeverCulled)
{
    Player p (7);
    p.steps ({ on (60), on (72), off (72) });

    // MIDI stops reaching the module, and the host culls voices while reporting none active; both
    // voices must keep playing anyway.
    p.run.passMidi = false;
    p.run.host.voiceCulling = true;
    p.run.host.activeVoices = 0;
    p.block (maxBlock);
    for (int i = p.now() - maxBlock; i < p.now(); ++i)
    {
        ASSERT_EQ (p.at (gate, 0, i), 10.0f);
        // Voice 1 was released from note 72 and stays at 1 V.
        ASSERT_EQ (p.at (voct, 1, i), 1.0f);   // a released voice keeps its pitch
    }
    // Only voice 0 is still held.
    EXPECT_EQ (p.mask(), 1u);
}

TEST (MidiInTest, MalformedEventsAreIgnored)
{
    Player p (7);
    // A two-byte note-on, a sysex message and a two-byte pitch bend; none of them may start a
    // voice or move the pitch.
    const juce::uint8 runtNoteOn[] = { 0x90, 60 };
    const juce::uint8 sysex[] = { 0xf0, 0x90, 0x3c, 0x64, 0xf7 };
    const juce::uint8 runtBend[] = { 0xe0, 0x7f };
    p.block (maxBlock, { { 0, juce::MidiMessage (runtNoteOn, 2) }, { 1, juce::MidiMessage (sysex, 5) },
                         { 2, juce::MidiMessage (runtBend, 2) } });
    EXPECT_EQ (p.mask(), 0u);
    EXPECT_EQ (p.last (voct, 0), 0.0f);
}
} // namespace
} // namespace vond
