#pragma once
// Two reusable pieces of the side panel's frame: the row of equal tabs
// (Edit / Export here, the Help window's tabs too) and the tabbed folder, a
// row of tabs over a box holding the chosen tab's rows, outlined as one
// shape with the selected tab like a paper folder (the Print section's
// Output, the Settings window's default print settings). Also the strip that
// frames a notice at the panel's top. None keeps state between frames; the
// geometry is pure.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace window {
class Context;
}

namespace app::panel_frame {

// --- pure ---

// The edges of n equal tabs across `width` from `left`: n + 1 whole-point
// x positions, the last at the strip's right edge.
std::vector<float> tab_edges(float left, float width, std::size_t n);

inline constexpr float FOLDER_ROW_HEIGHT = 26.0f;
inline constexpr float FOLDER_TAB_GAP = 2.0f;
inline constexpr float FOLDER_RADIUS = 6.0f;

// Each folder tab's width: ceil(label + 22 + key part), the key part being
// max(key + 8, 15) + 6 for a tab with a key cap (widths at their sizes).
std::vector<float> tab_widths(std::span<const float> label_widths, std::span<const std::optional<float>> key_widths);

// The closed outline of the folder box, up around the selected tab when
// there is one: half a point inside, quarter circles of radius 6 (7 points
// each); the box's top-left corner square when the tab starts within 1
// point of its left edge, every box corner square when it is under 12
// points high; points closer than 0.01 merged.
std::vector<::window::Vec2> folder_outline(const std::optional<::window::Rect>& tab, const ::window::Rect& box);

// --- drawing ---

// The tab strip, 34 points high across the available width; a click stores
// the tab's index. Unselected tabs show `key` as a key cap after the label.
// Each tab is a selectable label to accessibility.
void tab_strip(::window::Context& ctx, std::size_t& selected, std::span<const std::string> labels,
               const std::optional<std::string>& key);

template <class T>
void panel_tabs(::window::Context& ctx, T& selected, const std::vector<std::pair<T, std::string>>& tabs,
                const std::optional<std::string>& key) {
    std::vector<std::string> labels;
    std::size_t at = tabs.size();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        labels.push_back(tabs[i].second);
        if (at == tabs.size() && tabs[i].first == selected) at = i;
    }
    std::size_t chosen = at;
    tab_strip(ctx, chosen, labels, key);
    if (chosen != at && chosen < tabs.size()) selected = tabs[chosen].first;
}

// The strip of a notice: a frame with these margins and fill across the
// available width, `body` inside.
struct Strip {
    float left = 16.0f;
    float right = 16.0f;
    float top = 11.0f;
    float bottom = 11.0f;
    ::window::Color32 fill{52, 45, 30, 255};
};
void notice_strip(::window::Context& ctx, const Strip& strip, const std::function<void()>& body);

// What a folder reported, by tab index.
struct FolderAnswer {
    std::optional<std::size_t> clicked;
    std::optional<std::size_t> hovered;
};
// The folder with tabs (label, optional key cap), `current` selected
// (none: no tab), `hover` the tabs' hover text; `body` draws the rows of
// the shown tab inside the box. Each tab is a selectable label to
// accessibility.
FolderAnswer folder_draw(::window::Context& ctx, std::optional<std::size_t> current,
                         std::span<const std::pair<std::string, std::optional<std::string>>> tabs,
                         std::string_view hover, const std::function<void()>& body);

template <class T>
struct Folded {
    std::optional<T> clicked;
    std::optional<T> hovered;
};

template <class T>
Folded<T> folder(::window::Context& ctx, const std::optional<T>& current,
                 const std::vector<std::tuple<T, std::string, std::optional<std::string>>>& tabs,
                 std::string_view hover, const std::function<void()>& body) {
    std::vector<std::pair<std::string, std::optional<std::string>>> shown;
    std::optional<std::size_t> at;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        shown.emplace_back(std::get<1>(tabs[i]), std::get<2>(tabs[i]));
        if (!at && current && std::get<0>(tabs[i]) == *current) at = i;
    }
    const FolderAnswer a = folder_draw(ctx, at, shown, hover, body);
    Folded<T> out;
    if (a.clicked) out.clicked = std::get<0>(tabs[*a.clicked]);
    if (a.hovered) out.hovered = std::get<0>(tabs[*a.hovered]);
    return out;
}

}  // namespace app::panel_frame
