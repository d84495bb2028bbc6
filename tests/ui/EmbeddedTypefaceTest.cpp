// The display face as the program loads it gives the glyphs, advances and kerning that JUCE's own
// FreeType typeface gives for the same font data, so no text changes shape or spacing.

#include "ui/EmbeddedTypeface.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace vond
{
namespace
{
juce::Typeface::Ptr ours()
{
    return makeEmbeddedTypeface (BinaryData::DejaVuSansBold_ttf, (size_t) BinaryData::DejaVuSansBold_ttfSize);
}

juce::Typeface::Ptr juces()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::DejaVuSansBold_ttf, (size_t) BinaryData::DejaVuSansBold_ttfSize);
}

// Printable ASCII and the other characters the program prints.
juce::String printedCharacters()
{
    juce::String s;
    for (juce::juce_wchar c = 32; c < 127; ++c)
        s += juce::String::charToString (c);
    return s + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7\xe2\x80\x93\xe2\x80\x94\xe2\x88\x92\xe2\x86\x90\xe2\x86\x92\xc3\x97\xe2\x80\xa6\xe2\x98\x85\xc3\xa9\xc3\x9c"));
}

TEST (EmbeddedTypefaceTest, NamesAndMetricsAreJucesOwn)
{
    const auto a = ours(), b = juces();
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getName(), b->getName());
    EXPECT_EQ (a->getStyle(), b->getStyle());
    EXPECT_EQ (a->getAscent(), b->getAscent());
    EXPECT_EQ (a->getDescent(), b->getDescent());
    EXPECT_EQ (a->getHeightToPointsFactor(), b->getHeightToPointsFactor());
}

TEST (EmbeddedTypefaceTest, GlyphOutlinesAreJucesOwn)
{
    const auto a = ours(), b = juces();
    for (const auto c : printedCharacters())
    {
        juce::Path pa, pb;
        const bool foundA = a->getOutlineForGlyph ((int) c, pa), foundB = b->getOutlineForGlyph ((int) c, pb);
        EXPECT_EQ (foundA, foundB) << (int) c;
        EXPECT_TRUE (pa == pb) << "U+" << juce::String::toHexString ((int) c);
    }
}

TEST (EmbeddedTypefaceTest, EveryPairIsSpacedAsJuceSpacesIt)
{
    const auto a = ours(), b = juces();
    const auto chars = printedCharacters();

    // Kerned pairs exist among them (AV, To, ...), so spacing that dropped them would show.
    const juce::String av ("AV");
    ASSERT_LT (b->getStringWidth (av), b->getStringWidth ("A") + b->getStringWidth ("V"));

    int kerned = 0;
    for (const auto first : chars)
        for (const auto second : chars)
        {
            const auto pair = juce::String::charToString (first) + juce::String::charToString (second);
            const float widthB = b->getStringWidth (pair);
            ASSERT_EQ (a->getStringWidth (pair), widthB) << pair;
            if (widthB != b->getStringWidth (pair.substring (0, 1)) + b->getStringWidth (pair.substring (1)))
                ++kerned;
        }
    EXPECT_GT (kerned, 100);

    // Positions along whole texts the program prints.
    for (const juce::String text : { "VONDREL  BUS  -12V  +12V  +5V", "TAMBERLOW", "WAVETABLE", "Favourite Patches", "Ta Vo AT." })
    {
        juce::Array<int> glyphsA, glyphsB;
        juce::Array<float> xA, xB;
        a->getGlyphPositions (text, glyphsA, xA);
        b->getGlyphPositions (text, glyphsB, xB);
        EXPECT_EQ (glyphsA, glyphsB) << text;
        EXPECT_EQ (xA, xB) << text;
    }
}

TEST (EmbeddedTypefaceTest, DataFreeTypeCannotReadGivesNoTypeface)
{
    const char notAFont[] = "not a font at all, just some text of a certain length";
    EXPECT_EQ (makeEmbeddedTypeface (notAFont, sizeof (notAFont)), nullptr);
}
} // namespace
} // namespace vond
