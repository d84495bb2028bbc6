#pragma once
// Watches what a window repaints: installed on a component and every component under it, it
// records each repaint request where it starts (a control or display asking for its own area,
// not the same area passed on up through its parents) and counts each component's paints.
// It hooks in as JUCE's per-component cached image, which every repaint and paint of a component
// passes through, and draws exactly as the component would without it.
//
//     test::PaintProbe probe (window.editor());
//     window.pump (1000);
//     EXPECT_TRUE (probe.requests().empty());
//
// Components added after the probe are not watched; their requests count as their parent's.

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace vond::test
{
class PaintProbe
{
public:
    explicit PaintProbe (juce::Component& top);
    ~PaintProbe();

    struct Request
    {
        juce::Component* origin;       // the component that asked
        juce::Rectangle<int> area;     // in its own coordinates
    };

    // The repaint requests since the probe was installed or last cleared, in order.
    const std::vector<Request>& requests() const { return origins; }

    // How often a component painted itself (under a parent's paint) since then.
    int paints (const juce::Component& c) const;

    void clear();

private:
    class Hook;
    void record (juce::Component& c, juce::Rectangle<int> area);
    void install (juce::Component& c);

    std::vector<Request> origins;
    std::map<const juce::Component*, int> paintCounts;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;

    // The last request on its way up: a parent's request for the same area continues it.
    juce::Component* passing = nullptr;
    juce::Rectangle<int> passingArea;
};
} // namespace vond::test
