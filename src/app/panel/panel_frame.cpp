/*
 * Lays out and paints tab rows, notice strips and the tabbed folder with ImGui, next to the pure
 * geometry they stand on. The strip gets equal tabs from tab_edges; the folder sizes its tabs by
 * their measured labels through tab_widths and gets its frame from folder_outline. The height of a
 * caller's body is known only after it has run, so notice_strip and folder_draw run it inside a
 * group and paint the frame from the group's bottom edge. Both then move the cursor back and claim
 * the whole area with a Dummy, so that what follows starts below it.
 */
#include "app/panel/panel_frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/text.hpp"
#include "window/context.hpp"

namespace app::panel_frame {

namespace {

using ::window::Color32;
using ::window::Rect;
using ::window::Vec2;

constexpr float STRIP_HEIGHT = 34.0f;
constexpr float LABEL_SIZE = 13.0f;
constexpr float KEY_GAP = 6.0f;
// Half of the 22 points tab_widths adds to a label, which leaves the same 11 points free at the
// tab's right end.
constexpr float FOLDER_LABEL_INSET = 11.0f;
constexpr Color32 KEY_TEXT{143, 143, 143, 255};
constexpr Color32 KEY_LINE{72, 72, 72, 255};
constexpr Color32 RULE{52, 52, 52, 255};
constexpr Color32 OUTLINE{62, 62, 62, 255};
constexpr int ARC_POINTS = 7;  // a quarter circle at 15° steps

// Appends a quarter circle, both ends included. With y pointing down, 0° is right, 90° down, 180°
// left and 270° up, so rising angles run clockwise on screen: from 270° the points go from the top
// of the circle to its right side, the top right corner of a box.
void arc(std::vector<Vec2>& out, Vec2 centre, float from_degrees) {
    for (int i = 0; i < ARC_POINTS; ++i) {
        const double a = (double(from_degrees) + 15.0 * i) * std::numbers::pi / 180.0;
        out.push_back({float(centre.x + FOLDER_RADIUS * std::cos(a)), float(centre.y + FOLDER_RADIUS * std::sin(a))});
    }
}

std::vector<Vec2> merged(const std::vector<Vec2>& points) {
    std::vector<Vec2> out;
    for (const Vec2& p : points) {
        // Compares with the last point kept, not the last one seen, so a run of tiny steps can't
        // be dropped as a whole once it adds up to 0.01.
        if (!out.empty() && std::hypot(p.x - out.back().x, p.y - out.back().y) < 0.01f) continue;
        out.push_back(p);
    }
    return out;
}

ImU32 packed(Color32 c) { return app::theme::packed(c); }

}  // namespace

std::vector<float> tab_edges(float left, float width, std::size_t n) {
    std::vector<float> out;
    if (n == 0) return out;
    const float w = width / float(n);
    // Rounds each edge from the exact position, so rounding errors don't add up, and neighbours
    // share an edge without gap or overlap. From 0 with width 100 and 3 tabs the edges are 0, 33,
    // 67 and 100.
    for (std::size_t i = 0; i <= n; ++i) out.push_back(std::round(left + float(i) * w));
    return out;
}

std::vector<float> tab_widths(std::span<const float> label_widths, std::span<const std::optional<float>> key_widths) {
    std::vector<float> out;
    for (std::size_t i = 0; i < label_widths.size(); ++i) {
        float key = 0.0f;
        // A label 30 wide with a key 5 wide gives max(13, 15) + 6 = 21 for the key and 30 + 22 +
        // 21 = 73 in all. A tab past the end of key_widths counts as having no key.
        if (i < key_widths.size() && key_widths[i]) key = std::max(*key_widths[i] + 8.0f, 15.0f) + KEY_GAP;
        out.push_back(std::ceil(label_widths[i] + 22.0f + key));
    }
    return out;
}

// Walks clockwise on screen. With a tab it starts at the foot of the tab's left side, goes over
// the tab and down to the box, then round the box; the tab's bottom edge is left out, which joins
// the two shapes. The list doesn't repeat its first point, so the caller has to draw it closed.
std::vector<Vec2> folder_outline(const std::optional<Rect>& tab, const Rect& box) {
    const float l = box.min.x + 0.5f, t = box.min.y + 0.5f, r = box.max.x - 0.5f, b = box.max.y - 0.5f;
    const float R = FOLDER_RADIUS;
    const bool rounded = box.height() >= 2.0f * R;
    std::vector<Vec2> p;
    // The three corners that don't depend on the tab: top right, bottom right, bottom left. The
    // top left corner is added by the branches below.
    auto box_rest = [&] {
        if (rounded) {
            arc(p, {r - R, t + R}, 270.0f);
            arc(p, {r - R, b - R}, 0.0f);
            arc(p, {l + R, b - R}, 90.0f);
        } else {
            p.push_back({r, t});
            p.push_back({r, b});
            p.push_back({l, b});
        }
    };
    if (tab) {
        const float tl = tab->min.x + 0.5f, tt = tab->min.y + 0.5f, tr = tab->max.x - 0.5f;
        p.push_back({tl, t});
        arc(p, {tl + R, tt + R}, 180.0f);
        arc(p, {tr - R, tt + R}, 270.0f);
        p.push_back({tr, t});
        box_rest();
        // A tab that starts at the box's left edge continues straight into the box's side, so
        // there is no corner to round there.
        if (rounded && tab->min.x - box.min.x > 1.0f) arc(p, {l + R, t + R}, 180.0f);
        else p.push_back({l, t});
    } else if (rounded) {
        arc(p, {l + R, t + R}, 180.0f);
        box_rest();
    } else {
        p.push_back({l, t});
        box_rest();
    }
    return merged(p);
}

void tab_strip(::window::Context& ctx, std::size_t& selected, std::span<const std::string> labels,
               const std::optional<std::string>& key) {
    const float width = widgets::available_width();
    const Rect strip = widgets::allocate({width, STRIP_HEIGHT});
    const std::vector<float> edges = tab_edges(strip.min.x, width, labels.size());
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, LABEL_SIZE);
    const widgets::text::Style key_font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, widgets::keycap::TEXT_SIZE);
    const app::theme::Palette& pal = app::theme::PALETTE;
    // The fill, ink and key cap follow the selection as it was before this frame's clicks, so a
    // clicked tab looks selected from the next frame on. An index past the last label is allowed
    // and paints no tab as selected.
    const std::size_t was = selected;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const Rect tab{{edges[i], strip.min.y}, {edges[i + 1], strip.max.y}};
        ImGui::PushID("panel_tab");
        // The index sets the tabs apart, since the id \"tab\" is the same for them all.
        ImGui::PushID(int(i));
        const widgets::Response r = widgets::interact(ctx, widgets::id_of("tab"), tab, widgets::Sense::ClickAndFocus);
        ImGui::PopID();
        ImGui::PopID();
        if (r.hovered) ctx.set_cursor(::window::Cursor::PointingHand);
        if (r.clicked) selected = i;
        const bool on = i == was;
        // Compares with the new selection, not with `was`, so a click is reported to accessibility
        // in the same frame.
        widgets::access::node(ctx, r, ::window::Role::SelectableLabel, labels[i]).selected = selected == i;
        const Color32 fill = on ? Color32{30, 30, 30, 255} : (r.hovered || r.focused) ? Color32{36, 36, 36, 255}
                                                                                      : Color32{20, 20, 20, 255};
        const Color32 ink = on ? pal.active_text : (r.hovered || r.focused) ? pal.text : pal.weak_text;
        painter.AddRectFilled({tab.min.x, tab.min.y}, {tab.max.x, tab.max.y}, packed(fill));
        const Vec2 size = widgets::text::measure(font, labels[i]);
        float cap = 0.0f;
        if (key && !on) cap = widgets::keycap::box_width(widgets::text::measure(key_font, *key).x);
        // Label and key cap are centred as one piece: a label of 40 with a cap of 15 makes 40 + 6
        // + 15 = 61, and the cap's right edge lands at x + 61.
        const float whole = size.x + (cap > 0.0f ? KEY_GAP + cap : 0.0f);
        const float x = tab.center().x - whole / 2.0f;
        widgets::text::paint(painter, font, {x, tab.center().y - size.y / 2.0f}, ink, labels[i]);
        if (cap > 0.0f)
            widgets::keycap::paint_key_lined(ctx, *key, KEY_TEXT, KEY_LINE, x + whole, tab.center().y);
        // The selected tab gets no line along its bottom, so it opens onto the content below.
        if (!on) painter.AddLine({tab.min.x, tab.max.y - 0.5f}, {tab.max.x, tab.max.y - 0.5f}, packed(RULE), 1.0f);
        if (i != 0) painter.AddLine({tab.min.x + 0.5f, tab.min.y}, {tab.min.x + 0.5f, tab.max.y}, packed(RULE), 1.0f);
    }
}

