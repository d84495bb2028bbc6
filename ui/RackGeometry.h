#pragma once
// Where things are in the rack, in the rack view's own (unzoomed) pixels: 3 px per millimetre,
// 1 HP = 5.08 mm = 15.24 px. Rows are 385.5 px high and 394.5 px apart; the wooden cheeks take
// 33 px left and right, and 15 px stay free above the first row and below the last. The view,
// the editor's zoom and the tests all compute positions here.
//
// Values are computed in single precision and each coordinate or size is rounded on its own with
// juce::roundToInt (halves to even: row 1 starts at y 410, row 3 at 1198).

#include <juce_graphics/juce_graphics.h>

namespace vond::geometry
{
constexpr float pxPerMm = 3.0f;
constexpr float hpMm = 5.08f;
constexpr float hpPx = 15.24f;
constexpr int panelHeight = 386;          // a whole number of pixels, not the row's 385.5
constexpr float rowHeight = 385.5f;       // 128.5 mm
constexpr float rowGap = 9.0f;
constexpr float rowPitch = 394.5f;        // rowHeight + rowGap
constexpr float sideMargin = 33.0f;       // each wooden cheek
constexpr float topMargin = 15.0f;        // also the bottom margin

// A module description's millimetres (panel-relative) in panel pixels.
inline float mm (float millimetres) { return millimetres * pxPerMm; }

inline int panelWidth (int widthHp) { return juce::roundToInt ((float) widthHp * hpMm * pxPerMm); }

// The view's size for a rack of `width` HP and `rows` rows: what the editor zooms.
inline int viewWidth (int widthHp) { return juce::roundToInt ((float) widthHp * hpPx + 2.0f * sideMargin); }
inline int viewHeight (int rows)
{
    return juce::roundToInt ((float) rows * rowHeight + 2.0f * topMargin + (float) (rows - 1) * rowGap);
}

// The top-left corner of a panel placed at (row, hp).
inline int panelX (int hp) { return juce::roundToInt ((float) hp * hpPx + sideMargin); }
inline int panelY (int row) { return juce::roundToInt ((float) row * rowPitch + topMargin); }
inline juce::Point<int> panelTopLeft (int row, int hp) { return { panelX (hp), panelY (row) }; }
} // namespace vond::geometry
