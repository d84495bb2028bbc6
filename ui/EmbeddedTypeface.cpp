#include "ui/EmbeddedTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <map>
#include <vector>

namespace vond
{
namespace
{
// The right-hand glyphs of a left glyph's kerning pairs, as a font's 'kern' table lists them.
using KerningCandidates = std::map<FT_UInt, std::vector<FT_UInt>>;

int read16 (const std::vector<FT_Byte>& t, size_t at) { return (t[at] << 8) | t[at + 1]; }

// The pairs of every horizontal format-0 subtable of a version-0 'kern' table, the only kind
// FreeType takes kerning from. False when the table is absent or not of that version: then
// nothing can be left out.
bool readKerningTable (FT_Face face, KerningCandidates& candidates)
{
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
        return false;
    std::vector<FT_Byte> table (length);
    if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, table.data(), &length) != 0 || read16 (table, 0) != 0)
        return false;

    const int subtables = read16 (table, 2);
    size_t at = 4;
    for (int i = 0; i < subtables && at + 14 <= table.size(); ++i)
    {
        const size_t subtableLength = (size_t) read16 (table, at + 2);
        const int coverage = read16 (table, at + 4);
        if (subtableLength < 14)
            return false;
        const size_t end = std::min (table.size(), at + subtableLength);
        if ((coverage >> 8) == 0)
        {
            const size_t pairs = (size_t) read16 (table, at + 6);
            for (size_t p = 0, entry = at + 14; p < pairs && entry + 6 <= end; ++p, entry += 6)
                candidates[(FT_UInt) read16 (table, entry)].push_back ((FT_UInt) read16 (table, entry + 2));
        }
        at += subtableLength;
    }
    return true;
}

class EmbeddedTypeface final : public juce::CustomTypeface
{
public:
    EmbeddedTypeface (FT_Library ftLibrary, FT_Face ftFace) : library (ftLibrary), face (ftFace)
    {
        // The same charmap and characteristics as JUCE's FreeType typeface.
        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0)
            FT_Set_Charmap (face, face->charmaps[0]);
        setCharacteristics (face->family_name, face->style_name,
                            (float) face->ascender / (float) (face->ascender - face->descender), L' ');

        if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
        {
            tableRead = readKerningTable (face, candidates);

            // Which characters each glyph shows, in character order.
            FT_UInt glyph = 0;
            for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
                charactersOfGlyph[glyph].push_back ((juce::juce_wchar) c);
        }
    }

    ~EmbeddedTypeface() override
    {
        FT_Done_Face (face);
        FT_Done_FreeType (library);
    }

    // Every way in that may load a glyph, under one lock: jobs on other threads draw text too.
    float getStringWidth (const juce::String& text) override
    {
        const juce::ScopedLock hold (glyphLock);
        return CustomTypeface::getStringWidth (text);
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        const juce::ScopedLock hold (glyphLock);
        CustomTypeface::getGlyphPositions (text, glyphs, xOffsets);
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        const juce::ScopedLock hold (glyphLock);
        return CustomTypeface::getOutlineForGlyph (glyph, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        const juce::ScopedLock hold (glyphLock);
        return CustomTypeface::getEdgeTableForGlyph (glyph, transform, fontHeight);
    }

    bool loadGlyphIfPossible (juce::juce_wchar character) override
    {
        const auto glyph = FT_Get_Char_Index (face, (FT_ULong) character);
        if (FT_Load_Glyph (face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        const float scale = 1.0f / (float) (face->ascender - face->descender);
        juce::Path shape;
        if (! outlineToPath (face->glyph->outline, scale, shape))
            return false;

        addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);
        if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
            addKerning (character, glyph);
        return true;
    }

private:
    // The pairs of this glyph with a non-zero kerning, by FreeType's own measure.
    void addKerning (juce::juce_wchar character, FT_UInt glyph)
    {
        const float height = (float) (face->ascender - face->descender);
        const auto addPairWith = [&] (FT_UInt right)
        {
            const auto shown = charactersOfGlyph.find (right);
            if (shown == charactersOfGlyph.end())
                return;
            FT_Vector kerning;
            if (FT_Get_Kerning (face, glyph, right, FT_KERNING_UNSCALED, &kerning) != 0 || kerning.x == 0)
                return;
            for (const auto c : shown->second)
                addKerningPair (character, c, (float) kerning.x / height);
        };

        if (! tableRead)
        {
            for (const auto& shown : charactersOfGlyph)
                addPairWith (shown.first);
            return;
        }
        if (const auto listed = candidates.find (glyph); listed != candidates.end())
            for (const auto right : listed->second)
                addPairWith (right);
    }

    // The outline as a path in units of the font's height, y upwards, segment for segment as
    // JUCE's FreeType typeface builds it (on-curve points, conic and cubic controls).
    static bool outlineToPath (const FT_Outline& outline, float scale, juce::Path& path)
    {
        const auto at = [&] (int p) { return juce::Point<float> (scale * (float) outline.points[p].x, -scale * (float) outline.points[p].y); };
        const auto tag = [&] (int p) { return FT_CURVE_TAG (outline.tags[p]); };

        for (int contour = 0; contour < outline.n_contours; ++contour)
        {
            const int first = contour == 0 ? 0 : outline.contours[contour - 1] + 1;
            const int last = outline.contours[contour];

            for (int p = first; p <= last; ++p)
            {
                const auto point = at (p);
                if (p == first)
                {
                    // A contour that starts on a control point starts from its last point, or
                    // from the middle between the two when that is a control point too.
                    if (tag (p) == FT_CURVE_TAG_CONIC)
                    {
                        auto start = at (last);
                        if (tag (last) != FT_CURVE_TAG_ON)
                            start = (point + start) * 0.5f;
                        path.startNewSubPath (start);
                    }
                    else
                    {
                        path.startNewSubPath (point);
                    }
                }

                if (tag (p) == FT_CURVE_TAG_ON)
                {
                    if (p != first)
                        path.lineTo (point);
                }
                else if (tag (p) == FT_CURVE_TAG_CONIC)
                {
                    const int next = p == last ? first : p + 1;
                    auto end = at (next);
                    if (tag (next) == FT_CURVE_TAG_CONIC)
                        end = (point + end) * 0.5f;   // two controls in a row: an implied point between
                    else
                        ++p;
                    path.quadraticTo (point, end);
                }
                else if (tag (p) == FT_CURVE_TAG_CUBIC)
                {
                    const int second = p + 1, end = p == last - 1 ? first : p + 2;
                    if (p >= last || tag (second) != FT_CURVE_TAG_CUBIC || tag (end) != FT_CURVE_TAG_ON)
                        return false;
                    path.cubicTo (point, at (second), at (end));
                    p += 2;
                }
            }
            path.closeSubPath();
        }
        return true;
    }

    juce::CriticalSection glyphLock;
    FT_Library library;
    FT_Face face;
    bool tableRead = false;
    KerningCandidates candidates;
    std::map<FT_UInt, std::vector<juce::juce_wchar>> charactersOfGlyph;
};
} // namespace

juce::Typeface::Ptr makeEmbeddedTypeface (const void* data, size_t size)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
    {
        FT_Done_FreeType (library);
        return nullptr;
    }
    return new EmbeddedTypeface (library, face);
}
} // namespace vond
