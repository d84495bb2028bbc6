#pragma once
// The user's patch library on disk. For now: where the patch folder is.
// Message thread only; nothing is cached, every call looks at the disk again.

#include <juce_core/juce_core.h>

namespace vond::presets
{
// When not empty, patchFolder returns this folder instead of the user's one (tests use it).
extern juce::File patchFolderForTests;

// patchFolderForTests when set, else <user application data>/Tamberlow/Vondrel/Patches.
// Creates the folder with its parents on every call when it is missing; a failure is ignored.
juce::File patchFolder();
} // namespace vond::presets
