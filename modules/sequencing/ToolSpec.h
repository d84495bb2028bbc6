#pragma once
// The frame of the utility modules (CLOCK, QUANT, RANDOM, FOLDER, OFFSET, SLEW, LOGIC, SCOPE):
// the head of their descriptions. Each module's own description function adds its parameters,
// jacks and displays to it.

#include "engine/ModuleSpec.h"

#include <cstdint>

namespace vond
{
inline ModuleSpec toolSpec (const char* type, const char* title, const char* subtitle, const char* category, int widthHp,
                            Finish finish, uint32_t accent)
{
    ModuleSpec s;
    s.type = type;
    s.title = title;
    s.subtitle = subtitle;
    s.category = category;
    s.widthHp = widthHp;
    s.finish = finish;
    s.accent = accent;
    return s;
}
} // namespace vond
