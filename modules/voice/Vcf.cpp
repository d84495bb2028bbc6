// VCF: the polyphonic filter. Up to 16 voices of audio (plus or minus 5 V) go through one of
// three models - LADDER, a four-pole low-pass with resonance feedback; ACID, the same ladder
// with a brighter input stage and a high-passed feedback path; SVF, a state-variable filter -
// at 12 or 24 dB per octave, with low-pass, band-pass and high-pass out at once. FREQ, the CV
// input (through its attenuverter) and KEY move the cutoff at 1 V per octave; 10 V on RES adds
// full resonance; DRIVE saturates the input. The filter runs at twice the host rate, four times
// while drive is on. Changing model, slope or drive on/off fades out over 5 ms, switches with
// cleared memories and fades back in, so no click passes.

#include "engine/ModuleTypes.h"
#include "engine/Registry.h"
#include "engine/dsp/HalfBandOversampler.h"
#include "engine/dsp/Lanes.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/PadeTanh.h"
#include "engine/dsp/SwitchCrossfade.h"
#include "modules/voice/VcfLanes.h"
#include "modules/voice/VcfModels.h"

#include <algorithm>
#include <cmath>

namespace vond
{
namespace
{
enum Param { typeParam, cutoffParam, resParam, driveParam, cvParam, slopeParam, keytrackParam, paramCount };
enum Input { audioIn, cvIn, keyIn, resIn, inputCount };
enum Output { lpOut, bpOut, hpOut, outputCount };
} // namespace

const ModuleSpec& vcfSpec()
{
    static const ModuleSpec spec = []
    {
        ModuleSpec s;
        s.type = ModuleType::vcf;
        s.title = "VCF";
        s.subtitle = "FILTER";
        s.category = "Filters & shapers";
        s.widthHp = 10;
        s.finish = Finish::navy;
        s.accent = 0xff4fd2ff;
        s.params = {
            switchControl (ControlKind::selector, "type", "", { "LADDER", "ACID", "SVF" }, 0, 25.4f, 21.0f),
            knob ("cutoff", "FREQ", expRange (20.0f, 20000.0f), 2000.0f, Unit::hertz, KnobSize::large, 25.4f, 39.0f),
            knob ("res", "RES", { 0.0f, 1.0f }, 0.1f, Unit::percent, KnobSize::medium, 11.5f, 57.0f),
            knob ("drive", "DRIVE", { 0.0f, 1.0f }, 0.0f, Unit::percent, KnobSize::medium, 39.3f, 57.0f),
            knob ("cv", "CV", { -1.0f, 1.0f }, 0.0f, Unit::bipolarPercent, KnobSize::small, 11.5f, 73.0f),
            switchControl (ControlKind::toggle, "slope", "SLOPE", { "12", "24" }, 1, 25.4f, 73.0f),
            knob ("keytrack", "KEY", { 0.0f, 1.0f }, 1.0f, Unit::percent, KnobSize::small, 39.3f, 73.0f),
        };
        s.inputs = {
            { "in", "IN", 7.7f, 91.0f },
            { "cv", "CV", 19.5f, 91.0f },
            { "key", "KEY", 31.3f, 91.0f },
            { "res", "RES", 43.1f, 91.0f },
        };
        s.outputs = {
            { "lp", "LP", 11.5f, 109.0f },
            { "bp", "BP", 25.4f, 109.0f },
            { "hp", "HP", 39.3f, 109.0f },
        };
        checkEnumSizes (s, paramCount, inputCount, outputCount);
        return s;
    }();
    return spec;
}

namespace
{
enum Mode { ladderMode, acidMode, svfMode };

constexpr double switchFadeSeconds = 0.005;
constexpr float minCutoffHz = 10.0f;
constexpr float driveThreshold = 0.001f;

class VcfModule : public Module
{
public:
    using PolyLadder = vcf::PolyLadder;
    using Ramp = LinearRamp;
    using Oversampler = HalfBandOversampler;

    VcfModule() : Module (vcfSpec())
    {
        for (size_t set = 0; set < 2; ++set)
            for (auto& o : oversamplers[set])
                o = std::make_unique<Oversampler> ((int) set + 1);
    }

    ~VcfModule() override = default;

    void prepare (double newSampleRate) override
    {
        sampleRate = newSampleRate;
        for (auto& set : oversamplers)
            for (auto& o : set)
                o->reset();
        clearFilters();
        freshCutoffs = 0;
        prepared = true;
    }

