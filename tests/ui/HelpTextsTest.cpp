/*
 * Checks the help tables for module jacks and module types against the product's list of type ids
 * and against the engine registry. portKeys() yields keys shaped "type.in.port" or
 * "type.out.port", forPort looks an entry up by type, direction and port id, giving a pointer to
 * its text and suggestions or null, and forModule gives a type's description, empty when there is
 * none. Types with a registered spec must have help for each of their jacks, and their keys must
 * name real jacks. Types that are not registered only need keys that name a known type. Each
 * suggestion must be a jack of the opposite direction that has help of its own.
 */
#include "ui/HelpTexts.h"
#include "engine/Registry.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using vond::help::forModule;
using vond::help::forPort;

// Every module type id of the product, registered yet or not.
const juce::String* const allTypes[] = {
    &vond::ModuleType::midiIn, &vond::ModuleType::seq16, &vond::ModuleType::clock,
    &vond::ModuleType::vco, &vond::ModuleType::tripleOsc, &vond::ModuleType::wavetable,
    &vond::ModuleType::noise, &vond::ModuleType::vcf, &vond::ModuleType::wavefolder,
    &vond::ModuleType::adsr, &vond::ModuleType::lfo, &vond::ModuleType::random,
    &vond::ModuleType::vca, &vond::ModuleType::mixer, &vond::ModuleType::offset,
    &vond::ModuleType::slew, &vond::ModuleType::quantizer, &vond::ModuleType::logic,
    &vond::ModuleType::scope, &vond::ModuleType::drive, &vond::ModuleType::crush,
    &vond::ModuleType::chorus, &vond::ModuleType::flanger, &vond::ModuleType::phaser,
    &vond::ModuleType::ringMod, &vond::ModuleType::delay, &vond::ModuleType::reverb,
    &vond::ModuleType::stutter, &vond::ModuleType::grain, &vond::ModuleType::output,
};

// Ten effects times four stereo jacks gives the 40 generated rows counted below. These are plain
// strings, not the ModuleType constants.
const char* const stereoEffects[] = { "drive", "crush", "chorus", "flanger", "phaser",
                                      "ringmod", "delay", "reverb", "stutter", "grain" };

struct Key
{
    juce::String type, port;
    // True when the key's middle segment is "out". Any other middle segment reads as an input.
    bool isOutput = false;
};

// "vcf.in.cv" -> {vcf, cv, input}; a key of any other shape fails the calling test.
Key parseKey (const juce::String& key)
{
    // EXPECT rather than ASSERT, so a malformed key is reported but still parsed. Missing parts
    // come back from StringArray as empty strings.
    const auto parts = juce::StringArray::fromTokens (key, ".", {});
    EXPECT_EQ (parts.size(), 3) << key;
    EXPECT_TRUE (parts[1] == "in" || parts[1] == "out") << key;
    return { parts[0], parts[2], parts[1] == "out" };
}

bool hasPort (const std::vector<vond::PortSpec>& ports, const juce::String& id)
{
    // A negative index means the id is not among the ports.
    return vond::indexOfId (ports, id) >= 0;
}

TEST (HelpTextsTest, JackTableHoldsTheWrittenRowsAndFourGeneratedRowsPerStereoEffect)
{
    const auto keys = vond::help::portKeys();
    // 147 = 107 written rows + 40 generated ones (10 effects × 4 jacks).
    EXPECT_EQ (keys.size(), 147);

    int generated = 0;
    // Counts the keys that spell one of the 40 effect-and-jack strings exactly. Each key can match
    // at most one of them.
    for (const auto& key : keys)
        for (const char* effect : stereoEffects)
            for (const char* jack : { ".in.left", ".in.right", ".out.left", ".out.right" })
                generated += key == juce::String (effect) + jack ? 1 : 0;
    EXPECT_EQ (generated, 40);
    EXPECT_EQ (keys.size() - generated, 107);
}

