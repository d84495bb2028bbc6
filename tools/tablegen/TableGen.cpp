// vondrel_tablegen OUT: computes the tables compiled into the program (modules/tables/
// BuiltInTables.h) from their recipes and writes their levels to OUT, entry after entry, as
// native floats. The build runs it and links the file in (modules/tables/BuiltInTableData.cpp).
// It is built with JUCE's own FFT, so every machine computes the same figures.

#include "modules/tables/BuiltInTables.h"
#include "modules/tables/TableRecipes.h"

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: vondrel_tablegen OUT\n");
        return 1;
    }

    // Written beside the target and renamed, so an interrupted run leaves no partial file.
    const std::string out = argv[1], part = out + ".part";
    std::FILE* file = std::fopen (part.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf (stderr, "vondrel_tablegen: cannot write %s\n", part.c_str());
        return 1;
    }

    size_t written = 0;
    for (int i = 0; i < vond::builtInTables::count; ++i)
    {
        const auto& entry = vond::builtInTables::entries[i];
        const auto table = vond::computeBuiltInTable (i);
        if (table->name != entry.name || table->frames != entry.frames)
        {
            std::fprintf (stderr, "vondrel_tablegen: the recipe of %s gives %d frames named %s\n", entry.name,
                          table->frames, table->name.toRawUTF8());
            std::fclose (file);
            return 1;
        }
        written += std::fwrite (table->data.data(), sizeof (float), table->data.size(), file);
    }

    if (std::fclose (file) != 0 || written != vond::builtInTables::totalSamples
        || std::rename (part.c_str(), out.c_str()) != 0)
    {
        std::fprintf (stderr, "vondrel_tablegen: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
