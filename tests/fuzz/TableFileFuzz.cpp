// libFuzzer target: the WAV and AIFF files users hand us as wavetables. Each input is written to
// a file and read as "Load your own (.wav)" reads one (modules/tables/WavetableFile.h). Whatever
// the bytes, the read returns a table or a message for the user, never both nor neither, and a
// table is complete and finite; any failure aborts with the reason. Sizes the file declares
// cannot make the reader go past it: the sanitizers and the fuzzer's memory limit see to that.
//
// Built only by clang sanitizer builds (-DVONDREL_SANITIZE=...). Run it from the build directory
// with the dictionary and the seeds, keeping what it finds in a corpus directory of your own:
//   mkdir -p table-corpus && tests/table_fuzz -dict=../tests/fuzz/table.dict -max_len=8192 \
//       table-corpus ../tests/fuzz/table-corpus -max_total_time=60

#include "modules/tables/WavetableFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
void fail (const char* reason)
{
    std::fprintf (stderr, "table file check failed: %s\n", reason);
    std::abort();
}

const juce::File& scratchFile()
{
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getNonexistentChildFile ("table-fuzz", ".wav", false);
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = scratchFile();
    if (! file.replaceWithData (data, size))
        fail ("could not write the input");

    juce::String error;
    const auto table = vond::wavetableFile::read (file, error);
    if ((table == nullptr) == error.isEmpty())
        fail ("a table and a message, or neither");
    if (table == nullptr)
        return 0;

    if (table->frames < 1 || table->frames > 256 || table->data.empty() || table->preview.empty())
        fail ("an incomplete table");
    for (const float x : table->data)
        if (! std::isfinite (x))
            fail ("a sample that is not finite");
    for (const float x : table->preview)
        if (! std::isfinite (x))
            fail ("a preview sample that is not finite");
    return 0;
}
