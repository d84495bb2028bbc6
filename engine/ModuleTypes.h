#pragma once
// The description functions and factories of the module types, each defined in its own file
// under modules/. Only the registry includes this header.

#include "engine/Module.h"

#include <memory>

namespace vond
{
const ModuleSpec& vcfSpec();
std::unique_ptr<Module> makeVcf();
} // namespace vond
