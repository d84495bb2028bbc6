#pragma once
// The rack's teaching texts: what every module type is for, and for every jack what it does and
// which ports of other modules it is usually patched to. A port is written as its module type id,
// "." and its port id ("vcf.in"). The tables are compiled in, built on first use and read-only
// afterwards; the help bubble, the jack menu and the module menu read them.

#include <juce_core/juce_core.h>

namespace vond::help
{
struct PortHelp
{
    juce::String text;               // one to three sentences, UTF-8
    juce::StringArray suggestions;   // "type.port" of the other direction, in the order to offer them
};

// The help of output (isOutput) or input jack `port` of module type `type`, or null when the jack
// has none. The entry lives until the program exits.
const PortHelp* forPort (const juce::String& type, bool isOutput, const juce::String& port);

// Every key of the jack table ("vcf.in.cv"), in key order: the written rows and the generated
// stereo rows of the effects.
juce::StringArray portKeys();

// The one-paragraph description of module type `type`, or an empty string.
juce::String forModule (const juce::String& type);
} // namespace vond::help