    void process (const ProcessContext& ctx) override
    {
        const int n = std::min (ctx.numSamples, maxBlock);

        int voices = 1;
        for (const auto& in : inputs)
            voices = std::max (voices, std::min ((int) in.channels, maxChannels));
        for (auto& out : outputs)
            out.channels = voices;

        bool connected[outputCount];
        int firstConnected = -1;
        for (int o = 0; o < outputCount; ++o)
        {
            connected[o] = outputs[(size_t) o].connected;
            if (connected[o] && firstConnected < 0)
                firstConnected = o;
        }
        if (firstConnected < 0 || n <= 0)
        {
            freshCutoffs = 0;   // the inputs may move while nothing is computed
            return;
        }
        uint32_t wasSilent[outputCount];
        for (int o = 0; o < outputCount; ++o)
            wasSilent[o] = startRows (outputs[(size_t) o]);

        // Only voices below the highest sounding one are run; those above are silent.
        const bool culling = ctx.voiceCulling && voices > 1;
        int runVoices = voices;
        if (culling)
        {
            const uint32_t mask = lanes::voicesBelow (voices, ctx.activeVoices);
            runVoices = mask == 0 ? 0 : juce::findHighestSetBit (mask) + 1;
            silenceOutputs (runVoices, voices, wasSilent);
            if (runVoices == 0)
            {
                freshCutoffs = 0;
                return;
            }
        }

        // The oversamplers are readied in prepare: until then the outputs are silent.
        if (! prepared)
        {
            silenceOutputs (0, voices, wasSilent);
            return;
        }

        const int mode = juce::jlimit (0, 2, (int) std::lround (param (typeParam)));
        const bool want24 = param (slopeParam) > 0.5f;
        const int driveOn = param (driveParam) > driveThreshold ? 1 : 0;

        if (activeMode < 0)
        {
            activeMode = mode;
            active24 = want24;
            activeOversampling = driveOn;
        }

        const bool changed = mode != activeMode || want24 != active24 || driveOn != activeOversampling;
        float outputGain[maxBlock];
        advanceFade (changed, n, outputGain);
        const bool switchNow = changed && switchFade.position <= 0.0f;

        logCutoff.next (std::log2 (param (cutoffParam)), n);
        resonanceRamp.next (param (resParam), n);
        float driveGain[maxBlock], driveComp[maxBlock];
        const bool anyDrive = rampDrive (n, driveGain, driveComp);

        const uint32_t soundingMask = lanes::voicesBelow (runVoices, culling ? ctx.activeVoices : ~0u);
        computeCutoffAndResonance (runVoices, n, soundingMask);

        // Each connected output oversamples the input through an oversampler of its own; the
        // filter reads the first of them and writes every output's result in place. Culled
        // voices below the highest sounding one feed silence to their down-samplers and keep
        // their filter memories.
        const int set = activeOversampling;
        const float* inRows[maxChannels];
        for (int v = 0; v < runVoices; ++v)
            inRows[v] = inputRow (inputs[audioIn], v);
        lanes::rowsToFrames (inRows, runVoices, n, hostFrames.at);
        for (int o = 0; o < outputCount; ++o)
            if (connected[o])
                oversamplers[(size_t) set][(size_t) o]->up (hostFrames.at, n, runVoices, oversampled[o].at);


        vcf::LaneRun run;
        run.hostSamples = n;
        run.factor = set == 0 ? 2 : 4;
        run.voices = runVoices;
        run.sounding = soundingMask;
        run.oversampledRate = run.factor * sampleRate;
        run.driveGain = anyDrive ? driveGain : nullptr;
        run.driveComp = driveComp;
        run.outputGain = outputGain;
        run.cutoffHz = cutoffFrames.at;
        run.resonance = resonanceFrames.at;
        run.input = oversampled[firstConnected].at;
        for (int o = 0; o < outputCount; ++o)
            run.output[o] = connected[o] ? oversampled[o].at : nullptr;

        if (activeMode == svfMode)
            filterSvf (run);
        else
            filterLadder (run, activeMode == acidMode);

        if (switchNow)
        {
            activeMode = mode;
            active24 = want24;
            if (driveOn != activeOversampling)
                for (auto& o : oversamplers[(size_t) driveOn])
                    o->reset();
            activeOversampling = driveOn;
            clearFilters();
        }

        // Down through the set that went up, even when the switch has just changed it.
        for (int o = 0; o < outputCount; ++o)
        {
            if (! connected[o])
                continue;
            float* outRows[maxChannels];
            for (int v = 0; v < runVoices; ++v)
                outRows[v] = outputs[(size_t) o].data[v];
            oversamplers[(size_t) set][(size_t) o]->down (oversampled[o].at, n, runVoices, hostFrames.at);
            lanes::framesToRows (hostFrames.at, runVoices, n, outRows);
        }
    }

private:
    // The switch fade: down over 5 ms while the panel differs from what runs, up again
    // otherwise; the weight per sample follows a raised cosine of the position. Returns the
    // output gain per sample: 5 (plus or minus 5 V out) times the weight.
    void advanceFade (bool changed, int n, float* gain)
    {
        if (! changed && switchFade.position >= 1.0f)
        {
            std::fill (gain, gain + n, 5.0f);   // no fade under way
            return;
        }
        const float step = SwitchCrossfade::stepFor (switchFadeSeconds, sampleRate);
        for (int i = 0; i < n; ++i)
            gain[i] = 5.0f * SwitchCrossfade::raisedCosine (switchFade.advance (changed ? 0.0f : 1.0f, step));
    }

