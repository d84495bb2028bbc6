/*
 * Checks how Rack::process turns one host block into work for its module graph, driving a Rack
 * through EngineHost and watching it through small fake modules. Constant supplies fixed output
 * samples. Recorder keeps every ProcessContext, input snapshot and first-sub-block MIDI it
 * receives. SteadyOutput writes a known stereo pair, so gains can be read off the host buffer.
 * Each test builds a rack with place or placeModule, runs host blocks, then checks one area:
 * sub-block cutting, tempo fallbacks, input cleaning and crossfades, output summing, patch-load
 * fades, macros, voice masks, held notes, panic or graph retirement. Placing a module publishes a
 * pending graph, and a later block takes it up.
 */
#include "engine/OutputModule.h"
#include "engine/Rack.h"
#include "engine/Registry.h"
#include "tests/support/EngineHost.h"
#include "tests/support/RackBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace vond
{
namespace
{
using test::add;
using test::Bytes;
using test::controller;
using test::FakeModule;
using test::fakeAdsrSpec;
using test::fakeMidiInSpec;
using test::fakeSpec;
using test::noteOff;
using test::noteOn;
using test::placeModule;
using Host = test::EngineHost;

// Used as raw input samples and as macro values; the rack must clean or ignore them.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Output 0 holds whatever the test writes into it; process leaves it alone.
struct Constant : FakeModule
{
    // Fills every channel and sample of output 0 up front. When perSample is given, it repeats
    // along the block on every channel (sample i reads perSample[i % size]). Otherwise channel c
    // reads perChannel[c], and channels past its end read 0. For example, perChannel {1, 2} gives
    // channel 0 all 1s, channel 1 all 2s and the rest 0.
    explicit Constant (int channels, std::vector<float> perChannel = {}, std::vector<float> perSample = {})
    {
        outputs[0].channels = channels;
        for (int c = 0; c < maxChannels; ++c)
            for (int i = 0; i < maxBlock; ++i)
                outputs[0].data[c][i] = ! perSample.empty() ? perSample[(size_t) i % perSample.size()]
                                        : (size_t) c < perChannel.size() ? perChannel[(size_t) c] : 0.0f;
    }
    // Left empty so the filled buffer stays as built; tests change channels directly between runs.
    void process (const ProcessContext&) override {}
};

// Everything the engine handed a module in one process call.
struct Call
{
    // A copy, so start, numSamples, tempo and voice fields can be checked after the run.
    ProcessContext ctx;
    // 0 when the module has no inputs; otherwise the channel count of input 0 as the engine left
    // it.
    int inputChannels = 0;
    // Snapshot of all maxChannels by maxBlock samples of input 0, so crossfades can be checked
    // sample by sample.
    float input[maxChannels][maxBlock] {};
    std::vector<std::pair<int, std::vector<uint8_t>>> events;   // the whole block's, on its first sub-block
};

// Records its calls; reports `voices` as its active voices, or `voicesOnCall` on one call only.
struct Recorder : FakeModule
{
    // Pass fakeMidiInSpec or fakeAdsrSpec to give the recorder the kind the voice-mask tests need.
    explicit Recorder (const ModuleSpec& description = fakeSpec()) : FakeModule (description) {}

    // Records before calling FakeModule::process. MIDI is copied only when ctx.start is 0, so a
    // block's events are stored once, with positions relative to the whole host block.
    void process (const ProcessContext& ctx) override
    {
        Call call;
        call.ctx = ctx;
        call.inputChannels = inputs.empty() ? 0 : inputs[0].channels;
        if (! inputs.empty())
            std::copy (&inputs[0].data[0][0], &inputs[0].data[0][0] + maxChannels * maxBlock, &call.input[0][0]);
        if (ctx.start == 0)
            for (const auto e : *ctx.midi)
                call.events.push_back ({ e.samplePosition, { e.data, e.data + e.numBytes } });
        calls.push_back (std::move (call));
        FakeModule::process (ctx);
    }

    // With voicesOnCall set, reports voices only while calls.size() - 1 equals it, that is, right
    // after that call was recorded. For example, voicesOnCall 3 reports voices after the fourth
    // process call and 0 before and after it.
    uint32_t activeVoices() const override
    {
        if (voicesOnCall >= 0)
            return (int) calls.size() - 1 == voicesOnCall ? voices : 0u;
        return voices;
    }

    // Counts panic releases; the panic tests expect exactly one per request.
    void releaseNotes() override { ++released; }

    std::vector<Call> calls;
    uint32_t voices = 0;
    // -1 means no single call is singled out, so voices is reported every time.
    int voicesOnCall = -1;
    int released = 0;
};

// An OUTPUT that plays a constant pair, so that gains can be read off the host buffer.
struct SteadyOutput : OutputModule
{
    SteadyOutput (float l, float r) : leftValue (l), rightValue (r) {}

    // Writes the same pair over the sub-block, so any other value in the host buffer comes from
    // the rack's gain or summing.
    void process (const ProcessContext& ctx) override
    {
        std::fill (left, left + ctx.numSamples, leftValue);
        std::fill (right, right + ctx.numSamples, rightValue);
    }

    float leftValue, rightValue;
};

// Builds M from args and places it at row and hp. Returns the shared pointer so the test can
// inspect the module the rack runs; placeModule, used directly elsewhere, returns the id instead.
template <typename M, typename... Args>
std::shared_ptr<M> place (Rack& rack, int row, int hp, Args&&... args)
{
    auto module = std::make_shared<M> (std::forward<Args> (args)...);
    placeModule (rack, module, row, hp);
    return module;
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessSubBlocks, HostBlocksAreCutIntoSubBlocksOfAtMost32)
{
    // A host block length n with the expected start and length of each sub-block it is cut into.
    struct Case { int n; std::vector<int> starts, lengths; };
    // The last sub-block takes the remainder: 100 gives 32, 32, 32, 4 starting at 0, 32, 64, 96.
    const Case cases[] = {
        { 1, { 0 }, { 1 } },
        { 31, { 0 }, { 31 } },
        { 32, { 0 }, { 32 } },
        { 33, { 0, 32 }, { 32, 1 } },
        { 100, { 0, 32, 64, 96 }, { 32, 32, 32, 4 } },
        { 128, { 0, 32, 64, 96 }, { 32, 32, 32, 32 } },
    };
    for (const auto& c : cases)
    {
        Rack rack;
        auto recorder = place<Recorder> (rack, 0, 0);
        Host host (rack);
        host.run (c.n);

        std::vector<int> starts, lengths;
        for (const auto& call : recorder->calls)
        {
            starts.push_back (call.ctx.start);
            lengths.push_back (call.ctx.numSamples);
            // Every sub-block sees the whole block's length, the host's own MIDI buffer and the
            // rack's sample rate.
            EXPECT_EQ (call.ctx.blockSamples, c.n) << c.n;
            EXPECT_EQ (call.ctx.midi, &host.midi) << c.n;
            EXPECT_EQ (call.ctx.sampleRate, rack.sampleRate);
        }
        EXPECT_EQ (starts, c.starts) << c.n;
        EXPECT_EQ (lengths, c.lengths) << c.n;
    }
}

TEST (RackProcessSubBlocks, EmptyBlockRunsNothingButPublishesChannelsAndTracksNotes)
{
    Rack rack;
    auto source = place<Constant> (rack, 0, 0, 5);
    auto recorder = place<Recorder> (rack, 0, 10);
    Host host (rack);
    add (host.midi, noteOn (2, 61, 80), 0);
    // A zero-length block makes no process call, yet it still takes the graph, publishes channel
    // counts and tracks the note.
    host.run (0);

    EXPECT_TRUE (recorder->calls.empty());
    EXPECT_EQ (rack.current->modules.size(), 2u);   // the graph was still taken
    EXPECT_EQ (source->outputChannels[0].load(), 5);
    // heldNotes is indexed by MIDI channel minus one, so channel 2 is row 1.
    EXPECT_EQ (rack.heldNotes[1][61], 80);
}

TEST (RackProcessSubBlocks, WithoutAGraphTheOutputIsSilentAndAPanicWaits)
{
    Rack rack;
    Host host (rack);
    std::fill (host.data[0].begin(), host.data[0].end(), 0.0f);
    // With no graph, a requested panic stays pending rather than being dropped.
    rack.resetRequested = true;
    add (host.midi, noteOn (1, 60, 100), 3);
    host.run (64);
    EXPECT_EQ (host.channel (0), std::vector<float> (64, 0.0f));
    EXPECT_TRUE (rack.resetRequested.load());
    EXPECT_EQ (rack.heldNotes[0][60], 100);   // notes are followed even so

    // Placing a module publishes a graph. The next block runs the waiting panic once, clears the
    // flag and forgets the held note.
    auto recorder = place<Recorder> (rack, 0, 0);
    host.run (64);
    EXPECT_EQ (recorder->released, 1);
    EXPECT_FALSE (rack.resetRequested.load());
    EXPECT_EQ (rack.heldNotes[0][60], 0);
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessHost, TempoAndPositionFallBackWhenTheHostCannotBeTrusted)
{
    // Host transport values in, then the values each sub-block must receive.
    struct Case
    {
        double bpm, ppq;
        bool playing, valid;
        double expectBpm, expectPpq;
        bool expectPlaying, expectValid;
    };
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();
    // In this table, a bpm that is not finite, or is 0 or 1, falls back to 120; 1.5 passes, and
    // 5000 is clamped to 2000. A ppq that is not finite or reaches ±1e9 (while -999999999 passes)
    // becomes 0 and clears both playing and hostPositionValid. When playing is false, a valid
    // position is kept.
    const Case cases[] = {
        { 140.0, 8.5, true, true, 140.0, 8.5, true, true },
        { dnan, 1.0, true, true, 120.0, 1.0, true, true },
        { dinf, 1.0, true, true, 120.0, 1.0, true, true },
        { -dinf, 1.0, true, true, 120.0, 1.0, true, true },
        { 0.0, 1.0, true, true, 120.0, 1.0, true, true },
        { 1.0, 1.0, true, true, 120.0, 1.0, true, true },
        { 1.5, 1.0, true, true, 1.5, 1.0, true, true },
        { 2000.0, 1.0, true, true, 2000.0, 1.0, true, true },
        { 5000.0, 1.0, true, true, 2000.0, 1.0, true, true },
        { 120.0, 2.0e9, true, true, 120.0, 0.0, false, false },
        { 120.0, -1.0e9, true, true, 120.0, 0.0, false, false },
        { 120.0, -999999999.0, true, true, 120.0, -999999999.0, true, true },
        { 120.0, dnan, true, true, 120.0, 0.0, false, false },
        { 120.0, dinf, true, true, 120.0, 0.0, false, false },
        { 120.0, 4.0, false, true, 120.0, 4.0, false, true },
        { 120.0, 0.0, false, false, 120.0, 0.0, false, false },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        Rack rack;
        auto recorder = place<Recorder> (rack, 0, 0);
        Host host (rack);
        host.bpm = c.bpm;
        host.ppq = c.ppq;
        host.playing = c.playing;
        host.positionValid = c.valid;
        // 40 samples make two sub-blocks (32 and 8), and both must carry the same values.
        host.run (40);

        ASSERT_EQ (recorder->calls.size(), 2u);
        for (const auto& call : recorder->calls)
        {
            EXPECT_EQ (call.ctx.bpm, c.expectBpm) << "case " << i;
            EXPECT_EQ (call.ctx.ppq, c.expectPpq) << "case " << i;
            EXPECT_EQ (call.ctx.playing, c.expectPlaying) << "case " << i;
            EXPECT_EQ (call.ctx.hostPositionValid, c.expectValid) << "case " << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessInputs, ValuesAreCleanedAsTheyAreCopied)
{
    const std::vector<float> raw { nan, 5000.0f, -1.0e30f, inf, -inf, 0.25f, -999.5f, 1000.5f };
    // The value each raw sample must read after copying: NaN becomes 0, finite values clamp to
    // ±1000, and infinities go to the limit of their sign.
    const std::vector<float> clean { 0.0f, 1000.0f, -1000.0f, 1000.0f, -1000.0f, 0.25f, -999.5f, 1000.0f };

    Rack rack;
    const int source = placeModule (rack, std::make_shared<Constant> (1, std::vector<float> {}, raw), 0, 0);
    auto recorder = place<Recorder> (rack, 0, 10);
    rack.connect (source, 0, recorder->id, 0, 0);
    Host host (rack);

    // This first block fades the new cable in, so only bounds are checked, not exact values.
    host.run (32);   // the fade in from silence: never a NaN or a value beyond 1000
    for (int i = 0; i < 32; ++i)
    {
        const float v = recorder->calls.back().input[0][i];
        EXPECT_FALSE (std::isnan (v)) << i;
        EXPECT_LE (std::abs (v), 1000.0f) << i;
    }

    // Together with the 32 samples above, the 64-sample fade is over before this run's second
    // sub-block, whose input must be exactly the cleaned values.
    host.run (64);
    const auto& call = recorder->calls.back();
    ASSERT_EQ (call.inputChannels, 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (call.input[0][i], clean[(size_t) i % clean.size()]) << i;
}

TEST (RackProcessInputs, RepatchCrossfadesOver64SamplesFromEverySourceChannel)
{
    // From a 4-voice source (voice c at 1 + c) to a mono one (-2), which feeds all four voices.
    Rack rack;
    // Voice c carries 1 + c on four channels.
    const int poly = placeModule (rack, std::make_shared<Constant> (4, std::vector<float> { 1, 2, 3, 4 }), 0, 0);
    const int mono = placeModule (rack, std::make_shared<Constant> (1, std::vector<float> { -2.0f }), 0, 10);
    auto recorder = place<Recorder> (rack, 0, 20);
    rack.connect (poly, 0, recorder->id, 0, 0);
    Host host (rack);
    // 96 samples let the first cable's fade-in finish before the repatch.
    host.run (96);

    rack.connect (mono, 0, recorder->id, 0, 0);
    recorder->calls.clear();
    // Three sub-blocks: the first two cover the 64-sample crossfade, and the third hears only the
    // new source.
    host.run (96);
    ASSERT_EQ (recorder->calls.size(), 3u);

    for (int sub = 0; sub < 2; ++sub)
    {
        const auto& call = recorder->calls[(size_t) sub];
        ASSERT_EQ (call.inputChannels, 4) << sub;
        for (int c = 0; c < 4; ++c)
        {
            for (int i = 0; i < 32; ++i)
            {
                // Example: channel 2 starts at 3. At sub 1, i 16, the weight is 48/64 = 0.75, so
                // it reads 3 + (-5)(0.75) = -0.75. The input keeps four channels during the fade,
                // and the mono -2 feeds each one.
                const float from = 1.0f + (float) c, weight = (float) (sub * 32 + i) / 64.0f;
                EXPECT_EQ (call.input[c][i], from + (-2.0f - from) * weight) << sub << " " << c << " " << i;
            }
        }
    }
    EXPECT_EQ (recorder->calls[2].inputChannels, 1);
    EXPECT_EQ (recorder->calls[2].input[0][0], -2.0f);
    // Once the fade ends, the old source is dropped.
    EXPECT_EQ (recorder->inputs[0].previousSource, nullptr);
}

TEST (RackProcessInputs, UnpluggingFadesToSilenceAndReportsUnpatchedInTheSubBlockEndingTheFade)
{
    Rack rack;
    const int source = placeModule (rack, std::make_shared<Constant> (1, std::vector<float> { 3.0f }), 0, 0);
    auto recorder = place<Recorder> (rack, 0, 10);
    rack.connect (source, 0, recorder->id, 0, 0);
    Host host (rack);
    host.run (96);
    // The source's connected flag follows whether a cable leaves it.
    EXPECT_TRUE (rack.current->modules[0]->outputs[0].connected);

    // Removes the only cable, which is index 0.
    rack.removeCable (0);
    recorder->calls.clear();
    host.run (96);
    ASSERT_EQ (recorder->calls.size(), 3u);
    EXPECT_FALSE (rack.current->modules[0]->outputs[0].connected);

    EXPECT_EQ (recorder->calls[0].inputChannels, 1);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (recorder->calls[0].input[0][i], 3.0f - 3.0f * (float) i / 64.0f) << i;
    // The second sub-block finishes the fade at sample 63 and already reports 0 channels.
    EXPECT_EQ (recorder->calls[1].inputChannels, 0);
    EXPECT_EQ (recorder->calls[2].inputChannels, 0);
}

TEST (RackProcessInputs, OnlyChangedInputsFade)
{
    Rack rack;
    const int source = placeModule (rack, std::make_shared<Constant> (1, std::vector<float> { 2.0f }), 0, 0);
    auto recorder = place<Recorder> (rack, 0, 10);
    rack.connect (source, 0, recorder->id, 0, 0);
    Host host (rack);

    host.run (32);   // a freshly patched input fades in from silence
    // A fresh cable fades in from silence over 64 samples: sample 16 reads 2 × 16/64 = 0.5.
    EXPECT_EQ (recorder->calls.back().input[0][0], 0.0f);
    EXPECT_EQ (recorder->calls.back().input[0][16], 0.5f);
    host.run (64);

    // The new graph keeps the same cable, so its input plays at the full 2.0 from the first
    // sample.
    place<Recorder> (rack, 1, 0);   // a new graph; the cable stays
    recorder->calls.clear();
    host.run (32);
    ASSERT_EQ (recorder->calls.size(), 1u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (recorder->calls[0].input[0][i], 2.0f) << i;
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessOutput, OutputModulesAreSummedIntoTheHostChannelsItHas)
{
    for (int channels : { 1, 2, 3 })
    {
        Rack rack;
        // Left sums to 0.25 + 0.125 = 0.375 and right to -0.5 + 0.0625 = -0.4375. A mono host gets
        // only the left sum, and a third host channel stays 0.
        place<SteadyOutput> (rack, 0, 0, 0.25f, -0.5f);
        place<SteadyOutput> (rack, 1, 0, 0.125f, 0.0625f);
        Host host (rack, channels);
        host.run (50);

        EXPECT_EQ (host.channel (0), std::vector<float> (50, 0.375f)) << channels;
        if (channels >= 2)
            EXPECT_EQ (host.channel (1), std::vector<float> (50, -0.4375f)) << channels;
        if (channels >= 3)
            EXPECT_EQ (host.channel (2), std::vector<float> (50, 0.0f)) << channels;
    }
}

TEST (RackProcessOutput, OutputChannelCountsArePublishedEveryBlock)
{
    Rack rack;
    auto source = place<Constant> (rack, 0, 0, 7);
    Host host (rack);
    host.run (16);
    EXPECT_EQ (source->outputChannels[0].load(), 7);
    // Output 1, which Constant never sets, is published as 1.
    EXPECT_EQ (source->outputChannels[1].load(), 1);

    // Changed directly between blocks, so the count must be read again each block.
    source->outputs[0].channels = 12;
    host.run (16);
    EXPECT_EQ (source->outputChannels[0].load(), 12);
}

// ---------------------------------------------------------------------------------------------

// A playing rack at 48000 Hz: a steady OUTPUT (0.5 each side) and a note held on channel 1.
struct FadeRig
{
    FadeRig()
    {
        // Set before any graph ran; the first graph plays at full gain at once, as the first fade
        // test checks.
        rack.fadeOnNextPublish = true;   // asked before anything ran: absorbed
        output = place<SteadyOutput> (rack, 0, 0, 0.5f, 0.5f);
        // The note stays held, so every later swap has a note to resend.
        add (host.midi, noteOn (1, 60, 100), 5);
        host.run (128);
    }

    // Publishes a graph with one more recorder in it, asking for a fade as a patch load does.
    std::shared_ptr<Recorder> loadPatch()
    {
        // Set before placing, so the graph that placing publishes asks for a fade.
        rack.fadeOnNextPublish = true;
        return place<Recorder> (rack, 1, 0);
    }

    Rack rack;
    Host host { rack };
    std::shared_ptr<SteadyOutput> output;
};

TEST (RackProcessFade, PatchLoadFadesOutIn289SamplesSwapsAndFadesBackIn)
{
    FadeRig rig;
    EXPECT_EQ (rig.host.channel (0), std::vector<float> (128, 0.5f));   // the first graph plays at once
    auto* first = rig.rack.current;

    auto incoming = rig.loadPatch();
    const auto out = rig.host.record (384, 128);

    // Falling by 1/288 of full gain per sample (6 ms), silent from the 289th sample on while the
    // old graph keeps running.
    EXPECT_NEAR (out[0], 0.5 * (1.0 - 1.0 / 288.0), 1.0e-6);
    // The gain steps down by 1/288 per sample: out[143] is 0.5 × (1 - 144/288) = 0.25, and
    // out[288] is the first silent sample.
    EXPECT_NEAR (out[143], 0.25, 1.0e-5);
    for (int i = 1; i < 288; ++i)
        ASSERT_LT (out[(size_t) i], out[(size_t) i - 1]) << i;
    EXPECT_GT (out[287], 0.0f);
    for (size_t i = 288; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    // The old graph is still current, and the incoming one has not run yet.
    EXPECT_EQ (rig.rack.current, first);
    EXPECT_TRUE (incoming->calls.empty());

    // The next block finds the gain at 0: the new graph starts at its beginning and hears the
    // held note at sample 0.
    const auto in = rig.host.record (384, 128);
    EXPECT_NE (rig.rack.current, first);
    ASSERT_FALSE (incoming->calls.empty());
    // The new graph's first call gets the rack's own retrigger buffer, which holds only the held
    // note at sample 0.
    EXPECT_EQ (incoming->calls[0].ctx.midi, &rig.rack.retriggerMidi);
    EXPECT_EQ (incoming->calls[0].events, (std::vector<std::pair<int, Bytes>> { { 0, noteOn (1, 60, 100) } }));
    // The fifth call is the first of the next 128-sample block.
    EXPECT_EQ (incoming->calls[4].ctx.midi, &rig.host.midi);   // the block after has the host's own

    // The fade-in mirrors the fade-out: 0.5/288 at sample 0, rising to the full 0.5 from sample
    // 288.
    EXPECT_NEAR (in[0], 0.5 / 288.0, 1.0e-6);
    for (int i = 1; i < 288; ++i)
        ASSERT_GT (in[(size_t) i], in[(size_t) i - 1]) << i;
    EXPECT_LT (in[287], 0.5f);
    for (size_t i = 288; i < in.size(); ++i)
        ASSERT_EQ (in[i], 0.5f) << i;
    // The fade state returns to 0 once the fade-in is done.
    EXPECT_EQ (rig.rack.fadeState, 0);
}

TEST (RackProcessFade, SecondLoadDuringTheFadeInFadesOutFromThePresentGain)
{
    FadeRig rig;
    rig.loadPatch();
    rig.host.record (384, 128);   // faded out
    // One 128-sample block of fade-in, so the gain reached is about 128/288 of full.
    rig.host.record (128, 128);   // swapped, fading in
    const float reached = rig.host.channel (0).back();
    ASSERT_GT (reached, 0.0f);
    ASSERT_LT (reached, 0.5f);

    // In 32-sample blocks, so that the swap's place can be told to the block.
    auto second = rig.loadPatch();
    std::vector<float> out;
    int swapAt = -1;
    for (int b = 0; b < 16; ++b)
    {
        rig.host.run (32);
        if (swapAt < 0 && ! second->calls.empty())
            swapAt = (int) out.size();
        const auto block = rig.host.channel (0);
        out.insert (out.end(), block.begin(), block.end());
    }

    // Index of the first silent sample in the 32-sample run.
    const auto zero = (int) (std::find (out.begin(), out.end(), 0.0f) - out.begin());
    EXPECT_LT (out[0], reached);
    for (int i = 1; i < zero; ++i)
        ASSERT_LT (out[(size_t) i], out[(size_t) i - 1]) << i;
    // Back down in as many samples as the fade-in had climbed (128), give or take one for rounding;
    // the swap waits for the first block that starts at 0.
    EXPECT_GE (zero, 127);
    EXPECT_LE (zero, 128);
    // Example: zero 128 gives (129 + 31) / 32 × 32 = 160, so the second graph first runs in the
    // block starting at sample 160.
    EXPECT_EQ (swapAt, (zero + 1 + 31) / 32 * 32);
}

TEST (RackProcessFade, FadeWithoutAPendingGraphKeepsTheCurrentOneAndStillResendsNotes)
{
    FadeRig rig;
    // Placed without setting fadeOnNextPublish, so this graph swaps in with no fade.
    auto recorder = place<Recorder> (rig.rack, 1, 0);   // unfaded edit
    rig.host.run (128);
    auto* graph = rig.rack.current;
    ASSERT_EQ (graph->modules.size(), 2u);

    // A fade request with no pending graph behind it.
    ++rig.rack.fadeRequests;   // a fade asked for after its graph was already taken
    rig.host.record (384, 128);
    recorder->calls.clear();
    rig.host.run (128);

    // The graph is kept, yet the held note is still resent at sample 0, and the rack fades back
    // in.
    EXPECT_EQ (rig.rack.current, graph);
    EXPECT_EQ (recorder->calls[0].events, (std::vector<std::pair<int, Bytes>> { { 0, noteOn (1, 60, 100) } }));
    EXPECT_EQ (rig.rack.fadeState, 2);
    const auto in = rig.host.record (256, 128);
    EXPECT_EQ (in.back(), 0.5f);
}

TEST (RackProcessFade, ResentNotesComeFirstThenTheBlocksOwnEventsEvenFromBeforeTheBlock)
{
    FadeRig rig;
    add (rig.host.midi, noteOn (3, 64, 90), 0);
    // Channel 16 with note 0 and velocity 1 tests the edge of the table.
    add (rig.host.midi, noteOn (16, 0, 1), 0);
    rig.host.run (128);

    auto incoming = rig.loadPatch();
    rig.host.record (384, 128);

    // The swap block: a note-off and a controller from before it, then events of its own.
    add (rig.host.midi, noteOff (1, 60), -5);
    add (rig.host.midi, controller (1, 1, 64), -1);
    add (rig.host.midi, noteOn (1, 67, 70), 0);
    add (rig.host.midi, noteOn (1, 72, 127), 10);
    // Kept at its own position, 200, even past the 128-sample block, and still tracked.
    add (rig.host.midi, noteOff (3, 64), 200);
    rig.host.run (128);

    ASSERT_FALSE (incoming->calls.empty());
    // The resent notes come in channel order (1, 3, 16), then the block's own events in order.
    const std::vector<std::pair<int, Bytes>> expected {
        { 0, noteOn (1, 60, 100) }, { 0, noteOn (3, 64, 90) }, { 0, noteOn (16, 0, 1) },
        { 0, noteOff (1, 60) }, { 0, controller (1, 1, 64) }, { 0, noteOn (1, 67, 70) },
        { 10, noteOn (1, 72, 127) }, { 200, noteOff (3, 64) },
    };
    EXPECT_EQ (incoming->calls[0].events, expected);

    // The table follows the host's own events.
    EXPECT_EQ (rig.rack.heldNotes[0][60], 0);
    EXPECT_EQ (rig.rack.heldNotes[0][67], 70);
    EXPECT_EQ (rig.rack.heldNotes[0][72], 127);
    EXPECT_EQ (rig.rack.heldNotes[2][64], 0);
    EXPECT_EQ (rig.rack.heldNotes[15][0], 1);
}

TEST (RackProcessFade, NoteReleasedJustBeforeTheSwapBlockDoesNotStickInTheNewPatch)
{
    Rack rack;
    rack.addModule (ModuleType::midiIn, 0, 0);
    Host host (rack);
    add (host.midi, noteOn (1, 60, 100), 0);
    host.run (128);
    auto& midiIn = *rack.current->modules[0];
    ASSERT_NE (midiIn.activeVoices(), 0u);

    rack.fadeOnNextPublish = true;
    // Republishes the rack with a fade request, without any module change.
    rack.changed();
    host.record (384, 128);
    // The rack has faded out and waits to swap.
    ASSERT_EQ (rack.fadeState, 1);

    // The host reports the release a few samples before the block that swaps.
    add (host.midi, noteOff (1, 60), -5);
    host.run (128);
    ASSERT_EQ (rack.fadeState, 2);
    EXPECT_EQ (midiIn.activeVoices(), 0u);
    const auto& gate = midiIn.outputs[1];
    for (int c = 0; c < gate.channels; ++c)
        for (int i = 0; i < maxBlock; ++i)
            ASSERT_EQ (gate.data[c][i], 0.0f) << c << " " << i;
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessMacros, MovedMacrosAreSentAndAllAfterASwap)
{
    Rack rack;
    auto a = place<Recorder> (rack, 0, 0);
    auto b = place<Recorder> (rack, 0, 10);
    // Arguments: module id, parameter index, macro number.
    rack.setMacro (a->id, 0, 5);
    rack.setMacro (b->id, 1, 5);
    rack.setMacro (b->id, 0, 63);
    Host host (rack);
    host.macros[5] = 0.3f;
    host.macros[63] = 0.75f;
    host.run (32);
    EXPECT_EQ (a->param (0), 0.3f);
    EXPECT_EQ (b->param (1), 0.3f);
    EXPECT_EQ (b->param (0), 0.75f);

    // Moves the user's own edits would make visible if a macro were sent.
    const auto scribble = [&] { a->setParam (0, 0.9f); b->setParam (1, 0.9f); b->setParam (0, 0.1f); };

    scribble();
    // A move of 5e-7 is below the 0.000001 threshold.
    host.macros[5] = 0.3f + 0.0000005f;
    host.run (32);
    EXPECT_EQ (a->param (0), 0.9f) << "a move below 0.000001 is not sent";
    EXPECT_EQ (b->param (0), 0.1f) << "an unmoved macro is not sent";

    // A move of 2e-6 is sent, to every parameter mapped to macro 5.
    host.macros[5] = 0.3f + 0.000002f;
    host.run (32);
    EXPECT_EQ (a->param (0), host.macros[5].load());
    EXPECT_EQ (b->param (1), host.macros[5].load());
    EXPECT_EQ (b->param (0), 0.1f);

    scribble();
    // Publishes a graph; the swap sends every macro.
    rack.changed();   // a swap sends all of them, moved or not
    host.run (32);
    EXPECT_EQ (a->param (0), host.macros[5].load());
    EXPECT_EQ (b->param (0), 0.75f);
}

TEST (RackProcessMacros, ValuesThatAreNoNumberLeaveTheMacroWhereItWas)
{
    Rack rack;
    auto a = place<Recorder> (rack, 0, 0);
    rack.setMacro (a->id, 0, 4);
    Host host (rack);
    host.macros[4] = 0.25f;
    host.run (32);
    ASSERT_EQ (a->param (0), 0.25f);

    // NaN and infinities are ignored, and the parameter keeps 0.25.
    for (const float v : { nan, inf, -inf })
    {
        host.macros[4] = v;
        host.run (32);
        EXPECT_EQ (a->param (0), 0.25f) << v;
    }

    // The next real value moves it again.
    host.macros[4] = 0.7f;
    host.run (32);
    EXPECT_EQ (a->param (0), 0.7f);

    // A swap sends every macro: one that is no number sends the value it had.
    host.macros[4] = nan;
    a->setParam (0, 0.1f);
    rack.changed();
    host.run (32);
    EXPECT_EQ (a->param (0), 0.7f);
}

TEST (RackProcessMacros, MissingMacroValuesReadAsZero)
{
    Rack rack;
    auto a = place<Recorder> (rack, 0, 0);
    rack.setMacro (a->id, 0, 2);
    rack.setMacro (a->id, 1, 3);
    Host host (rack);
    host.macros[2] = 0.5f;
    host.macros[3] = 0.5f;
    // A null pointer for one macro makes that macro read 0.
    host.macroPointers[3] = nullptr;
    host.run (32);
    EXPECT_EQ (a->param (0), 0.5f);
    EXPECT_EQ (a->param (1), 0.0f);

    // A block with no macro table at all makes every mapped parameter read 0.
    Rack::HostBlock block;   // no macro table at all
    block.numSamples = 32;
    rack.process (block);
    EXPECT_EQ (a->param (0), 0.0f);
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessVoiceMasks, MidiInVoicesReachLaterModulesInTheSameSubBlock)
{
    Rack rack;
    auto later = place<Recorder> (rack, 0, 0);
    // Placed last, yet it must run first.
    auto midi = place<Recorder> (rack, 2, 0, fakeMidiInSpec());
    auto adsr = place<Recorder> (rack, 1, 0, fakeAdsrSpec());
    // A gate-to-gate cable is what turns voiceCulling on.
    rack.connect (midi->id, 1, adsr->id, 0, 0);   // gate into gate: voices may be culled
    // Reports voices 0 and 2.
    midi->voices = 0b101;
    Host host (rack);
    host.run (64);

    ASSERT_EQ (rack.current->modules[0].get(), midi.get());
    for (const auto& call : later->calls)
    {
        EXPECT_EQ (call.ctx.activeVoices, 0b101u);
        EXPECT_TRUE (call.ctx.voiceCulling);
    }
    // Its own first call comes before any module has reported, so its mask is 0.
    EXPECT_EQ (midi->calls[0].ctx.activeVoices, 0u);   // it runs before anyone reports
}

TEST (RackProcessVoiceMasks, EnvelopeVoicesReachModulesOneAndTwoSubBlocksLater)
{
    // 40 gives uneven blocks (32 + 8), so sub-block numbering runs across host blocks.
    for (int n : { 32, 96, 40 })
    {
        for (int reportedOn : { 0, 3, 4 })
        {
            Rack rack;
            auto adsr = place<Recorder> (rack, 0, 0, fakeAdsrSpec());
            auto watcher = place<Recorder> (rack, 0, 20);
            // Voices 0 and 15.
            adsr->voices = 0x8001u;
            adsr->voicesOnCall = reportedOn;
            Host host (rack);
            for (int b = 0; b < 8; ++b)
                host.run (n);

            for (size_t call = 0; call < watcher->calls.size(); ++call)
            {
                // Example: a report after call 3 is seen by sub-blocks 4 and 5, then the mask
                // drops back to 0.
                const bool awake = (int) call == reportedOn + 1 || (int) call == reportedOn + 2;
                EXPECT_EQ (watcher->calls[call].ctx.activeVoices, awake ? 0x8001u : 0u)
                    << "block " << n << ", reported on " << reportedOn << ", sub-block " << call;
                // The envelope itself gets the same mask as the watcher.
                EXPECT_EQ (adsr->calls[call].ctx.activeVoices, watcher->calls[call].ctx.activeVoices);
                // No gate-to-gate cable here, so culling stays off.
                EXPECT_FALSE (watcher->calls[call].ctx.voiceCulling);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessHeldNotes, NoteTableFollowsNotesAndAllNotesOffPerChannel)
{
    struct Step { Bytes bytes; std::vector<std::tuple<int, int, int>> expect; };   // (channel, note, velocity)
    // Status 0xa2 is polyphonic pressure on channel 3 and 0xe0 is pitch bend on channel 1.
    // Controllers 123 (all notes off) and 120 (all sound off) each clear only their own channel.
    const std::vector<Step> steps {
        { noteOn (1, 60, 100), { { 1, 60, 100 } } },
        { noteOn (3, 60, 1), { { 3, 60, 1 }, { 1, 60, 100 } } },
        { noteOn (3, 62, 127), { { 3, 62, 127 } } },
        { { 0xa2, 62, 50 }, { { 3, 62, 127 } } },                 // pressure changes nothing
        { { 0xe0, 0, 64 }, { { 1, 60, 100 } } },                  // nor does a bend
        { controller (3, 7, 0), { { 3, 60, 1 } } },               // nor another controller
        { controller (3, 123, 0), { { 3, 60, 0 }, { 3, 62, 0 }, { 1, 60, 100 } } },
        { noteOn (16, 127, 64), { { 16, 127, 64 } } },
        { controller (16, 120, 0), { { 16, 127, 0 }, { 1, 60, 100 } } },
        { noteOn (1, 60, 0), { { 1, 60, 0 } } },                  // velocity 0 is a note-off
        { noteOn (1, 61, 20), { { 1, 61, 20 } } },
        { noteOff (1, 61), { { 1, 61, 0 } } },
    };

    Rack rack;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        juce::MidiBuffer midi;
        add (midi, steps[i].bytes, 0);
        // Called directly, with no process or graph involved.
        rack.trackHeldNotes (midi);
        for (const auto& [channel, note, velocity] : steps[i].expect)
            EXPECT_EQ (rack.heldNotes[channel - 1][note], velocity) << "step " << i;
    }
}

TEST (RackProcessHeldNotes, PanicReleasesEveryModuleAndForgetsHeldNotes)
{
    Rack rack;
    auto a = place<Recorder> (rack, 0, 0);
    auto b = place<Recorder> (rack, 0, 10, fakeAdsrSpec());
    Host host (rack);
    add (host.midi, noteOn (1, 60, 100), 0);
    // A second held note on channel 5, at position 7.
    add (host.midi, noteOn (5, 40, 100), 7);
    host.run (32);
    ASSERT_EQ (rack.heldNotes[4][40], 100);

    rack.resetRequested = true;
    host.run (32);
    EXPECT_EQ (a->released, 1);
    EXPECT_EQ (b->released, 1);
    EXPECT_FALSE (rack.resetRequested.load());
    EXPECT_EQ (rack.heldNotes[0][60], 0);
    EXPECT_EQ (rack.heldNotes[4][40], 0);

    host.run (32);
    // The flag was cleared, so later blocks release nothing.
    EXPECT_EQ (a->released, 1);   // once per request
}

// ---------------------------------------------------------------------------------------------

TEST (RackProcessRetirement, ReplacedGraphIsHandedBack64SamplesAfterTheSwap)
{
    Rack rack;
    place<Recorder> (rack, 0, 0);
    Host host (rack);
    host.run (32);
    auto* first = rack.current;

    // Publishes a pending graph; the next block swaps it in and keeps the old one as previous.
    place<Recorder> (rack, 0, 10);
    auto* second = rack.pending.load();
    host.run (32);
    EXPECT_EQ (rack.current, second);
    EXPECT_EQ (rack.previous, first);

    // Waits because swaps are at least 64 samples apart.
    place<Recorder> (rack, 0, 20);   // waits: swaps are at least 64 samples apart
    auto* third = rack.pending.load();
    host.run (31);
    EXPECT_EQ (rack.previous, first);
    // 31 + 1 samples reach 64 since the swap, so previous moves to the first retired slot.
    host.run (1);
    EXPECT_EQ (rack.previous, nullptr);
    EXPECT_EQ (rack.retired[0].load(), first);
    EXPECT_EQ (rack.current, second);

    host.run (100);   // one block past 64 samples retires at its end
    EXPECT_EQ (rack.current, third);
    EXPECT_EQ (rack.retired[1].load(), second);
    EXPECT_EQ (rack.previous, nullptr);
}

TEST (RackProcessRetirement, FullRetiredSlotsHoldThePreviousGraphAndEveryFurtherSwap)
{
    Rack rack;
    place<Recorder> (rack, 0, 0);
    Host host (rack);
    host.run (32);
    auto* first = rack.current;
    place<Recorder> (rack, 0, 10);
    auto* second = rack.pending.load();
    host.run (32);
    ASSERT_EQ (rack.current, second);
    place<Recorder> (rack, 0, 20);
    auto* third = rack.pending.load();

    for (auto& slot : rack.retired)
        slot.store (new Rack::Graph());   // the message thread is late; the rack frees them
    for (int b = 0; b < 10; ++b)
        host.run (32);
    EXPECT_EQ (rack.previous, first);
    EXPECT_EQ (rack.current, second);
    EXPECT_EQ (rack.pending.load(), third);

    // Frees only slot 5; the next block puts the old graph there.
    delete rack.retired[5].exchange (nullptr);
    host.run (32);
    EXPECT_EQ (rack.retired[5].load(), first);
    EXPECT_EQ (rack.previous, nullptr);
    EXPECT_EQ (rack.current, second);
    // With previous cleared, the following block swaps in the third graph.
    host.run (32);
    EXPECT_EQ (rack.current, third);
}
} // namespace
} // namespace vond