void notice_strip(::window::Context& ctx, const Strip& strip, const std::function<void()>& body) {
    (void)ctx;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = widgets::available_width();
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // The body is painted first, into channel 1, and the fill later into channel 0, which the
    // merge puts behind it. The body must not split this same draw list, as ImGui doesn't nest
    // channel splits.
    painter.ChannelsSplit(2);
    painter.ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos({start.x + strip.left, start.y + strip.top});
    ImGui::BeginGroup();
    {
        const widgets::RightEdge edge(start.x + width - strip.right);
        body();
    }
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + strip.bottom;
    painter.ChannelsSetCurrent(0);
    painter.AddRectFilled(start, {start.x + width, bottom}, packed(strip.fill));
    painter.ChannelsMerge();
    ImGui::SetCursorScreenPos(start);
    // Claims the margins too, which the group didn't cover: a body 20 high with the default
    // margins takes 11 + 20 + 11 = 42 points.
    ImGui::Dummy({width, bottom - start.y});
}

// Unlike tab_strip it doesn't change the selection: the click is returned and the caller decides
// what becomes `current`. An index past the last tab selects nothing, and the box is then outlined
// alone.
FolderAnswer folder_draw(::window::Context& ctx, std::optional<std::size_t> current,
                         std::span<const std::pair<std::string, std::optional<std::string>>> tabs,
                         std::string_view hover, const std::function<void()>& body) {
    FolderAnswer out;
    const float width = widgets::available_width();
    const Rect row = widgets::allocate({width, FOLDER_ROW_HEIGHT});
    const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, LABEL_SIZE);
    const widgets::text::Style key_font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, widgets::keycap::TEXT_SIZE);
    std::vector<float> label_widths;
    std::vector<std::optional<float>> key_widths;
    for (const auto& [label, key] : tabs) {
        label_widths.push_back(widgets::text::measure(font, label).x);
        key_widths.push_back(key ? std::optional<float>(widgets::text::measure(key_font, *key).x) : std::nullopt);
    }
    const std::vector<float> widths = tab_widths(label_widths, key_widths);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const app::theme::Palette& pal = app::theme::PALETTE;
    std::optional<Rect> selected_tab;
    float x = row.min.x;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const Rect tab{{x, row.min.y}, {x + widths[i], row.max.y}};
        x += widths[i] + FOLDER_TAB_GAP;
        ImGui::PushID("folder_tab");
        ImGui::PushID(int(i));
        const widgets::Response r = widgets::interact(ctx, widgets::id_of("tab"), tab, widgets::Sense::Click);
        ImGui::PopID();
        ImGui::PopID();
        const bool on = current && *current == i;
        if (on) selected_tab = tab;
        widgets::access::node(ctx, r, ::window::Role::SelectableLabel, tabs[i].first).selected = on;
        if (r.hovered) {
            ctx.set_cursor(::window::Cursor::PointingHand);
            // The length goes along because a string_view need not end in a zero byte.
            if (!hover.empty()) ImGui::SetTooltip("%.*s", int(hover.size()), hover.data());
        }
        // The clicked tab isn't reported as hovered in the same frame.
        if (r.clicked) out.clicked = i;
        else if (r.hovered) out.hovered = i;
        const Color32 ink = on ? pal.active_text : (r.hovered || r.focused) ? Color32{217, 217, 217, 255} : pal.weak_text;
        const Vec2 size = widgets::text::measure(font, tabs[i].first);
        const float lx = tab.min.x + FOLDER_LABEL_INSET;
        widgets::text::paint(painter, font, {lx, tab.center().y - size.y / 2.0f}, ink, tabs[i].first);
        if (const std::optional<std::string>& key = tabs[i].second) {
            // The width is present here because key_widths was filled from the same optional key.
            const float cap = widgets::keycap::box_width(*key_widths[i]);
            widgets::keycap::paint_key_lined(ctx, *key, KEY_TEXT, KEY_LINE, lx + size.x + KEY_GAP + cap, tab.center().y);
        }
    }
    // The box touches the tabs.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // Takes back the item spacing below the row, then rounds to 1/32 point to drop small float
    // noise: a top of 130.01 with spacing 4 gives 126.01, rounded to 126.
    const float box_top = std::round((top.y - spacing) * 32.0f) / 32.0f;
    ImGui::SetCursorScreenPos({row.min.x + 14.0f, box_top + 10.0f});
    ImGui::BeginGroup();
    {
        const widgets::RightEdge edge(row.min.x + width - 8.0f);
        body();
    }
    ImGui::EndGroup();
    const float box_bottom = ImGui::GetItemRectMax().y + 10.0f;
    const Rect box{{row.min.x, box_top}, {row.min.x + width, box_bottom}};
    const std::vector<Vec2> outline = folder_outline(selected_tab, box);
    std::vector<ImVec2> points;
    for (const Vec2& p : outline) points.push_back({p.x, p.y});
    // Painted after the body, since its height comes from the group; it is a line without fill, so
    // the rows stay visible.
    painter.AddPolyline(points.data(), int(points.size()), packed(OUTLINE), ImDrawFlags_Closed, 1.0f);
    ImGui::SetCursorScreenPos({row.min.x, box_top});
    ImGui::Dummy({width, box_bottom - box_top});
    return out;
}

}  // namespace app::panel_frame
