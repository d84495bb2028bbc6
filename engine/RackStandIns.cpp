// TEMPORARY: stand-ins for the patch format and the undo history, removed when they are merged.
#include "engine/Rack.h"

namespace vond
{
juce::ValueTree Rack::toValueTree (bool) const { return juce::ValueTree ("PATCH"); }
void Rack::fromValueTree (const juce::ValueTree&) { ScopedEdit edit (*this); fadeOnNextPublish = true; changed(); }
void Rack::clearHistory() { const juce::ScopedLock hold (lock); undoStack.clear(); redoStack.clear(); }
} // namespace vond