    // Drive acts only at 4x: the ramp heads for the knob there and for 0 otherwise. Returns
    // whether the input stage saturates in this sub-block.
    bool rampDrive (int n, float* gain, float* compensation)
    {
        driveRamp.next (activeOversampling == 1 ? param (driveParam) : 0.0f, n);
        if (driveRamp.at (0) == 0.0f && driveRamp.current() == 0.0f)
            return false;   // resting at 0: nothing saturates
        bool any = false;
        for (int i = 0; i < n; ++i)
        {
            const float d = driveRamp.at (i);
            gain[i] = 1.0f + 15.0f * d * d;
            compensation[i] = 1.0f / padeTanh (gain[i]);   // a full-scale input leaves at full scale
            any = any || d > driveThreshold;
        }
        return any;
    }

    void clearFilters()
    {
        ladder.clear();
        for (auto& voice : svfState)
            std::fill (std::begin (voice), std::end (voice), 0.0f);
    }

    // Voices above the highest sounding one: silent, written once and then left alone.
    void silenceOutputs (int fromVoice, int toVoice, const uint32_t* wasSilent)
    {
        const uint32_t voices = lanes::voicesBelow (toVoice) & ~lanes::voicesBelow (fromVoice);
        for (int o = 0; o < outputCount; ++o)
            silenceRows (outputs[(size_t) o], voices, wasSilent[o]);
    }

    // Everything a voice's cutoff and resonance depend on besides its own rows of CV, KEY and RES.
    struct CutoffSources
    {
        float logCutoffStart = 0, logCutoffEnd = 0, resonanceStart = 0, resonanceEnd = 0, cvAmount = 0, keyAmount = 0;
        int cvChannels = -1, keyChannels = -1, resChannels = -1;

        bool operator== (const CutoffSources& o) const
        {
            return logCutoffStart == o.logCutoffStart && logCutoffEnd == o.logCutoffEnd && resonanceStart == o.resonanceStart
                   && resonanceEnd == o.resonanceEnd && cvAmount == o.cvAmount && keyAmount == o.keyAmount
                   && cvChannels == o.cvChannels && keyChannels == o.keyChannels && resChannels == o.resChannels;
        }
    };