TEST (HelpTextsTest, EveryKeyNamesAKnownTypeAndEveryTypeHasJackHelp)
{
    std::set<juce::String> known, covered;
    for (const auto* type : allTypes)
        known.insert (*type);
    // Guards the list itself: a repeated id would shrink the set below 30 and make the coverage
    // check below meaningless.
    ASSERT_EQ (known.size(), 30u);

    for (const auto& key : vond::help::portKeys())
    {
        const auto k = parseKey (key);
        EXPECT_EQ (known.count (k.type), 1u) << key;
        covered.insert (k.type);
    }
    // Set equality checks both directions: no key names a type outside the list, and every listed
    // type has at least one key.
    EXPECT_EQ (covered, known);
}

TEST (HelpTextsTest, EveryJackOfEveryRegisteredTypeHasHelp)
{
    // Without this guard an empty registry would let the loop pass without checking anything.
    ASSERT_FALSE (vond::specList().empty());
    for (const auto* spec : vond::specList())
    {
        for (const auto& port : spec->inputs)
            EXPECT_NE (forPort (spec->type, false, port.id), nullptr) << spec->type << ".in." << port.id;
        for (const auto& port : spec->outputs)
            EXPECT_NE (forPort (spec->type, true, port.id), nullptr) << spec->type << ".out." << port.id;
    }
}

TEST (HelpTextsTest, KeysOfRegisteredTypesNameTheirRealJacks)
{
    for (const auto& key : vond::help::portKeys())
    {
        const auto k = parseKey (key);
        // findSpec gives null for unregistered types. Their keys are skipped here, since there is
        // no spec to compare against.
        if (const auto* spec = vond::findSpec (k.type))
            EXPECT_TRUE (hasPort (k.isOutput ? spec->outputs : spec->inputs, k.port)) << key;
    }
}

TEST (HelpTextsTest, EverySuggestionIsAJackOfTheOtherDirectionWithItsOwnHelp)
{
    const auto keys = vond::help::portKeys();
    for (const auto& key : keys)
    {
        const auto k = parseKey (key);
        const auto* help = forPort (k.type, k.isOutput, k.port);
        ASSERT_NE (help, nullptr) << key;
        EXPECT_FALSE (help->suggestions.isEmpty()) << key;

        for (const auto& suggestion : help->suggestions)
        {
            // Suggestions carry no direction, only "type.port". Splitting at the first dot and
            // rejecting a second dot keeps them to exactly two parts.
            const auto type = suggestion.upToFirstOccurrenceOf (".", false, false);
            const auto port = suggestion.fromFirstOccurrenceOf (".", false, false);
            EXPECT_FALSE (type.isEmpty() || port.isEmpty() || port.containsChar ('.')) << key << ": " << suggestion;

            // An output suggests inputs, an input suggests outputs.
            EXPECT_NE (forPort (type, ! k.isOutput, port), nullptr) << key << ": " << suggestion;
            // Mirrors the lookup above with the direction flipped. For an output key the
            // suggestion must be one of the spec's inputs.
            if (const auto* spec = vond::findSpec (type))
                EXPECT_TRUE (hasPort (k.isOutput ? spec->inputs : spec->outputs, port)) << key << ": " << suggestion;
        }
    }
}

TEST (HelpTextsTest, TextsAreWholeSentencesAndNameTheUndoShortcutAsCtrl)
{
    for (const auto& key : vond::help::portKeys())
    {
        const auto k = parseKey (key);
        const auto text = forPort (k.type, k.isOutput, k.port)->text;
        EXPECT_TRUE (text.endsWithChar ('.')) << key << ": " << text;
        EXPECT_FALSE (text.contains ("Cmd")) << key;
    }
    for (const auto* type : allTypes)
        EXPECT_FALSE (forModule (*type).contains ("Cmd")) << *type;
    // Besides the absence of "Cmd", the sequencer's description must spell the Ctrl shortcut out
    // in full.
    EXPECT_TRUE (forModule ("seq16").contains ("Ctrl+Z takes a roll back."));
}

TEST (HelpTextsTest, TextsDecodeAsUtf8)
{
    // "0 to −10 V" (minus sign) and "0–10 V" (en dash): read as Latin-1 these become three
    // characters each and the musician sees mojibake.
    const auto* inv = forPort ("adsr", true, "inv");
    ASSERT_NE (inv, nullptr);
    // The literal is split after the escape so the following "10" is not read as further hex
    // digits of it.
    EXPECT_TRUE (inv->text.contains (juce::String::fromUTF8 ("0 to \xe2\x88\x92" "10 V")));
    const auto* vel = forPort ("midi_in", true, "vel");
    ASSERT_NE (vel, nullptr);
    EXPECT_TRUE (vel->text.containsChar (0x2013));
    // Text misread as Latin-1 would show the en dash's lead byte as the character 0xe2.
    EXPECT_FALSE (vel->text.containsChar (0xe2));
}

