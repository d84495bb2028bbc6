// The levels of the compiled-in tables (BuiltInTables.h) as read-only data: the file the build's
// table generator wrote (VONDREL_TABLE_DATA, native floats, entry after entry), included whole by
// the assembler, between two symbols that give its start and end.

#ifndef VONDREL_TABLE_DATA
#error "VONDREL_TABLE_DATA names the generated table data (see CMakeLists.txt)"
#endif

asm (".section .rodata\n"
     ".balign 64\n"
     ".globl vondBuiltInTableData\n"
     ".type vondBuiltInTableData, @object\n"
     "vondBuiltInTableData:\n"
     ".incbin \"" VONDREL_TABLE_DATA "\"\n"
     ".globl vondBuiltInTableDataEnd\n"
     ".type vondBuiltInTableDataEnd, @object\n"
     "vondBuiltInTableDataEnd:\n"
     ".previous\n");
