#pragma once
// Collapsible sections: a full-width header band (chevron, title, the
// summary while folded, and a reset button or the caller's own widgets at
// its right) over a body that folds away with a short animation. A click
// anywhere on the band folds or unfolds it. To accessibility the band is a
// section node, described by the title and open or folded, and the parent
// of the header's widgets.
//
//   if (section::section_inner(ctx, "film", title, summary, std::nullopt, differs, [&] { rows(); }))
//       reset_film_settings();
//
// Open states live in the interface's memory under the parent's id and
// ("section", key), the key being the caller's fixed name of the section
// (not its title, which follows the language); a section seen for the
// first time is open. The window keeps them between runs: it restores them
// at start and collects them into its persisted state (open_states).
//
// The band's rectangle is the one of the previous frame: on a section's
// first frame there is nothing to click, and after a change of layout the
// band follows the pointer one frame late.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "window/color_image.hpp"
#include "window/geometry.hpp"
#include "window/memory.hpp"

namespace window {
class Context;
}

namespace app::section {

// Sizes in points.
inline constexpr float MARGIN_SIDE = 2.0f;     // the header frame, left and right
inline constexpr float MARGIN_TOP = 12.0f;
inline constexpr float MARGIN_BOTTOM = 4.0f;
inline constexpr float WIDENING = 12.0f;       // the band past the frame on each side
inline constexpr float BODY_GAP = 6.0f;        // above and below the body
inline constexpr window::Color32 HOVER_FILL{38, 38, 38, 255};
inline constexpr window::Color32 RULE{52, 52, 52, 255};
// Seconds the fold takes from open to folded.
inline constexpr double FOLD_TIME = 1.0 / 12.0;

// A section's collapsing state.
struct Collapsing {
    bool open = true;
    float openness = 1.0f;              // 0 folded to 1 open; follows `open` over FOLD_TIME
    std::optional<float> body_height;   // the body's height when last drawn whole, points
};

// The id of section `key` under the area `parent`.
window::Id section_id(window::Id parent, std::string_view key);

// The state under `id` (a fresh open one the first time).
Collapsing& collapsing(window::Memory& memory, window::Id id);
// Opens or folds the section, noted for the persisted state.
void set_open(window::Memory& memory, Collapsing& state, bool open);

// `openness` one frame (`dt` seconds) further towards `open`; true while it
// still moves.
bool animate(Collapsing& state, double dt);

// The band of a header frame: the frame widened by `widening` each side.
window::Rect band_of(const window::Rect& frame, float widening);

// The open flags of every section seen this run (or restored), for the
// persisted state; in id order.
std::vector<std::pair<window::Id, bool>> open_states(window::Memory& memory);
// Puts open flags read from the persisted state back (before the sections
// are drawn).
void restore(window::Memory& memory, const std::vector<std::pair<window::Id, bool>>& states);
// Whether an open flag changed since the last call (the caller then stores
// open_states again).
bool take_changed(window::Memory& memory);

// --- drawing (UI thread, inside a toolkit window) ---

// The text kept under "debug-hover-section" (the screenshot harness): the
// section of that title is drawn as hovered.
inline constexpr std::string_view DEBUG_HOVER = "debug-hover-section";

// A whole section with its folded summary (empty: none) and reset button,
// enabled while `differs`. `open`, when given, opens or folds it and is
// remembered. True in the frame the reset button was clicked.
bool section_inner(window::Context& ctx, std::string_view key, std::string_view title, std::string_view summary,
                   std::optional<bool> open, bool differs, const std::function<void()>& body);
// A section without summary and reset button.
void section(window::Context& ctx, std::string_view key, std::string_view title, const std::function<void()>& body);

// What a header reported.
struct Header {
    bool toggled = false;  // the band, the chevron, the title or the summary was clicked
    bool hovered = false;  // the band is highlighted
};
// The header alone, for a caller that keeps its collapsing state (under
// `id`) and draws the body itself; `extras` draws at the header's right end.
// A click toggles `state.open`.
Header section_header(window::Context& ctx, window::Id id, Collapsing& state, std::string_view title,
                      std::optional<std::string_view> summary, const std::function<void()>& extras, float widening);
// The body under such a header, folding with the state's openness (which
// the header moved this frame), BODY_GAP above and below.
void collapsible_body(window::Context& ctx, Collapsing& state, const std::function<void()>& body);

}  // namespace app::section
