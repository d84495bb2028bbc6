// The table oscillators' cost per voice and sample at 48 kHz in 32-sample sub-blocks, with every
// output cabled, without and with unison (compare with the VCO's figures of the same run: the
// "per_voice_sample" counter, printed with an SI prefix, "25n" is 25 ns), and the message-thread
// work behind them in milliseconds: computing the library's eight tables, copying them out of the
// program (what making the library costs now; a fresh process's page faults come on top, see
// bench/startup), loading a 256-frame wavetable file into a WAVETABLE, and reading a table from a
// plain file against a huge one.

#include "bench/BenchSupport.h"
#include "engine/Registry.h"
#include "modules/tables/BuiltInTables.h"
#include "modules/tables/TableRecipes.h"
#include "modules/tables/WavetableFile.h"
#include "modules/tables/WavetableLibrary.h"
#include "tests/support/AudioFileBytes.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <unistd.h>

namespace
{
void setParam (vond::Module& module, const char* id, float value)
{
    module.setParam (vond::indexOfId (module.spec.params, id), value);
}

// BASIC half way through its frames (two frames read per copy), some drift.
void wavetablePerVoiceSample (benchmark::State& state)
{
    auto module = vond::createModule (vond::ModuleType::wavetable);
    setParam (*module, "position", 0.37f);
    setParam (*module, "drift", 0.3f);
    setParam (*module, "unison", state.range (1) != 0 ? 0.5f : 0.0f);
    vond::bench::playChord (state, *module, (int) state.range (0));
}
BENCHMARK (wavetablePerVoiceSample)->ArgNames ({ "voices", "unison" })->ArgsProduct ({ { 1, 16 }, { 0, 1 } });

// All three oscillators sounding (saw, saw, sine), oscillator 3 modulating 2, some drift: each
// copy's reads wait on the one before, unlike the VCO's four independent waves.
void tripleOscPerVoiceSample (benchmark::State& state)
{
    auto module = vond::createModule (vond::ModuleType::tripleOsc);
    setParam (*module, "level2", 0.5f);
    setParam (*module, "level3", 0.3f);
    setParam (*module, "fm32", 0.3f);
    setParam (*module, "drift", 0.3f);
    setParam (*module, "unison", state.range (1) != 0 ? 0.5f : 0.0f);
    vond::bench::playChord (state, *module, (int) state.range (0));
}
BENCHMARK (tripleOscPerVoiceSample)->ArgNames ({ "voices", "unison" })->ArgsProduct ({ { 1, 16 }, { 0, 1 } });

// The default panel: oscillator 1's saw alone (the silent ones are not computed).
void tripleOscDefaultPerVoiceSample (benchmark::State& state)
{
    auto module = vond::createModule (vond::ModuleType::tripleOsc);
    setParam (*module, "drift", 0.3f);
    setParam (*module, "unison", state.range (1) != 0 ? 0.5f : 0.0f);
    vond::bench::playChord (state, *module, (int) state.range (0));
}
BENCHMARK (tripleOscDefaultPerVoiceSample)->ArgNames ({ "voices", "unison" })->ArgsProduct ({ { 1, 16 }, { 0, 1 } });

// The eight built-in tables computed from their recipes, as the library once did at every
// start-up (448 frames of FFT work); now the build does it and the program links them in.
void wavetableLibraryBuild (benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < vond::builtInTables::libraryCount; ++i)
            benchmark::DoNotOptimize (vond::computeBuiltInTable (i)->data.data());
}
BENCHMARK (wavetableLibraryBuild)->Unit (benchmark::kMillisecond)->Iterations (5);

// The library as get() makes it: the eight tables copied from the data linked into the program.
void wavetableLibraryCopy (benchmark::State& state)
{
    for (auto _ : state)
    {
        vond::WavetableLibrary library;
        benchmark::DoNotOptimize (library.builtIn.back()->data.data());
    }
}
BENCHMARK (wavetableLibraryCopy)->Unit (benchmark::kMillisecond)->Iterations (20);

// A 256-frame file (256 x 2048 samples, 16-bit mono) read, built and keyed; the library keeps
// the first and finds it again afterwards.
void wavetableFileLoad (benchmark::State& state)
{
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 256 * 2048);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.8f * (float) std::sin (0.00306796 * i * (1.0 + i / 2048 / 64.0)));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    auto module = vond::createModule (vond::ModuleType::wavetable);
    for (auto _ : state)
    {
        juce::String error;
        benchmark::DoNotOptimize (module->loadFile (file, error));
    }
    file.deleteFile();
}
BENCHMARK (wavetableFileLoad)->Unit (benchmark::kMillisecond)->Iterations (5);

// A table read from a file, without the library: 0, a 256-frame mono file of 16-bit samples
// (1 MB); 1, a sparse file of 2 GB holding 64 channels of 16-bit samples, whose first 1048576
// samples give 512 frames of which the table takes 256.
void wavetableFileRead (benchmark::State& state)
{
    const vond::test::TempFolder folder;
    const auto file = folder / "table.wav";
    vond::test::AudioFileBytes wav;
    const bool huge = state.range (0) != 0;
    wav.channels = huge ? 64 : 1;
    const int length = huge ? 2048 : 256 * 2048;
    for (int i = 0; i < length; ++i)
        wav.samples.insert (wav.samples.end(), (size_t) wav.channels, 0.8f * (float) std::sin (0.00306796 * i * (1.0 + i / 2048 / 64.0)));
    constexpr juce::int64 hugeSize = juce::int64 (1) << 31;
    if (huge)
        wav.claimedDataBytes = (uint32_t) (hugeSize - 1024);
    wav.writeTo (file);
    if (huge && truncate (file.getFullPathName().toRawUTF8(), hugeSize) != 0)
        state.SkipWithError ("no sparse file");

    for (auto _ : state)
    {
        juce::String error;
        benchmark::DoNotOptimize (vond::wavetableFile::read (file, error));
    }
}
BENCHMARK (wavetableFileRead)->ArgName ("huge")->DenseRange (0, 1)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
