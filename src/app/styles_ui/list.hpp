#pragma once
// The styles section of the develop tab: its header (title, the applied
// style's name while folded, the More menu and the Save-as-style button)
// over the list of the library's styles, one row each, with a search field
// from ten styles on, an empty state, a note on unreadable files and drag
// and drop to reorder. Rows report the style under the pointer, which the
// viewer previews. Nothing here changes the document: the section collects
// actions and carries them out through the dispatcher once it is drawn
// (the inline rename alone renames the file at once).
//
//   develop tab, each frame:  styles_ui::styles_section(state, ctx, platform);
//
// UI thread, inside the side panel's toolkit window.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/actions.hpp"
#include "app/commands/dispatcher_platform.hpp"
#include "app/widgets/text.hpp"
#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImDrawList;
struct ImFont;

namespace app {
struct State;
}

namespace window {
class Context;
}

namespace app::styles_ui {

// Sizes in points.
inline constexpr float ROW_HEIGHT = 22.0f;
inline constexpr float ROW_GAP = 2.0f;            // below each row
inline constexpr std::size_t SEARCH_FROM = 10;    // styles before the search field shows
inline constexpr std::size_t SCROLL_FROM = 9;     // rows before they scroll
inline constexpr float LIST_HEIGHT = 187.0f;      // the scrolling rows, at most
inline constexpr float TAG_FROM_WIDTH = 250.0f;   // narrower rows show no tag

// The warning colour of notes and the newer-version mark.
inline constexpr window::Color32 WARNING{255, 143, 0, 255};

// The whole section, then its actions.
void styles_section(State& state, window::Context& ctx, Platform& platform);

// The section's body: the rows, with what they ask appended to `actions`.
void style_list(State& state, window::Context& ctx, std::vector<actions::Action>& actions);

// What a row reported.
struct RowOutcome {
    window::Rect rect;     // empty for a style the library no longer has
    bool hovered = false;  // the pointer rests on it (not renaming, nothing dragged)
};
// One row for the style at `index` of the library's order.
RowOutcome style_row(State& state, window::Context& ctx, const std::filesystem::path& style, std::size_t index,
                     bool can_drag, std::vector<actions::Action>& actions);

// The row's tooltip text: the notes, the recipe the style gives the photo
// in view, and for a newer file the settings this version ignores.
std::string row_tip(const State& state, const std::filesystem::path& style, bool newer,
                    const std::vector<std::string>& unknown);

// The text on one line at `size` points, shortened with "…" to fit
// `width`: the longest start that fits (trailing spaces dropped), never
// fewer than two characters; a text of one or two characters is never cut.
std::string truncated(const widgets::text::Style& style, std::string_view text, float width);

// The More menu's three-dots button and its popup; the row's menu items.
void more_menu(State& state, window::Context& ctx, std::vector<actions::Action>& actions);
void row_menu(const State& state, window::Context& ctx, std::vector<actions::Action>& actions, std::size_t index,
              const std::filesystem::path& style);

// A style menu's popup (`popup` is its toolkit id) with the menu's own
// spacing; when it is open, end_menu() must follow.
bool begin_menu(unsigned int popup);
void end_menu();

// A one-line text field editing `text` that drops "/" and ":" as they are
// typed and keeps 80 characters (a style's name). True when it changed.
bool name_field(const char* id, std::string& text, float width, int flags = 0, const char* hint = nullptr);

}  // namespace app::styles_ui
