/*
 * Implements the repaint probe. A Hook is set as each watched component's cached image, so every
 * repaint request of that component passes through record and every paint passes through the
 * counter before the component draws as usual. record keeps a request only where it starts,
 * dropping the copy JUCE forwards to the parent, by remembering the previous request. The
 * destructor takes the hooks off the components that still exist.
 */
#include "tests/ui/PaintProbe.h"

namespace vond::test
{
class PaintProbe::Hook : public juce::CachedComponentImage
{
public:
    Hook (PaintProbe& p, juce::Component& c) : probe (p), owner (c) {}

    void paint (juce::Graphics& g) override
    {
        ++probe.paintCounts[&owner];
        owner.paintEntireComponent (g, false);   // what a component without a cached image does
    }

    bool invalidateAll() override
    {
        probe.record (owner, owner.getLocalBounds());
        return true;   // the repaint goes on as usual
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        probe.record (owner, area);
        return true;
    }

    void releaseResources() override {}

private:
    PaintProbe& probe;
    juce::Component& owner;
};

PaintProbe::PaintProbe (juce::Component& top)
{
    install (top);
}

PaintProbe::~PaintProbe()
{
    // SafePointers turn null for components deleted since install, which are skipped.
    for (auto& c : watched)
        if (c != nullptr)
            c->setCachedComponentImage (nullptr);
}

void PaintProbe::install (juce::Component& c)
{
    // A JUCE component owns the cached image it is given, so the Hook is deleted along with its
    // component or when the image is replaced.
    c.setCachedComponentImage (new Hook (*this, c));
    watched.emplace_back (&c);
    for (auto* child : c.getChildren())
        install (*child);
}

int PaintProbe::paints (const juce::Component& c) const
{
    const auto found = paintCounts.find (&c);
    return found == paintCounts.end() ? 0 : found->second;
}

void PaintProbe::clear()
{
    origins.clear();
    paintCounts.clear();
    passing = nullptr;
}

void PaintProbe::record (juce::Component& c, juce::Rectangle<int> area)
{
    // JUCE passes a request on to the parent at once, converted into its space and clipped.
    const bool passedOn = passing != nullptr && passing->getParentComponent() == &c
                          && c.getLocalArea (passing, passingArea).getIntersection (c.getLocalBounds()).expanded (1).contains (area);
    if (! passedOn)
        origins.push_back ({ &c, area });
    passing = &c;
    passingArea = area;
}
} // namespace vond::test
