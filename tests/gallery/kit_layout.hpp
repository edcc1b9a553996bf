#pragma once
// Where the gallery's pages of sections, tick boxes, key caps and alerts
// draw what, in points from the window's top left: the pages draw by these
// numbers and the test samples the pictures at them (times the scale).
#include "gallery_layout.hpp"

namespace gallery::kit {

inline constexpr float WIDTH = 840.0f;
inline constexpr float HEIGHT = 460.0f;

// The sections, in the left column (the band reaches 12 past it).
inline constexpr float SECTIONS_TOP = 16.0f;
// The right column: a row of each kind, their tops.
inline constexpr float TICKS_ROW = 48.0f;     // ticked, unticked, strong unticked: anchors at x 440, 520, 600
inline constexpr float CHECK_ROW = 80.0f;     // a ticked check row without a note
inline constexpr float NOTE_ROW = 106.0f;     // an unticked check row with a note
inline constexpr float SWATCH_ROW = 140.0f;   // the accent swatches, amber chosen
inline constexpr float CAPS_ROW = 176.0f;     // key caps "L", "Tab" and "Ctrl+K"
inline constexpr float MENU_TOP = 232.0f;     // a popup menu of menu rows
inline constexpr float TICK_ANCHORS[3] = {440.0f, 520.0f, 600.0f};

// Sample points.
inline constexpr Point TICKED_FILL{443.0f, 53.0f};    // inside the ticked box, off its mark: amber
inline constexpr Point UNTICKED_FILL{527.0f, 58.0f};  // inside the unticked box: 20, 20, 20
inline constexpr Point BLUE_SWATCH{538.5f, 150.5f};   // the centre of the fifth swatch: blue

// The alert page: the import question with its three stacked buttons and
// the check row under its detail, over the sections page.
inline constexpr Point BACKDROP{820.0f, 450.0f};      // the page's fill (36) under the black at 80 of 255

}  // namespace gallery::kit
