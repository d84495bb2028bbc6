#pragma once
// A rack's undo and redo histories as they stand, kept as the very step objects (juce::ValueTree
// compares by object), so that a later copy shows whether an action added, dropped or replaced
// any step, even one equivalent to the old. Header only: the engine and the UI tests use it.

#include "engine/Rack.h"

#include <ostream>
#include <vector>

namespace vond::test
{
struct UndoHistory
{
    explicit UndoHistory (const Rack& rack)
    {
        const juce::ScopedLock hold (rack.lock);
        undo = rack.undoStack;
        redo = rack.redoStack;
    }

    bool operator== (const UndoHistory& other) const { return undo == other.undo && redo == other.redo; }
    bool operator!= (const UndoHistory& other) const { return ! (*this == other); }

    friend void PrintTo (const UndoHistory& h, std::ostream* out)
    {
        *out << h.undo.size() << " undo and " << h.redo.size() << " redo steps";
    }

    std::vector<juce::ValueTree> undo, redo;
};
} // namespace vond::test
