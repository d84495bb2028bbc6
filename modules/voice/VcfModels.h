#pragma once
// The VCF's filter models, private to the VCF: the four-pole ladder (plain and ACID) and the
// state-variable filter, each as one oversampled step of one voice. Both work on the signal in
// plus or minus 1 (5 V in on the cable is 1.0 here) and yield low-pass, band-pass and high-pass
// at once. Coefficients change once per host-rate sample; the steps run at the oversampled rate
// and are inline so that the VCF's voice loop compiles into one tight loop per model.

#include "engine/Module.h"
#include "engine/dsp/PadeTanh.h"

#include <array>

namespace vond::vcf
{
// Results in output-jack order: low-pass, band-pass, high-pass.
using Results = std::array<float, 3>;

// The integrator gain g of a bilinear (zero-delay) filter with cutoff f Hz at rate fsOS Hz.
float prewarpedGain (float cutoffHz, double oversampledRate);

// One-pole gain of the ACID feedback path's 30 Hz low-pass at rate fsOS Hz.
float acidFeedbackLowpassGain (double oversampledRate);

// Four one-pole stages with a saturating input stage and resonance feedback, for 16 voices.
class PolyLadder
{
public:
    struct Coefficients
    {
        float stageGain[4] {};             // one-pole gain G of each stage, input stage first
        float loopGain = 0.0f;             // product of the four stage gains
        float feedback = 0.0f;             // k
        float makeup = 1.0f;               // gain of the low-pass and band-pass outputs
        float feedbackLowpassGain = 0.0f;  // ACID only
        bool acid = false;
    };

    // r is the resonance 0..1; g comes from prewarpedGain.
    static Coefficients ladderCoefficients (float g, float r);
    static Coefficients acidCoefficients (float g, float r, float feedbackLowpassGain);

    // Output gains, in the order hp12, hp24, lp12, lp24, bp12, bp24.
    static const float ladderLevels[6];
    static const float acidLevels[6];

    void clear();

    // One oversampled sample of one voice. All four stages run in both slopes.
    void process (int voice, float input, const Coefficients& c, bool slope24, Results& results)
    {
        float* s = stages[voice];
        float& z = feedbackLowpass[voice];
        const float c1 = c.stageGain[0], c2 = c.stageGain[1], c3 = c.stageGain[2], c4 = c.stageGain[3];

        // The last stage's output for a zero input, so the feedback loop solves without delay.
        const float zeroInput = (((1.0f - c1) * s[0] * c2 + (1.0f - c2) * s[1]) * c3 + (1.0f - c3) * s[2]) * c4
                                + (1.0f - c4) * s[3];
        float fed = zeroInput, loop = c.loopGain;
        const float gf = c.feedbackLowpassGain;
        if (c.acid)
        {
            // High-passed feedback: the 30 Hz low-pass of the last stage is taken out.
            fed = (zeroInput - z) * (1.0f - gf);
            loop = c.loopGain * (1.0f - gf);
        }

        const float u = (input - c.feedback * fed) / (1.0f + c.feedback * loop);
        const float a = padeTanh (0.7f * u) / 0.7f;

        float y[4];
        float in = a;
        for (int n = 0; n < 4; ++n)
        {
            const float v = c.stageGain[n] * (in - s[n]);
            y[n] = s[n] + v;
            s[n] = y[n] + v;
            in = y[n];
        }

        if (c.acid)
            z = z + 2.0f * gf * (y[3] - z);

        const float* t = c.acid ? acidLevels : ladderLevels;
        const float m = c.makeup;
        if (slope24)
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

    float stages[maxChannels][4] {};       // per voice, input stage first
    float feedbackLowpass[maxChannels] {}; // per voice, the ACID feedback path's low-pass
};

// Q of the state-variable filter: 0.707 at resonance 0 up to 10 at resonance 1.
float svfQ (float resonance);

// The state-variable filter, 12 or 24 dB, on two or eight memories of one voice.
struct Svf
{
    // A section with damping D = 1/Q, input e and memories p, q; the band-pass integrator
    // saturates, which keeps full resonance bounded.
    struct Section
    {
        float damping = 1.0f;
        float denominator = 1.0f;   // 1 + D·g + g²

        void set (float d, float g)
        {
            damping = d;
            denominator = 1.0f + d * g + g * g;
        }

        void run (float g, float e, float& p, float& q, float& h, float& b, float& l) const
        {
            h = (e - (damping + g) * p - q) / denominator;
            b = padeTanh (0.35f * (g * h + p)) / 0.35f;
            l = g * b + q;
            p = 2.0f * b - p;
            q = l + g * b;
        }
    };

    float g = 0.0f;
    Section single, front, second;   // 12 dB: single; 24 dB: front then three of `second`

    void setCoefficients (float newG, float q)
    {
        g = newG;
        const float d = 1.0f / q;
        single.set (d, g);
        front.set (1.8477458f, g);
        second.set (1.0f / (q * 1.3066f / 0.7071f), g);
    }

    void process12 (float* state, float x, Results& results) const
    {
        float h, b, l;
        single.run (g, x, state[0], state[1], h, b, l);
        results = { l, 0.81f * single.damping * b, h };
    }

    // A fourth-order Butterworth front section, then three sections at the resonant Q that
    // turn its low-pass, band-pass and high-pass into the 24 dB outputs.
    void process24 (float* state, float x, Results& results) const
    {
        float fh, fb, fl, h, b, l;
        front.run (g, x, state[0], state[1], fh, fb, fl);
        second.run (g, fl, state[2], state[3], h, b, l);
        results[0] = l;
        second.run (g, 2.0f * fb / 1.0824f, state[4], state[5], h, b, l);
        results[1] = 0.81f * second.damping * b;
        second.run (g, fh, state[6], state[7], h, b, l);
        results[2] = h;
    }
};
} // namespace vond::vcf
