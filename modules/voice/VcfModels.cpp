#include "modules/voice/VcfModels.h"

#include <algorithm>
#include <cmath>

namespace vond::vcf
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

// Levels that bring each output of a model and slope to about the same loudness.
const float PolyLadder::ladderLevels[6] { 1.38f, 1.57f, 1.12f, 1.16f, 0.65f, 0.457f };
const float PolyLadder::acidLevels[6] { 1.40f, 0.87f, 1.16f, 1.20f, 0.589f, 0.394f };

float prewarpedGain (float cutoffHz, double oversampledRate)
{
    return (float) std::tan (pi * std::min ((double) cutoffHz, 0.49 * oversampledRate) / oversampledRate);
}

float acidFeedbackLowpassGain (double oversampledRate)
{
    const double t = std::tan (2.0 * pi * 30.0 / oversampledRate);
    return (float) (t / (1.0 + t));
}

PolyLadder::Coefficients PolyLadder::ladderCoefficients (float g, float r)
{
    Coefficients c;
    const float stage = g / (1.0f + g);
    for (auto& s : c.stageGain)
        s = stage;
    c.loopGain = stage * stage * stage * stage;
    c.feedback = 4.15f * std::sqrt (r);
    c.makeup = 1.0f + 0.6f * c.feedback;   // the ladder's bass loss grows with feedback
    c.feedbackLowpassGain = 0.0f;
    c.acid = false;
    return c;
}

PolyLadder::Coefficients PolyLadder::acidCoefficients (float g, float r, float feedbackLowpassGain)
{
    Coefficients c;
    const float stage = g / (1.0f + g);
    const float inputStage = 2.0f * g / (1.0f + 2.0f * g);   // an octave above the others
    c.stageGain[0] = inputStage;
    c.stageGain[1] = c.stageGain[2] = c.stageGain[3] = stage;
    c.loopGain = inputStage * stage * stage * stage;
    c.feedback = 4.8f * std::sqrt (r);
    c.makeup = 1.0f;
    c.feedbackLowpassGain = feedbackLowpassGain;
    c.acid = true;
    return c;
}

void PolyLadder::clear()
{
    for (auto& voice : stages)
        std::fill (std::begin (voice), std::end (voice), 0.0f);
    std::fill (std::begin (feedbackLowpass), std::end (feedbackLowpass), 0.0f);
}

float svfQ (float resonance)
{
    // 14.144271 = 10 / 0.707: Q runs from 0.707 to 10. The power is rounded once, from double
    // precision, as the lanes compute it.
    return 0.707f * (float) std::pow ((double) 14.144271f, (double) resonance);
}
} // namespace vond::vcf
