// The levels of the compiled-in tables (BuiltInTables.h) as read-only data: the file the build's
// table generator wrote (VONDREL_TABLE_DATA, native floats, entry after entry), included whole by
// the assembler after the symbol that gives its start.

#include "modules/tables/BuiltInTables.h"

#ifndef VONDREL_TABLE_DATA
#error "VONDREL_TABLE_DATA names the generated table data (see CMakeLists.txt)"
#endif

namespace
{
// Never called, yet emitted: the statement sits in a function only so that the assembler gets
// the data's length in bytes, as the entries give it, as a constant. The two .org lines fail the
// build when the file is of any other length (a stale or foreign file, which would otherwise be
// read as the tables): the first when it is longer ("attempt to move .org backwards", "invalid
// .org offset"), the second when it is shorter.
[[gnu::used]] void linkTableData()
{
    asm (".pushsection .rodata\n"
         ".balign 64\n"
         ".globl vondBuiltInTableData\n"
         ".type vondBuiltInTableData, @object\n"
         "vondBuiltInTableData:\n"
         ".incbin \"" VONDREL_TABLE_DATA "\"\n"
         "vondBuiltInTableDataEnd:\n"
         ".org vondBuiltInTableData + %c0\n"
         ".org vondBuiltInTableDataEnd\n"
         ".popsection\n"
         :
         : "i" (vond::builtInTables::totalSamples * sizeof (float)));
}
} // namespace
