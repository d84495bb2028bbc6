/*
 * Loads a patch into a processor of its own and plays it offline. Session gives that processor a
 * play head that reads the session's settings and its running sample count by reference, so every
 * block sees the transport at the current position. render cuts the span asked for into host-sized
 * blocks, adds the note-ons to the block that holds sample 0 and the note-offs to the block that
 * holds the release sample, and copies each processed block into the caller's buffer. renderPatch
 * renders the whole length in one session, and writeWav stores a buffer as 24-bit WAV.
 */
#include "app/PatchRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace vond::render
{
// The host's transport as the processor asks for it once per block.
class Session::PlayHead : public juce::AudioPlayHead
{
public:
    PlayHead (const Settings& s, const int64_t& p) : settings (s), position (p) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (settings.transport == Transport::none)
            return {};

        const bool playing = settings.transport == Transport::playing;
        PositionInfo info;
        info.setBpm (settings.bpm);
        info.setIsPlaying (playing);
        info.setTimeInSamples (playing ? position : 0);
        // Beats from samples: position × bpm / (60 × sampleRate); 48000 samples at 120 bpm and 48
        // kHz give 48000 × 120 / 2880000 = 2 beats.
        info.setPpqPosition (playing ? (double) position * settings.bpm / (60.0 * settings.sampleRate) : 0.0);
        return info;
    }

private:
    const Settings& settings;
    const int64_t& position;
};

// The play head is given the member copy of the settings, not s, so its reference outlives the
// caller's object; settings is declared before playHead, so it is built first.
Session::Session (const juce::ValueTree& patch, const Settings& s)
    : settings (s), playHead (std::make_unique<PlayHead> (settings, position)), block (2, s.blockSize)
{
    processor.rack.fromValueTree (patch);
    processor.rack.clearHistory();
    processor.setPlayHead (playHead.get());
    processor.prepareToPlay (settings.sampleRate, settings.blockSize);
}

Session::~Session()
{
    // Members are destroyed after this body, playHead before processor, so the processor is
    // detached from the play head first.
    processor.setPlayHead (nullptr);
}

void Session::render (juce::AudioBuffer<float>& into, int startSample, int numSamples)
{
    const bool pressKeys = settings.holdSeconds > 0.0;
    // For example, 2.0 s at 48 kHz releases at sample 96000.
    const auto releaseAt = (int64_t) juce::roundToInt (settings.holdSeconds * settings.sampleRate);

    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (settings.blockSize, numSamples - done);
        // Only the last block of a span can be shorter than blockSize; the size changes without
        // reallocating, and nothing is kept from the last block.
        block.setSize (2, n, false, false, true);
        midi.clear();

        if (pressKeys && position == 0)
            for (const int note : settings.notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) settings.velocity), 0);
        // The note-off lands inside the block at releaseAt − position: with 512-sample blocks,
        // release 96000 falls in the block starting at 95744, at offset 256.
        if (pressKeys && releaseAt >= position && releaseAt < position + n)
            for (const int note : settings.notes)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), (int) (releaseAt - position));

        processor.processBlock (block, midi);
        // Only channels 0 and 1 are copied; `into` must have both and room up to startSample +
        // numSamples.
        for (int c = 0; c < 2; ++c)
            into.copyFrom (c, startSample + done, block, c, 0, n);
        done += n;
        position += n;
    }
}

juce::AudioBuffer<float> renderPatch (const juce::ValueTree& patch, const Settings& settings)
{
    juce::AudioBuffer<float> result (2, juce::roundToInt (settings.lengthSeconds * settings.sampleRate));
    Session session (patch, settings);
    session.render (result, 0, result.getNumSamples());
    return result;
}

bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file)
{
    // The old file goes first, because JUCE's output stream would otherwise write after the old
    // contents.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));
    // On failure the writer never took the stream, so the unique_ptr still deletes it.
    if (writer == nullptr)
        return false;

    stream.release();   // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}
} // namespace vond::render
