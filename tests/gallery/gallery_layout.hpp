#pragma once
// Where the widget gallery draws what, in points from the window's top
// left: the gallery draws by these numbers and its test samples the picture
// at them (times the interface scale).
namespace gallery {

inline constexpr float WIDTH = 840.0f;
inline constexpr float HEIGHT = 420.0f;
inline constexpr float LEFT = 40.0f;   // the column of rows
inline constexpr float RIGHT = 400.0f;
inline constexpr float SIDE_LEFT = 440.0f;  // the second column
inline constexpr float SIDE_RIGHT = 800.0f;

// Rows, their tops (each one interact height, 20, tall).
inline constexpr float PLAIN_ROW = 40.0f;    // a percent slider at 75, its default 50
inline constexpr float MIXED_ROW = 70.0f;    // a mixed slider at 30
inline constexpr float LOG_ROW = 100.0f;     // the long side, logarithmic, at 2048
inline constexpr float CHANGED_ROW = 130.0f; // a changed reset row with a segmented choice, Matte set
inline constexpr float DIMMED_ROW = 160.0f;  // an unchanged row, segmented choice mixed
inline constexpr float MENU_ROW = 190.0f;    // a value menu
inline constexpr float GROUP_ROW = 220.0f;   // a disabled group holding a slider
inline constexpr float DROPDOWN_ROW = 250.0f;  // an open dropdown, Sepia current
inline constexpr float FILM_ROW = 40.0f;     // the film face, second column

// Sample points, in points.
struct Point {
    float x;
    float y;
};
// The plain row's rail runs from 156 to 338; the knob's travel 162..332.
inline constexpr Point GROOVE{200.0f, 50.0f};      // groove, left of the default mark: 12, 12, 12
inline constexpr Point VALUE_BAR{268.0f, 50.0f};   // between the mark (247) and the knob (289.5): amber's dim tone
inline constexpr Point KNOB{289.0f, 49.0f};        // the carved cap: light grey
inline constexpr Point MIXED_BAR{268.0f, 80.0f};   // where a bar would be on the mixed row: groove only
inline constexpr Point DOT{32.0f, 139.0f};         // the changed dot, 7 left of the label: amber
inline constexpr Point SET_SEGMENT{385.0f, 136.0f};  // inside the selected segment, off its text: amber
inline constexpr Point MIXED_TRACK{386.0f, 172.0f};  // the mixed track, no segment lit: 15, 15, 15
inline constexpr Point SELECTED_ROW{385.0f, 334.0f}; // the open list's current row: 76, 76, 76

}  // namespace gallery