TEST (HelpTextsTest, LookupTellsInputsFromOutputs)
{
    const auto* fm = forPort ("vco", false, "fm");
    ASSERT_NE (fm, nullptr);
    // StringArray equality is order-sensitive, so this also pins the row's order.
    EXPECT_EQ (fm->suggestions, juce::StringArray ({ "lfo.sin", "vco.sin", "adsr.env", "random.smooth" }));
    // In order, the misses are: an input id asked as an output, an output id asked as an input, an
    // unknown type, and an empty port id.
    EXPECT_EQ (forPort ("vco", true, "fm"), nullptr);
    EXPECT_EQ (forPort ("vco", false, "sin"), nullptr);
    EXPECT_EQ (forPort ("nosuchtype", false, "in"), nullptr);
    EXPECT_EQ (forPort ("vco", false, ""), nullptr);
    // The entry stays where it is: callers keep the pointer.
    EXPECT_EQ (forPort ("vco", false, "fm"), fm);
}

TEST (HelpTextsTest, GeneratedEffectRowsFollowTheSharedStereoTexts)
{
    const auto* delayLeft = forPort ("delay", true, "left");
    ASSERT_NE (delayLeft, nullptr);
    EXPECT_EQ (delayLeft->text, "The left side after the effect. Next: another effect or the OUTPUT.");
    // The third names the delay's own type; the jack menu leaves the jack's own module out.
    EXPECT_EQ (delayLeft->suggestions, juce::StringArray ({ "output.left", "reverb.left", "delay.left", "mixer.in1" }));

    const auto* outputRight = forPort ("output", false, "right");
    ASSERT_NE (outputRight, nullptr);
    for (const char* effect : stereoEffects)
    {
        const auto* inRight = forPort (effect, false, "right");
        ASSERT_NE (inRight, nullptr) << effect;
        EXPECT_EQ (inRight->text, outputRight->text) << effect;
        // Every effect's right input shares one suggestion list, just as its text matches the
        // OUTPUT's right input.
        EXPECT_EQ (inRight->suggestions, juce::StringArray ({ "osc3.right", "vca.out" })) << effect;
        ASSERT_NE (forPort (effect, false, "left"), nullptr) << effect;
        EXPECT_EQ (forPort (effect, true, "right")->suggestions,
                   juce::StringArray ({ "output.right", "reverb.right", "delay.right" })) << effect;
    }
}

TEST (HelpTextsTest, SuggestionsKeepTheirRowOrder)
{
    const auto* left = forPort ("output", false, "left");
    ASSERT_NE (left, nullptr);
    EXPECT_EQ (left->suggestions,
               juce::StringArray ({ "vca.out", "reverb.left", "delay.left", "mixer.out", "chorus.left" }));
    // The row's text is returned exactly as written, with no trimming or rewording.
    EXPECT_EQ (left->text, "The sound that goes to Live (every voice added up). With R empty, L plays on both sides.");
}

TEST (HelpTextsTest, EveryTypeHasADescriptionAndNothingElseDoes)
{
    std::set<juce::String> texts;
    for (const auto* type : allTypes)
    {
        const auto text = forModule (*type);
        EXPECT_FALSE (text.isEmpty()) << *type;
        texts.insert (text);
    }
    // Thirty distinct texts means no two types share a description.
    EXPECT_EQ (texts.size(), 30u);
    // Checks the registry too, in case it registers a type that is missing from allTypes.
    for (const auto* spec : vond::specList())
        EXPECT_FALSE (forModule (spec->type).isEmpty()) << spec->type;

    EXPECT_TRUE (forModule ("theremin").isEmpty());
    EXPECT_TRUE (forModule ("").isEmpty());
    EXPECT_TRUE (forModule ("VCO").isEmpty());   // type ids are case-sensitive
    EXPECT_EQ (forModule ("reverb"), "Space: from a room to an endless hall; FREEZE holds the tail.");
}
} // namespace
