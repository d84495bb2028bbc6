// The VCF's voices-in-lanes path against a slow reference: plain per-voice code that follows the
// filter's definition step by step (2^x, powers and the prewarp's tangent as the exact value
// rounded to float, one JUCE oversampler per voice and output). Every model, slope and drive setting, at 1, 5 and 16
// voices, with moving cutoff, resonance and voice mask, on every instruction set the build
// carries: within 1e-5 V of the reference, and the same figures on every instruction set.

#include "engine/Registry.h"
#include "engine/dsp/PadeTanh.h"
#include "support/LaneTargets.h"
#include "support/ModuleRun.h"
#include "support/ReferenceRun.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace vond
{
namespace
{
using test::ModuleRun;
using test::Source;

// Double-precision pi for the prewarp tangent and the ACID corner; the switch-fade curve uses its
// own float constant.
constexpr double pi = 3.14159265358979323846;

// The filter as defined, one voice and one sample at a time.
class ReferenceVcf
{
public:
    // type 0 is the ladder, 1 is ACID and 2 is the SVF; cv and keytrack scale their inputs in
    // octaves per volt, and drive above 0.001 switches to 4x oversampling.
    struct Settings
    {
        int type = 0;
        float cutoff = 2000.0f, res = 0.1f, drive = 0.0f, cv = 0.0f, keytrack = 1.0f;
        bool slope24 = true;
    };

    // Per input, per channel, the n samples of this sub-block; an empty input is unpatched.
    using Inputs = std::array<std::vector<std::vector<float>>, 4>;
    using Outputs = std::array<std::array<std::array<float, maxBlock>, maxChannels>, 3>;

    // Builds two oversampler sets: one stage gives 2x for undriven use and two stages give 4x for
    // drive. Each output and voice has its own oversampler, so each keeps its own filter history.
    explicit ReferenceVcf (double rate) : fs (rate)
    {
        using Oversampling = juce::dsp::Oversampling<float>;
        for (int set = 0; set < 2; ++set)
            for (auto& output : oversamplers[set])
                for (auto& voice : output)
                {
                    voice = std::make_unique<Oversampling> (1, (size_t) set + 1, Oversampling::filterHalfBandPolyphaseIIR, false, false);
                    voice->initProcessing ((size_t) maxBlock);
                }
    }

    void process (int n, const Settings& p, const Inputs& in, const std::array<bool, 3>& connected, bool culling,
                  uint32_t activeVoices, Outputs& out)
    {
        // The voice count is the widest input, at least 1; the inputs are indexed audio, CV, KEY
        // and RES.
        int voices = 1;
        for (const auto& input : in)
            voices = std::max (voices, (int) input.size());
        // With no output connected, nothing runs and no state advances.
        if (! (connected[0] || connected[1] || connected[2]))
            return;

        int h = voices;
        // h is one past the highest active voice. With mask 0b0101 and 4 voices, h = 3: voice 3 is
        // zeroed, and voice 1 still runs its oversamplers but outputs silence.
        if (culling && voices > 1)
        {
            h = 0;
            for (int v = 0; v < voices; ++v)
                if ((activeVoices >> v) & 1u)
                    h = v + 1;
            for (auto& output : out)
                for (int v = h; v < voices; ++v)
                    output[(size_t) v].fill (0.0f);
            if (h == 0)
                return;
        }

        const int mode = (int) std::lround (p.type);
        // Drive above 0.001 selects the 4x oversampler set (driveOn = 1).
        const int driveOn = p.drive > 0.001f ? 1 : 0;
        // The first call adopts the settings directly, so a fresh filter does not fade in.
        if (activeMode < 0)
        {
            activeMode = mode;
            active24 = p.slope24;
            activeOversampling = driveOn;
        }
        const bool changed = mode != activeMode || p.slope24 != active24 || driveOn != activeOversampling;
        // A pending change fades the switch gain down over 5 ms of host samples (240 at 48 kHz);
        // otherwise the gain fades back up at the same rate.
        const float fadeStep = (float) (1.0 / std::max (0.005 * fs, 1.0)) * (changed ? -1.0f : 1.0f);
        float fade[maxBlock];
        for (int i = 0; i < n; ++i)
        {
            switchGain = std::clamp (switchGain + fadeStep, 0.0f, 1.0f);
            fade[i] = switchGain;
        }
        // The switch happens only at the end of the block in which the gain reached 0, after that
        // block has been filtered with the old settings.
        const bool switchNow = changed && switchGain <= 0.0f;

        // Sets up a linear ramp at sample 0, from the last value reached to the target over n
        // samples; the very first call starts at the target. It returns the value after i + 1
        // steps, so the last sample lands on the target.
        const auto ramp = [n] (Ramp& r, float target, int i)
        {
            if (i == 0)
            {
                if (! r.started)
                    r.value = target;
                r.started = true;
                r.start = r.value;
                r.step = (target - r.start) / (float) std::max (n, 1);
                r.value = r.start + (float) n * r.step;
            }
            return r.start + (float) (i + 1) * r.step;
        };
        float logCutoff[maxBlock], res[maxBlock], driveGain[maxBlock], driveComp[maxBlock];
        bool anyDrive = false;
        for (int i = 0; i < n; ++i)
        {
            // The cutoff glides in log2 Hz, so the knob step from 900 to 2400 Hz moves evenly in
            // octaves.
            logCutoff[i] = ramp (cutoffRamp, std::log2 (p.cutoff), i);
            res[i] = ramp (resRamp, p.res, i);
            // While the 2x set is active, drive ramps towards 0, so drive takes effect only after
            // the switch to the 4x set.
            const float d = ramp (driveRamp, activeOversampling == 1 ? p.drive : 0.0f, i);
            // d = 0.7 gives a drive gain of 1 + 15 x 0.49 = 8.35.
            driveGain[i] = 1.0f + 15.0f * d * d;
            driveComp[i] = 1.0f / padeTanh (driveGain[i]);
            // The saturation runs for the whole block if any sample has drive above 0.001.
            anyDrive = anyDrive || d > 0.001f;
        }

        // Follows the module's channel rule: a one-channel input feeds every voice, and a voice
        // beyond a wider input reads zeros.
        const auto channel = [] (const std::vector<std::vector<float>>& input, int v) -> const float*
        {
            static const std::vector<float> silence (maxBlock, 0.0f);
            if (input.size() == 1)
                return input[0].data();
            return v < (int) input.size() ? input[(size_t) v].data() : silence.data();
        };

        const int s = activeOversampling, factor = s == 0 ? 2 : 4;
        const double fsOS = factor * fs;
        // The cutoff ceiling is 0.45 x 48 kHz = 21.6 kHz, and it is never above 24 kHz.
        const float fmax = (float) std::min (0.45 * fs, 24000.0);
        // The first connected output's upsampled block serves as the filter input; every connected
        // output's oversampler is given the same audio.
        int first = connected[0] ? 0 : (connected[1] ? 1 : 2);

        for (int v = 0; v < h; ++v)
        {
            const bool sounding = ! (culling && voices > 1 && ((activeVoices >> v) & 1u) == 0);
            const float* audio = channel (in[0], v);

            std::array<juce::dsp::AudioBlock<float>, 3> up;
            for (int o = 0; o < 3; ++o)
                if (connected[(size_t) o])
                    up[(size_t) o] = oversamplers[s][o][v]->processSamplesUp (juce::dsp::AudioBlock<const float> (&audio, 1, (size_t) n));
            // x[k] is read before index k of the same block is overwritten with the output below,
            // so no unread input is lost.
            const float* x = up[(size_t) first].getChannelPointer (0);

            for (int k = 0; k < factor * n; ++k)
            {
                const int j = k / factor;
                float results[3] = {};
                if (sounding)
                {
                    // CV and KEY add octaves at host rate: with the knob at 900 Hz and CV at 0.6 x
                    // 3 V, the cutoff is 900 x 2^1.8 ≈ 3134 Hz.
                    float octaves = logCutoff[j];
                    if (! in[1].empty())
                        octaves += p.cv * channel (in[1], v)[j];
                    if (! in[2].empty())
                        octaves += p.keytrack * channel (in[2], v)[j];
                    float f = (float) std::exp2 ((double) octaves);
                    // The cutoff is clamped to 10 Hz..fmax, and the prewarp below also caps it at
                    // 0.49 of the oversampled rate.
                    f = f < 10.0f ? 10.0f : std::min (f, fmax);
                    // RES CV adds 0.1 per volt: 0.55 + 4.5 V x 0.1 = 1.0, the top of the clamp.
                    float r = res[j];
                    if (! in[3].empty())
                        r += 0.1f * channel (in[3], v)[j];
                    r = std::clamp (r, 0.0f, 1.0f);
                    const float g = (float) std::tan (pi * std::min ((double) f, 0.49 * fsOS) / fsOS);

                    // Volts are scaled down by 5 before filtering, and the outputs are scaled back
                    // up by 5.
                    float input = x[k] * 0.2f;
                    if (anyDrive)
                        input = padeTanh (input * driveGain[j]) * driveComp[j];
                    if (activeMode == 2)
                        svf (v, g, r, input, results);
                    else
                        ladder (v, g, r, fsOS, activeMode == 1, input, results);
                }
                // This is a raised-cosine weight of the switch gain: a fade of 0.5 gives w = 0.5,
                // and a full fade skips the cosine so that w is exactly 1.
                const float w = fade[j] >= 1.0f ? 1.0f : 0.5f - 0.5f * std::cos (3.14159265f * fade[j]);
                for (int o = 0; o < 3; ++o)
                    if (connected[(size_t) o])
                        up[(size_t) o].setSample (0, k, sounding ? results[o] * 5.0f * w : 0.0f);
            }
        }

        // The new settings take over here and all filter memories are cleared; the oversamplers of
        // the newly chosen set are reset only when the set changes.
        if (switchNow)
        {
            activeMode = mode;
            active24 = p.slope24;
            if (driveOn != activeOversampling)
                for (auto& output : oversamplers[driveOn])
                    for (auto& voice : output)
                        voice->reset();
            activeOversampling = driveOn;
            ladderState = {};
            acidLowpass = {};
            svfState = {};
        }

        // Downsamples each connected output for the voices below h into out; voices at or above h
        // were already zeroed.
        for (int o = 0; o < 3; ++o)
            if (connected[(size_t) o])
                for (int v = 0; v < h; ++v)
                {
                    float* row = out[(size_t) o][(size_t) v].data();
                    juce::dsp::AudioBlock<float> block (&row, 1, (size_t) n);
                    oversamplers[s][o][v]->processSamplesDown (block);
                }
    }

private:
    struct Ramp
    {
        float value = 0.0f, step = 0.0f, start = 0.0f;
        bool started = false;
    };

    // This is a zero-delay-feedback four-stage ladder: G is each trapezoidal one-pole's gain, S is
    // the stage memories seen at the loop output, and u is the input after solving the feedback
    // loop implicitly.
    void ladder (int v, float g, float r, double fsOS, bool acid, float x, float* results)
    {
        static const float ladderLevels[6] { 1.38f, 1.57f, 1.12f, 1.16f, 0.65f, 0.457f };
        static const float acidLevels[6] { 1.40f, 0.87f, 1.16f, 1.20f, 0.589f, 0.394f };
        const float G = g / (1.0f + g);
        float c[4] = { G, G, G, G }, loopGain, k, m, gf = 0.0f;
        if (acid)
        {
            // For ACID, the first stage uses 2g / (1 + 2g), resonance scales as 4.8 sqrt(r) with
            // no output makeup, and gf is a one-pole gain at 30 Hz for the feedback path.
            c[0] = 2.0f * g / (1.0f + 2.0f * g);
            loopGain = c[0] * G * G * G;
            k = 4.8f * std::sqrt (r);
            m = 1.0f;
            const double t = std::tan (2.0 * pi * 30.0 / fsOS);
            gf = (float) (t / (1.0 + t));
        }
        else
        {
            loopGain = G * G * G * G;
            k = 4.15f * std::sqrt (r);
            // The plain ladder scales its lowpass and bandpass outputs by m = 1 + 0.6k; r = 1
            // gives k = 4.15 and m ≈ 3.49.
            m = 1.0f + 0.6f * k;
        }
        auto& s = ladderState[(size_t) v];
        float& z = acidLowpass[(size_t) v];
        const float S = (((1.0f - c[0]) * s[0] * c[1] + (1.0f - c[1]) * s[1]) * c[2] + (1.0f - c[2]) * s[2]) * c[3]
                        + (1.0f - c[3]) * s[3];
        // ACID feeds back S minus its 30 Hz lowpass z, which removes low frequencies from the
        // loop; the loop gain gets the same (1 - gf) factor.
        const float fed = acid ? (S - z) * (1.0f - gf) : S;
        const float loop = acid ? loopGain * (1.0f - gf) : loopGain;
        const float u = (x - k * fed) / (1.0f + k * loop);
        // Saturates the loop input with padeTanh at 0.7 and divides back out, so small signals
        // pass at roughly unit gain.
        const float a = padeTanh (0.7f * u) / 0.7f;
        float y[4], stageIn = a;
        // Each stage computes y = s + c(in - s), and its memory becomes y plus the same step, a
        // trapezoidal update.
        for (int n = 0; n < 4; ++n)
        {
            const float step = c[n] * (stageIn - s[(size_t) n]);
            y[n] = s[(size_t) n] + step;
            s[(size_t) n] = y[n] + step;
            stageIn = y[n];
        }
        // z tracks the last stage with a gain of 2gf per sample.
        if (acid)
            z = z + 2.0f * gf * (y[3] - z);
        const float* t = acid ? acidLevels : ladderLevels;
        // The 24 dB outputs combine the stages binomially: lp = y3, bp is built from y1 - 2y2 +
        // y3, and hp from a - 4y0 + 6y1 - 4y2 + y3. The 12 dB outputs use the first two stages the
        // same way.
        if (active24)
        {
            results[0] = t[3] * m * y[3];
            results[1] = t[5] * m * 4.0f * (y[1] - 2.0f * y[2] + y[3]);
            results[2] = t[1] * (a - 4.0f * y[0] + 6.0f * y[1] - 4.0f * y[2] + y[3]);
        }
        else
        {
            results[0] = t[2] * m * y[1];
            results[1] = t[4] * m * 2.0f * (y[0] - y[1]);
            results[2] = t[0] * (a - 2.0f * y[0] + y[1]);
        }
    }

    // One trapezoidal SVF section with damping D: it solves for the highpass h, saturates the
    // bandpass at 0.35, then updates the two memories p and q.
    static void section (float D, float g, float e, float& p, float& q, float& h, float& b, float& l)
    {
        h = (e - (D + g) * p - q) / (1.0f + D * g + g * g);
        b = padeTanh (0.35f * (g * h + p)) / 0.35f;
        l = g * b + q;
        p = 2.0f * b - p;
        q = l + g * b;
    }

    void svf (int v, float g, float r, float x, float* results)
    {
        // Q runs from 0.707 at r = 0 to 0.707 x 14.144 ≈ 10 at r = 1.
        const float Q = 0.707f * (float) std::pow ((double) 14.144271f, (double) r);
        auto& m = svfState[(size_t) v];
        float h, b, l;
        if (! active24)
        {
            const float D = 1.0f / Q;
            section (D, g, x, m[0], m[1], h, b, l);
            results[0] = l;
            results[1] = 0.81f * D * b;
            results[2] = h;
            return;
        }
        // The 24 dB path runs a first section at fixed damping and feeds its lowpass, scaled
        // bandpass and highpass into three more sections, each with its own pair of memories in
        // m[2..7].
        const float D2 = 1.0f / (Q * 1.3066f / 0.7071f);
        float fh, fb, fl;
        section (1.8477458f, g, x, m[0], m[1], fh, fb, fl);
        section (D2, g, fl, m[2], m[3], h, b, l);
        results[0] = l;
        section (D2, g, 2.0f * fb / 1.0824f, m[4], m[5], h, b, l);
        results[1] = 0.81f * D2 * b;
        section (D2, g, fh, m[6], m[7], h, b, l);
        results[2] = h;
    }

    // fs is the host rate; the oversampled rate is worked out per block from the active set.
    double fs;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplers[2][3][maxChannels];
    // activeMode -1 marks a filter that has not processed anything yet.
    int activeMode = -1, activeOversampling = 0;
    bool active24 = true;
    // A switchGain of 1 means no switch is in progress; it falls towards 0 while a change is
    // pending.
    float switchGain = 1.0f;
    Ramp cutoffRamp, resRamp, driveRamp;
    std::array<std::array<float, 4>, maxChannels> ladderState {};
    std::array<float, maxChannels> acidLowpass {};
    std::array<std::array<float, 8>, maxChannels> svfState {};
};

struct Case
{
    int type;
    bool slope24;
    float drive;
    int voices;
};

// Runs the module and the reference side by side for 3072 samples: a different saw and noise
// on every voice, the cutoff swept by a slow CV and stepped by the knob, KEY and RES moving per
// voice, and (with several voices) culling with a changing mask. Returns the largest
// difference in volts, and the module's outputs.
double largestDifference (const Case& c, std::vector<std::vector<float>>& moduleOut)
{
    constexpr double fs = 48000.0;
    constexpr int length = 3072;
    const int voices = c.voices;

    // Each voice gets a saw at 110 + 37v Hz plus the sine of a large per-sample argument as hiss,
    // so every voice has its own signal.
    const Source audio = [] (int v, size_t i)
    {
        const float phase = std::fmod ((float) i * (110.0f + 37.0f * (float) v) / 48000.0f, 1.0f);
        const float hiss = 0.3f * std::sin ((float) (i * 7919 + (size_t) v * 104729));
        return 5.0f * (2.0f * phase - 1.0f) + hiss;
    };
    // CV swings ±3 V at 1.7 + v Hz, KEY is a per-voice constant, and RES steps through 0, 1.5, 3
    // and 4.5 V every 700 samples.
    const Source cv = [] (int v, size_t i) { return 3.0f * (float) std::sin (2.0 * pi * (1.7 + v) * (double) i / 48000.0); };
    const Source key = [] (int v, size_t) { return (float) (v % 7) / 12.0f - 0.25f; };
    const Source res = [] (int v, size_t i) { return (float) ((i / 700 + (size_t) v) % 4) * 1.5f; };

    ModuleRun run (ModuleType::vcf, fs);
    ReferenceVcf reference (fs);
    ReferenceVcf::Settings settings;
    settings.type = c.type;
    settings.slope24 = c.slope24;
    settings.drive = c.drive;
    settings.res = 0.55f;
    settings.cv = 0.6f;
    settings.keytrack = 0.8f;
    settings.cutoff = 900.0f;

    // hostBlock is set to maxBlock so each play call lines up with one reference block.
    run.hostBlock = maxBlock;
    run.set ("type", (float) c.type).set ("slope", c.slope24 ? 1.0f : 0.0f).set ("drive", c.drive);
    run.set ("res", settings.res).set ("cv", settings.cv).set ("keytrack", settings.keytrack);
    // With several voices the CV cable has only 3 channels, so voices 3 and up read 0 V of CV.
    run.patch ("in", audio, voices).patch ("cv", cv, voices > 1 ? 3 : 1).patch ("key", key, voices).patch ("res", res, voices);
    run.host.voiceCulling = voices > 1;

    ReferenceVcf::Outputs out {};
    const std::array<bool, 3> connected { true, true, true };
    double worst = 0.0;
    moduleOut.assign ((size_t) (3 * voices), {});
    for (int block = 0; block * maxBlock < length; ++block)
    {
        // The knob steps every 20 blocks; the voice mask changes every 16.
        settings.cutoff = block % 40 < 20 ? 900.0f : 2400.0f;
        run.set ("cutoff", settings.cutoff);
        // Every 16 blocks the mask shifts right by 0 to 4 bits, and bit 0 is forced on so voice 0
        // always sounds.
        const uint32_t mask = voices > 1 ? (0xb5a3u >> ((block / 16) % 5)) | 1u : 1u;
        run.host.activeVoices = mask;

        // start is taken before playing, so the reference reads the same input samples and the
        // comparison looks at this block.
        const size_t start = run.now();
        run.play (maxBlock);

        ReferenceVcf::Inputs in;
        const int channels[4] = { voices, voices > 1 ? 3 : 1, voices, voices };
        const Source* sources[4] = { &audio, &cv, &key, &res };
        test::fillRows (in, channels, sources, start);
        reference.process (maxBlock, settings, in, connected, run.host.voiceCulling, mask, out);

        const char* ids[3] = { "lp", "bp", "hp" };
        worst = test::compareBlock (run, ids, voices, start, out, moduleOut, worst);
    }
    return worst;
}

TEST (VcfReferenceTest, LanesMatchThePlainPerVoiceFilter)
{
    for (const int type : { 0, 1, 2 })
        for (const bool slope24 : { false, true })
            for (const float drive : { 0.0f, 0.7f })
                for (const int voices : { 1, 5, 16 })
                {
                    const Case c { type, slope24, drive, voices };
                    std::vector<std::vector<float>> first;
                    // Runs each case once per instruction set; the first set's outputs are kept,
                    // and every later set must match them sample for sample.
                    test::onEveryLaneTarget ([&] (const char* target)
                    {
                        std::vector<std::vector<float>> out;
                        const double worst = largestDifference (c, out);
                        EXPECT_LE (worst, 1e-5) << "type " << type << (slope24 ? " 24" : " 12") << " dB, drive " << drive
                                                << ", " << voices << " voices, on " << target;
                        if (first.empty())
                            first = out;
                        else
                            EXPECT_TRUE (out == first) << "type " << type << (slope24 ? " 24" : " 12") << " dB, drive " << drive
                                                       << ", " << voices << " voices: " << target
                                                       << " differs from the first instruction set";
                    });
                }
}
} // namespace
} // namespace vond
