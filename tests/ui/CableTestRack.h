#pragma once
// A small rack for the cable tests: an empty 4 x 84 HP rack at zoom 100 % with a VCO at row 0,
// HP 0 and a VCF right of it at HP 12, and where their jacks are, computed from the geometry and
// the module descriptions (never read back from the components under test).

#include "tests/ui/UiHarness.h"
#include "ui/RackGeometry.h"

namespace vond::test
{
struct CableTestRack
{
    static constexpr int vcoSaw = 2, vcoSqr = 3;   // VCO outputs
    static constexpr int vcfIn = 0, vcfCv = 1;     // VCF inputs
    static constexpr int vcfLp = 0;                // VCF output

    CableTestRack()
        : window ([this] (VondrelAudioProcessor& p)
                  {
                      p.loadEmptyRack();
                      p.uiState.setProperty ("zoom", 1.0, nullptr);
                      vco = p.rack.addModule ("vco", 0, 0);
                      vcf = p.rack.addModule ("vcf", 0, 12);
                      p.rack.clearHistory();
                  })
    {
    }

    Rack& rack() { return window.processor().rack; }
    RackView& view() { return window.editor().rackView; }

    // A jack's centre in the rack view: the panel's top-left on the grid plus the port's
    // position, 3 px per millimetre.
    juce::Point<float> centre (int moduleId, bool isOutput, int port)
    {
        const juce::ScopedLock hold (rack().lock);
        const auto* placement = rack().findPlacement (moduleId);
        const auto& spec = placement->module->spec;
        const auto& p = (isOutput ? spec.outputs : spec.inputs)[(size_t) port];
        return geometry::panelTopLeft (placement->row, placement->hp).toFloat()
               + juce::Point<float> (geometry::mm (p.x), geometry::mm (p.y));
    }

    // The same point as a position in the window.
    juce::Point<float> at (int moduleId, bool isOutput, int port) { return window.inPeer (view(), centre (moduleId, isOutput, port)); }
    juce::Point<float> at (juce::Point<float> inView) { return window.inPeer (view(), inView); }

    std::vector<Cable> cables()
    {
        const juce::ScopedLock hold (rack().lock);
        return rack().cables;
    }

    // Plugs a cable in as a patch would, outside the undo history.
    void patch (int from, int fromPort, int to, int toPort, int colour)
    {
        rack().connect (from, fromPort, to, toPort, colour);
        rack().clearHistory();
        view().syncWithRack (true);
        window.pump();
    }

    int vco = 0, vcf = 0;
    EditorWindow window;
};

inline bool sameCable (const Cable& c, int from, int fromPort, int to, int toPort, int colour)
{
    return c.fromModule == from && c.fromPort == fromPort && c.toModule == to && c.toPort == toPort && c.colour == colour;
}
} // namespace vond::test
