#pragma once
// The window's look: the dark palette laid over the toolkit's dark style,
// the fonts and their families, the user's accent colour, the grey of a
// lightness (the viewer's background) and the chevron of dropdowns. The
// application object installs the style and the fonts once at start;
// widgets read the palette and the accent while they paint.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/theme/accent.hpp"
#include "window/color_image.hpp"
#include "window/fonts.hpp"
#include "window/geometry.hpp"

struct ImDrawList;

namespace app::theme {

using window::Color32;

// The accent itself, its keys and their reading are in theme/accent.hpp.
inline constexpr std::uint8_t ACCENT_COUNT = std::uint8_t(ACCENT_KEYS.size());

// The accent's name in the interface language.
std::string_view label(Accent accent);
// The accent's opaque sRGB colour; values above 5 are white.
Color32 color(Accent accent);

// The accent in force, for every widget that paints in it: 0 (white) until
// the application sets it from the preferences; above 5 paints white.
inline std::atomic<std::uint8_t> CURRENT_ACCENT{0};
// The colour of CURRENT_ACCENT.
Color32 accent_color();

// The palette's colours (opaque sRGB), for widgets that paint themselves.
// Strokes are 1 point wide.
struct Palette {
    Color32 weak_text{143, 143, 143, 255};
    Color32 text{165, 165, 165, 255};                  // labels (non-interactive foreground)
    Color32 strong_text{255, 255, 255, 255};           // titles
    Color32 noninteractive_stroke{52, 52, 52, 255};
    Color32 noninteractive_fill{30, 30, 30, 255};      // and its weak fill
    Color32 inactive_stroke{56, 56, 56, 255};
    Color32 inactive_fill{20, 20, 20, 255};
    Color32 inactive_weak_fill{46, 46, 46, 255};       // buttons at rest
    Color32 inactive_text{180, 180, 180, 255};         // the dark style's own
    Color32 hovered_stroke{96, 96, 96, 255};
    Color32 hovered_fill{40, 40, 40, 255};
    Color32 hovered_weak_fill{56, 56, 56, 255};
    Color32 hovered_text{240, 240, 240, 255};          // the dark style's own
    Color32 active_stroke{120, 120, 120, 255};
    Color32 active_fill{48, 48, 48, 255};
    Color32 active_weak_fill{64, 64, 64, 255};
    Color32 active_text{255, 255, 255, 255};           // the dark style's own
    Color32 open_stroke{96, 96, 96, 255};
    Color32 open_fill{40, 40, 40, 255};
    Color32 open_weak_fill{56, 56, 56, 255};
    Color32 window_stroke{56, 56, 56, 255};
    Color32 selection_stroke{235, 235, 235, 255};
    Color32 selection_fill{76, 76, 76, 255};
    Color32 faint_fill{36, 36, 36, 255};
    Color32 extreme_fill{20, 20, 20, 255};             // text fields, deep wells
    Color32 error_text{255, 110, 100, 255};
    Color32 window_fill{36, 36, 36, 255};
    Color32 panel_fill{30, 30, 30, 255};
};
inline constexpr Palette PALETTE{};

// The height of one interactive row of the program's own widgets, and the
// gaps between items (across, and down).
inline constexpr float INTERACT_HEIGHT = 20.0f;
inline constexpr float ITEM_GAP_X = 8.0f;
inline constexpr float ITEM_GAP_Y = 3.0f;

// The toolkit's dark style with the palette over it, in the current
// toolkit context (rounding and spacing stay the toolkit's).
void install_style();

// The fonts: "Inter" first in the proportional family; the family
// "display" (League Spartan Medium, a geometric face for headings) and the
// family "bold" (Inter SemiBold), each followed by the whole proportional
// list, so a character missing from the first font falls back to Inter and
// then to the default fonts.
inline constexpr std::string_view DISPLAY = "display";
inline constexpr std::string_view BOLD = "bold";
void install_fonts(window::Fonts& fonts);

// The opaque sRGB grey whose CIE lightness is `lightness` (clamped to
// 0..100; NaN counts as 0): 0 black, 100 white, 50 the level 119.
Color32 grey_of_lightness(float lightness);

// The dropdown chevron: an open downward polyline centred on the icon
// rectangle, 7 points wide and 3.5 high, stroked 1.25 points wide in
// `foreground` (not at all when it is fully transparent).
void combo_icon(ImDrawList& painter, const window::Rect& icon, Color32 foreground);

// A soft shadow under a card: the card's rounded rectangle moved by
// `offset` and blurred over `blur` points, darkest `colour` at its middle.
struct Shadow {
    window::Vec2 offset;
    float blur = 0.0f;
    Color32 colour{0, 0, 0, 0};
};
inline constexpr Shadow WINDOW_SHADOW{{10.0f, 20.0f}, 15.0f, {0, 0, 0, 96}};  // alerts, sheets, windows
inline constexpr Shadow POPUP_SHADOW{{6.0f, 10.0f}, 8.0f, {0, 0, 0, 101}};    // notices, menus
// Paints the shadow of `card` (corner radius `rounding`) into the painter,
// under whatever is painted after it.
void paint_shadow(ImDrawList& painter, const window::Rect& card, float rounding, const Shadow& shadow);

// The colour as the toolkit packs it (straight alpha), faded by the
// style's alpha in force (a disabled scope's).
std::uint32_t packed(Color32 c);
// A premultiplied colour ((a, a, a, a) is white at alpha a) as the
// toolkit's straight-alpha one.
Color32 straight(Color32 premultiplied);

}  // namespace app::theme
