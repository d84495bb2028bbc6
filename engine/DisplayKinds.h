#pragma once
// The display areas a module panel can show, and what each kind reads from the module's
// `displayValues`. Modules write their values at these slots and the panels' displays read
// them there: both include this one table.

#include <cstdint>

namespace vond
{
// `DisplaySpec::kind`.
namespace DisplayKind
{
enum Kind : int32_t
{
    voiceLamps = 0,   // MIDI IN's sixteen voice lamps
    envelope = 1,     // the ADSR curve with its present point
    meter = 2,        // OUTPUT's stereo level meter with its clip lamp
    lamp = 3,         // one lamp: LFO, CLOCK, RANDOM
    wavetable = 4,    // the wavetable oscillator's stacked frames
    scope = 5,        // SCOPE's two traces (read from the module's history, not from display values)
    count
};
}

// Slots of each kind, and how many it reads.
namespace VoiceLampsDisplay
{
// Slot v lights voice v: 1.0 while its gate is on, 0.15 while it is silent but in use, 0 beyond.
enum Slot : int { firstVoice = 0, slotCount = 16 };
}

namespace EnvelopeDisplay
{
// level 0..1; stage 0 idle, 1 attack, 2 decay, 3 sustain, 4 release; progress through it 0..1.
enum Slot : int { level = 0, stage, progress, slotCount };
}

namespace MeterDisplay
{
// Peak |sample| per side since the meter last took it (1.0 = full scale); clip: 1.0 when a
// sample went over 1.0. The meter takes all three with an exchange to 0; modules only raise them.
enum Slot : int { peakLeft = 0, peakRight, clip, slotCount };
}

namespace LampDisplay
{
// -1..1 (bipolar lamps) or 0..1 (a gate lamp).
enum Slot : int { value = 0, slotCount };
}

namespace WavetableDisplay
{
// The morph position of voice 0, 0..1.
enum Slot : int { position = 0, slotCount };
}

namespace ScopeDisplay
{
enum Slot : int { slotCount = 0 };
}

// The sequencer's step buttons (no display area): the current step 0..15 and 1.0 while it runs.
namespace StepDisplay
{
enum Slot : int { currentStep = 0, playing, slotCount };
}

// How many display values a kind reads (from slot 0), or -1 for a kind that does not exist.
constexpr int displaySlotCount (int32_t kind)
{
    switch (kind)
    {
        case DisplayKind::voiceLamps: return VoiceLampsDisplay::slotCount;
        case DisplayKind::envelope: return EnvelopeDisplay::slotCount;
        case DisplayKind::meter: return MeterDisplay::slotCount;
        case DisplayKind::lamp: return LampDisplay::slotCount;
        case DisplayKind::wavetable: return WavetableDisplay::slotCount;
        case DisplayKind::scope: return ScopeDisplay::slotCount;
        default: return -1;
    }
}
} // namespace vond
