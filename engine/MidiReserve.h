#pragma once
// MIDI storage on the audio thread: a juce::MidiBuffer grows with malloc when an event does not
// fit what it has allocated, so the audio thread adds events only into storage reserved up front.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace vond
{
// Adds the event when the buffer, given storage for reservedBytes with ensureSize, still holds
// it (a MidiBuffer keeps each event as its position, its size and its bytes); otherwise leaves
// the buffer as it is and returns false. Clearing the whole buffer keeps its storage.
inline bool addWithinReserve (juce::MidiBuffer& buffer, int reservedBytes, const uint8_t* data, int numBytes, int position)
{
    const int needed = (int) (sizeof (int32_t) + sizeof (uint16_t)) + numBytes;
    if (numBytes <= 0 || buffer.data.size() + needed > reservedBytes)
        return false;
    return buffer.addEvent (data, numBytes, position);
}
} // namespace vond
