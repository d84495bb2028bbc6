#pragma once
// Checks of a rack's model after patch loads, undo and redo, shared by the patch tests and the
// patch fuzzer (tests/fuzz). Each returns the first thing it finds wrong, or an empty text.

#include "engine/Rack.h"

#include <string>

namespace vond::test
{
// The rack's invariants: module ids unique, above 0 and at most lastId; every placement inside
// the rack and clear of the others in its row; every cable between placed modules through an
// existing output and input; at most one cable per input; parameter values inside their
// ranges; macro links -1 or 0..63; no edit or snapshot restore left open.
std::string brokenInvariant (const Rack& rack);

// Loads the tree with fromValueTree and checks what a load promises: the invariants, a rack of
// 1..8 rows and 20..200 HP, colours 0..7 and the colour counter at the cable count; that the
// written patch reads back into a fresh rack unchanged, as a tree and as XML text; and that
// undoing and redoing the load keep the invariants and come back to the loaded patch.
std::string loadAndCheck (Rack& rack, const juce::ValueTree& patch);

// The most modules the rack can hold: every row full of the narrowest registered type.
size_t capacity (const Rack& rack);

// The tree of a patch written as XML text; an invalid tree when the text is no XML.
juce::ValueTree treeFromXml (const juce::String& text);
} // namespace vond::test