    // Per sounding voice and sample: the cutoff from FREQ, CV and KEY in octaves, clamped to
    // 10 Hz .. min(0.45 fs, 24 kHz), and the resonance with RES added, clamped to 0..1, into
    // the voice's rows and lanes. A voice whose rows were worked out in full from the same
    // knobs and the same (steady) input rows keeps them: the cutoff has not moved.
    void computeCutoffAndResonance (int runVoices, int n, uint32_t soundingMask)
    {
        const float cvAmount = param (cvParam), keyAmount = param (keytrackParam);
        const float maxCutoff = (float) std::min (0.45 * sampleRate, 24000.0);
        const auto& cv = inputs[cvIn];
        const auto& key = inputs[keyIn];
        const auto& res = inputs[resIn];

        const CutoffSources sources { logCutoff.at (0), logCutoff.current(), resonanceRamp.at (0), resonanceRamp.current(),
                                      cvAmount, keyAmount, cv.channels, key.channels, res.channels };
        const bool flat = sources.logCutoffStart == sources.logCutoffEnd && sources.resonanceStart == sources.resonanceEnd;
        if (! (sources == cutoffSources) || ! flat)
            freshCutoffs = 0;
        cutoffSources = sources;

        for (int v = 0; v < runVoices; ++v)
        {
            const uint32_t bit = 1u << v;
            if ((soundingMask & bit) == 0)
                continue;
            if ((freshCutoffs & bit) != 0 && rowSteady (cv, v) && rowSteady (key, v) && rowSteady (res, v))
                continue;

            const float* cvRow = inputRow (cv, v);
            const float* keyRow = inputRow (key, v);
            const float* resRow = inputRow (res, v);
            float octaves[maxBlock] {}, hz[maxBlock];
            for (int i = 0; i < n; ++i)
                octaves[i] = logCutoff.at (i) + cvAmount * cvRow[i] + keyAmount * keyRow[i];
            lanes::exp2Block (octaves, hz, n);

            for (int i = 0; i < n; ++i)
            {
                const float f = hz[i];
                cutoffHz[v][i] = cutoffFrames.at[i][v] = f < minCutoffHz ? minCutoffHz : std::min (f, maxCutoff);
                const float r = resonanceRamp.at (i) + 0.1f * resRow[i];   // 10 V adds full resonance
                resonance[v][i] = resonanceFrames.at[i][v] = juce::jlimit (0.0f, 1.0f, r);
            }
            freshCutoffs = n == maxBlock && flat ? freshCutoffs | bit : freshCutoffs & ~bit;
        }
        freshCutoffs &= soundingMask;   // a voice left out may find its inputs moved when it returns
    }

    // The filter memories go into lanes for the run and back into the per-voice fields after it.
    void filterLadder (const vcf::LaneRun& run, bool acid)
    {
        for (int v = 0; v < run.voices; ++v)
        {
            for (int s = 0; s < 4; ++s)
                ladderLanes.stages[s][v] = ladder.stages[v][s];
            ladderLanes.feedbackLowpass[v] = ladder.feedbackLowpass[v];
        }
        vcf::runLadder (run, ladderLanes, acid, active24, acid ? vcf::acidFeedbackLowpassGain (run.oversampledRate) : 0.0f);
        for (int v = 0; v < run.voices; ++v)
        {
            for (int s = 0; s < 4; ++s)
                ladder.stages[v][s] = ladderLanes.stages[s][v];
            ladder.feedbackLowpass[v] = ladderLanes.feedbackLowpass[v];
        }
    }

    void filterSvf (const vcf::LaneRun& run)
    {
        for (int v = 0; v < run.voices; ++v)
            for (int s = 0; s < 8; ++s)
                svfLanes.state[s][v] = svfState[v][s];
        vcf::runSvf (run, svfLanes, active24);
        for (int v = 0; v < run.voices; ++v)
            for (int s = 0; s < 8; ++s)
                svfState[v][s] = svfLanes.state[s][v];
    }

    // Oversamplers: set 0 runs at 2x, set 1 at 4x (drive on); entries lp, bp, hp.
    std::array<std::array<std::unique_ptr<Oversampler>, outputCount>, 2> oversamplers;
    int activeOversampling = 0;
    bool prepared = false;

    // Per voice and sample of the sub-block, after modulation and clamping; the voices whose
    // rows were worked out in full from the sources below.
    float cutoffHz[maxChannels][maxBlock] {};
    float resonance[maxChannels][maxBlock] {};
    uint32_t freshCutoffs = 0;
    CutoffSources cutoffSources;

    // Filter memories per voice.
    PolyLadder ladder;
    float svfState[maxChannels][8] {};

    // Parameter ramps.
    Ramp logCutoff, resonanceRamp, driveRamp;

    // The configuration that runs, and the fade that hides switching it.
    int activeMode = -1;
    bool active24 = true;
    SwitchCrossfade switchFade { 1.0f };

    // The sub-block in lanes: the input and the coefficients' sources at the host rate, each
    // output's oversampled signal, and the memories while the filter runs.
    lanes::Frames<maxBlock> hostFrames, cutoffFrames, resonanceFrames;
    lanes::Frames<4 * maxBlock> oversampled[outputCount];
    vcf::LadderLanes ladderLanes;
    vcf::SvfLanes svfLanes;
};
} // namespace

std::unique_ptr<Module> makeVcf()
{
    return std::make_unique<VcfModule>();
}
} // namespace vond
