// The rack explaining itself: a module's description in an alert, and the help bubble of a jack
// (what it does, where it usually goes, what it is patched to now).

#include "engine/Registry.h"
#include "ui/HelpTexts.h"
#include "ui/RackView.h"
#include "ui/Theme.h"

namespace vond
{
namespace
{
constexpr int helpBubbleWidth = 192;          // px
constexpr float helpTextWidth = 172.8f;       // px the body is laid out in
constexpr float helpBubbleChrome = 42.96f;    // px above and below the body: title, footer, margins
constexpr int helpBubbleGap = 18;             // px between the jack's centre and the bubble's edge

const juce::String middleDot = juce::String::fromUTF8 ("  \xc2\xb7  ");

// "VCF IN" for "vcf.in": the module's title and the port's label as the panel prints them. The
// port is looked for among the inputs first; a port the type lacks leaves the title alone, and a
// type no description has leaves the suggestion as written.
juce::String suggestionName (const juce::String& suggestion)
{
    const auto* spec = findSpec (suggestion.upToFirstOccurrenceOf (".", false, false));
    if (spec == nullptr)
        return suggestion;

    const auto portId = suggestion.fromFirstOccurrenceOf (".", false, false);
    for (const auto* ports : { &spec->inputs, &spec->outputs })
        for (const auto& port : *ports)
            if (port.id == portId)
                return spec->title + " " + port.label;
    return spec->title;
}
} // namespace

void RackView::showModuleHelp (ModulePanel& panel)
{
    const auto& spec = panel.module->spec;
    const auto text = help::forModule (spec.type);
    if (text.isEmpty())
        return;

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                            spec.title + middleDot + spec.subtitle,
                                            text + "\n\nHover over any jack for a tip; right-click a jack to patch it.");
}

void RackView::showJackHelp (JackComponent& jack)
{
    const auto& spec = jack.panel->module->spec;
    const auto& port = (jack.isOutput ? spec.outputs : spec.inputs)[(size_t) jack.index];
    const auto* portHelp = help::forPort (spec.type, jack.isOutput, port.id);
    if (portHelp == nullptr)
        return;

    auto body = portHelp->text;
    if (! portHelp->suggestions.isEmpty())
    {
        juce::StringArray names;
        for (const auto& suggestion : portHelp->suggestions)
            names.add (suggestionName (suggestion));
        body << "\n\n" << (jack.isOutput ? "Goes to: " : "Comes from: ") << names.joinIntoString (", ");
    }

    juce::StringArray patched;
    {
        const juce::ScopedLock hold (rack.lock);
        const int id = jack.panel->module->id;
        for (const auto& c : rack.cables)
        {
            if (jack.isOutput && c.fromModule == id && c.fromPort == jack.index)
                patched.add (jackName (c.toModule, false, c.toPort));
            else if (! jack.isOutput && c.toModule == id && c.toPort == jack.index)
                patched.add (jackName (c.fromModule, true, c.fromPort));
        }
    }
    if (! patched.isEmpty())
        body << "\nPatched to: " << patched.joinIntoString (", ");

    helpBubble.title = spec.title + middleDot + port.label + (jack.isOutput ? "  (output)" : "  (input)");
    helpBubble.footer = "Right-click: patch it for you";

    juce::AttributedString text;
    text.append (body, theme::nexa (8.25f), theme::text);
    text.setLineSpacing (1.8f);   // px between lines
    text.setJustification (juce::Justification::left);
    text.setWordWrap (juce::AttributedString::byWord);
    helpBubble.layout.createLayout (text, helpTextWidth);

    const int bw = helpBubbleWidth;
    const int bh = juce::roundToInt (helpBubble.layout.getHeight() + helpBubbleChrome);
    helpBubble.setSize (bw, bh);
    helpBubble.repaint();

    // Above the jack, or below it when there is no room; then back inside the view.
    const auto centre = jack.centreInView();
    const int jx = juce::roundToInt (centre.x), jy = juce::roundToInt (centre.y);
    int x = jx - bw / 2;
    int y = jy - bh - helpBubbleGap;
    if (y < 0)
        y = jy + helpBubbleGap;
    x = x < 0 ? 0 : std::min (x, std::max (getWidth() - bw, 0));
    y = y < 0 ? 0 : std::min (y, std::max (getHeight() - bh, 0));
    helpBubble.setBounds (x, y, std::min (bw, getWidth()), std::min (bh, getHeight()));

    helpBubble.setVisible (true);
    helpBubble.toFront (false);
}
} // namespace vond
