#pragma once
// The program's own preferences and cached update data: one small XML file per user, outside
// the plug-in state, shared by every window and every running copy of the program. Each value
// is a string attribute of the root "VONDREL_SETTINGS". Nothing is cached in memory: every get
// reads the file and every set rewrites it. All calls run on the message thread.

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace vond::settings
{
// When not the empty file, the settings live there instead of the user's folder (tests use it).
extern juce::File fileForTests;

// fileForTests when set, else <user application data>/Tamberlow/Vondrel/Settings.xml. Creates nothing.
juce::File file();

// The value of key, or defaultValue when the file, its root or the attribute is missing. An
// attribute present with an empty value returns "".
juce::String get (const juce::String& key, const juce::String& defaultValue);

// Sets every pair in order in one read-modify-write of the file. Failures are silent; values
// that are not valid text (text::validUnicode) leave the file as it was.
void set (std::initializer_list<std::pair<juce::String, juce::String>> values);
} // namespace vond::settings
