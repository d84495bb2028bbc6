// How fast text from outside is read, over 8 MB texts: the XML guard alone, and the whole patch
// reader (guard, JUCE's parser, the value tree, Rack::fromValueTree). The texts are adversarial
// (what the guard once spent quadratic time on, or what costs it the most per byte) and a valid
// patch: a full rack (8 rows x 200 HP) as the program writes it, each module carrying 27 KB of
// table data as a wavetable oscillator's extras do. Reported as bytes per second
// ("bytes_per_second", printed in M/s = MiB/s); the guard's target is 50 MB/s on any input.

#include "engine/Rack.h"
#include "engine/TextReading.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr size_t textBytes = 8 * 1000 * 1000;

std::string repeatedUpTo (const std::string& head, const std::string& piece, const std::string& tail)
{
    std::string text = head;
    while (text.size() + piece.size() + tail.size() <= textBytes)
        text += piece;
    return text + tail;
}

std::string validPatch()
{
    static const std::string text = []
    {
        juce::ScopedJuceInitialiser_GUI juce;
        vond::Rack rack;
        rack.setRackSize (8, 200);
        const char* const types[] = { "midi_in", "vco", "noise", "vcf", "adsr", "vca", "output" };
        for (int i = 0; rack.addModuleAnywhere (types[i % 7], 0, 0) != 0; ++i)
            ;
        for (size_t i = 1; i < rack.placements.size(); ++i)
        {
            const auto& from = *rack.placements[i - 1].module;
            const auto& to = *rack.placements[i].module;
            if (! from.spec.outputs.empty() && ! to.spec.inputs.empty())
                rack.connect (from.id, 0, to.id, 0, (int) i % 8);
        }

        auto patch = rack.toValueTree (false);
        const auto written = (size_t) patch.createXml()->toString().getNumBytesAsUTF8();
        const auto perModule = (textBytes - written) / rack.placements.size() - 20;
        const auto tableData = juce::String::repeatedString ("Q", (int) perModule);
        for (auto module : patch)
            if (module.hasType ("MODULE"))
                module.setProperty ("tableData", tableData, nullptr);
        return patch.createXml()->toString().toStdString();
    }();
    return text;
}

// Texts that cost the guard the most per byte; the last one is refused only at its very end.
std::string adversarialForTheGuard (int kind)
{
    switch (kind)
    {
        case 0:  return repeatedUpTo ("", "<!---->", "<PATCH/>");                                // comments before the root
        case 1:  return repeatedUpTo ("<PATCH>", "&amp;&#x263A;", "</PATCH>");                   // references
        case 2:  return repeatedUpTo ("<PATCH>", "<!-- -->x", "</PATCH>");                       // comments in the content
        case 3:  return repeatedUpTo ("<PATCH>", "\xe2\x98\xba\xc3\xa9", "</PATCH>");             // multi-byte text
        default: return repeatedUpTo ("", "<!---->", "<PATCH>&#x");                             // refused at the end
    }
}

// Admitted texts that cost the reader the most: modules by the ten thousand wanting one spot,
// padded to 8 MB with table data, and comments by the million.
std::string adversarialForTheReader (int kind)
{
    if (kind == 1)
        return adversarialForTheGuard (0);

    const int modules = vond::text::maxXmlAttributes / 5 - 1;
    const std::string padding ((textBytes - 200) / (size_t) modules - 80, 'x');
    std::string text = "<PATCH rows=\"8\" width=\"200\">";
    for (int i = 0; i < modules; ++i)
        text += "<MODULE id=\"" + std::to_string (i + 1) + "\" type=\"vcf\" row=\"0\" hp=\"0\" tableData=\"" + padding + "\"/>";
    return text + "</PATCH>";
}

void report (benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    state.counters["text_MB"] = (double) text.size() / 1.0e6;
}

void guard (benchmark::State& state, const std::string& text, bool admitted)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (vond::text::xmlPassesGuard (text.data(), text.size()));
    if (vond::text::xmlPassesGuard (text.data(), text.size()) != admitted)
        state.SkipWithError (admitted ? "text not admitted" : "text admitted");
    report (state, text);
}

void reader (benchmark::State& state, const std::string& text)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vond::Rack rack;
    for (auto _ : state)
    {
        const auto xml = vond::text::parseXml (text.data(), text.size());
        if (xml == nullptr)
        {
            state.SkipWithError ("text not admitted");
            break;
        }
        rack.fromValueTree (juce::ValueTree::fromXml (*xml));
        rack.clearHistory();
    }
    state.counters["modules"] = (double) rack.placements.size();
    report (state, text);
}

void guardAdversarial (benchmark::State& state) { guard (state, adversarialForTheGuard ((int) state.range (0)), state.range (0) < 4); }
void guardValidPatch (benchmark::State& state) { guard (state, validPatch(), true); }
void readerAdversarial (benchmark::State& state) { reader (state, adversarialForTheReader ((int) state.range (0))); }
void readerValidPatch (benchmark::State& state) { reader (state, validPatch()); }
} // namespace

BENCHMARK (guardAdversarial)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (guardValidPatch)->Unit (benchmark::kMillisecond);
BENCHMARK (readerAdversarial)->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (readerValidPatch)->Unit (benchmark::kMillisecond);
