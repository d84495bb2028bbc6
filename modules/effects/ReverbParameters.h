#pragma once
// REVERB's knobs on the library reverb's parameter record, and the memory of the record last
// handed to the library, so that knobs left alone cost nothing. Private to modules/effects/.

#include <juce_audio_basics/juce_audio_basics.h>

namespace vond
{
// SIZE, DAMP, WIDTH and MIX (0..1) and the FREEZE toggle (on above 0.5). The room never gets
// smaller than 0.3 of the library's scale; MIX is an equal-power crossfade, which with the
// library's own scaling (dry x 2, wet x 3) passes the dry sum at unity at 0.
juce::Reverb::Parameters reverbParameters (float size, float damp, float width, float mix, float freeze);

// The six values last handed to the library: room size, damping, wet, dry, width, freeze
// (-1 until the first push).
struct ReverbParameterMemory
{
    // True, and remembered, when the record differs from the last one handed on (exact
    // comparison; a NaN always differs).
    bool changed (const juce::Reverb::Parameters& next);

    float values[6] { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
};
} // namespace vond
