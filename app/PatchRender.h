#pragma once
// Offline rendering of a patch through the processor, as the standalone app would play it: a
// chord of MIDI notes pressed at the start and released after a while, in host blocks, with
// the host's transport absent, stopped or playing. The render tool, the factory patch tests
// and the benchmarks hear patches through it. Message thread; not for use while the app runs.

#include "engine/PluginProcessor.h"

#include <memory>
#include <vector>

namespace vond::render
{
enum class Transport
{
    none,      // no host position, as in the standalone app: sequencers and synced LFOs run on their own clock
    stopped,   // a host reporting its song position at beat 0 while stopped
    playing    // a host playing from beat 0 at the given tempo
};

struct Settings
{
    std::vector<int> notes { 60 };   // MIDI notes pressed together at the start, on channel 1
    int velocity = 100;              // 1..127
    double holdSeconds = 2.0;        // notes are released after this; 0 presses nothing
    double lengthSeconds = 4.0;      // what renderPatch renders
    double bpm = 120.0;
    Transport transport = Transport::none;
    double sampleRate = 48000.0;
    int blockSize = 512;
};

// One patch loaded into its own processor (as a patch file would load), prepared and ready to
// render from sample 0 on.
class Session
{
public:
    Session (const juce::ValueTree& patch, const Settings& settings);
    ~Session();

    // Renders the next numSamples samples into channels 0 and 1 of `into` from startSample on,
    // in host blocks, pressing and releasing the notes when their time comes.
    void render (juce::AudioBuffer<float>& into, int startSample, int numSamples);

    VondrelAudioProcessor processor;

private:
    class PlayHead;

    const Settings settings;
    std::unique_ptr<PlayHead> playHead;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int64_t position = 0;   // samples rendered so far
};

// The whole of settings.lengthSeconds, stereo.
juce::AudioBuffer<float> renderPatch (const juce::ValueTree& patch, const Settings& settings);

// 24-bit WAV; false when the file cannot be written.
bool writeWav (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file);
} // namespace vond::render
