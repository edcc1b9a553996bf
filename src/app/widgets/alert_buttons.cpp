/*
 * Lays out and draws a block of alert buttons, and offers the same framed button on its own.
 * alert_buttons() measures the labels, lets layout_of() choose an arrangement, has place() compute
 * rectangles around a zero origin, and shifts them once block_size() has told it how far to centre
 * them. Each rectangle is then drawn and tested for a click by framed_button(), which
 * default_button() and plain_button() also use. Rectangles and buttons share one index throughout,
 * and that index is the result.
 */
#include "app/widgets/alert_buttons.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"

namespace app::dialog {

namespace {

ImVec2 im(window::Vec2 v) { return {v.x, v.y}; }

// A framed, rounded button whose fill and stroke follow the pointer (the
// default one keeps its accent fill).
bool framed_button(std::string_view label, window::Vec2 min_size, bool accent, bool enabled) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // A window that is collapsed or clipped away skips its items, so nothing is laid out and no
    // click is possible.
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* begin = label.data();
    const char* end = label.data() + label.size();
    const ImGuiID id = window->GetID(begin, end);
    const ImVec2 text = ImGui::CalcTextSize(begin, end, false);
    // The minimum size gives way to a label that needs more room with its padding on both sides.
    const ImVec2 size{std::max(min_size.x, text.x + 2.0f * style.FramePadding.x),
                      std::max(min_size.y, text.y + 2.0f * style.FramePadding.y)};
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, {pos.x + size.x, pos.y + size.y});
    // The space is claimed before the visibility test, so a button scrolled out of view still
    // takes its place in the layout.
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false;
    bool held = false;
    bool pressed = false;
    // Skipped when disabled: hovered, held and pressed stay false, which gives the resting colours
    // and a false result.
    if (enabled) pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);

    const theme::Palette& p = theme::PALETTE;
    window::Color32 fill = held ? p.active_weak_fill : hovered ? p.hovered_weak_fill : p.inactive_weak_fill;
    window::Color32 stroke = held ? p.active_stroke : hovered ? p.hovered_stroke : p.inactive_stroke;
    window::Color32 ink = held || hovered ? p.hovered_text : p.inactive_text;
    // Only the fill and the label are replaced; the stroke chosen above still shows hovering and
    // pressing.
    if (accent) {
        fill = theme::accent_color();
        ink = DEFAULT_LABEL;
    }
    ImDrawList* painter = window->DrawList;
    const float alpha = enabled ? 1.0f : style.DisabledAlpha;
    auto faded = [&](window::Color32 c) {
        // The colour is a copy, so the palette is untouched. Adding 0.5 rounds to the nearest
        // step: an alpha of 255 at a factor of 0.6 becomes 153.
        c[3] = std::uint8_t(float(c[3]) * alpha + 0.5f);
        return theme::packed(c);
    };
    painter->AddRectFilled(bb.Min, bb.Max, faded(fill), BUTTON_ROUNDING);
    painter->AddRect(bb.Min, bb.Max, faded(stroke), BUTTON_ROUNDING, 0, 1.0f);
    const ImVec2 at{bb.Min.x + (size.x - text.x) * 0.5f, bb.Min.y + (size.y - text.y) * 0.5f};
    painter->AddText(at, faded(ink), begin, end);
    return pressed;
}

}  // namespace

Layout layout_of(std::span<const float> label_widths, float room) {
    if (label_widths.empty()) return Layout::None;
    // With a margin of 8 the room is 120 - 16 = 104, so labels 60 and 104 wide make a pair, while
    // 60 and 105 make a stack.
    const bool all_fit = std::all_of(label_widths.begin(), label_widths.end(), [&](float w) { return w <= room; });
    return label_widths.size() == 2 && all_fit ? Layout::Pair : Layout::Stack;
}

std::vector<window::Rect> place(Layout layout, std::span<const float> label_widths, float margin,
                                window::Vec2 origin) {
    std::vector<window::Rect> out(label_widths.size());
    switch (layout) {
        case Layout::None: break;
        // This case writes entries 0 and 1, so it needs at least two widths; layout_of() chooses
        // it for exactly two.
        case Layout::Pair:
            // Filled from the end of the list: the second button stands left.
            out[1] = window::Rect::from_min_size(origin, {PAIR_WIDTH, BUTTON_HEIGHT});
            out[0] = window::Rect::from_min_size({origin.x + PAIR_WIDTH + PAIR_GAP, origin.y},
                                                 {PAIR_WIDTH, BUTTON_HEIGHT});
            break;
        case Layout::Stack: {
            // The gap goes between buttons and not after the last: three start at 0, 34 and 68,
            // and the block is 96 high.
            float y = origin.y;
            for (std::size_t i = 0; i < label_widths.size(); ++i) {
                if (i > 0) y += STACK_GAP;
                const float w = std::max(STACK_WIDTH, label_widths[i] + 2.0f * margin);
                out[i] = window::Rect::from_min_size({origin.x, y}, {w, BUTTON_HEIGHT});
                y += BUTTON_HEIGHT;
            }
            break;
        }
    }
    return out;
}

window::Vec2 block_size(std::span<const window::Rect> rects, window::Vec2 origin) {
    window::Vec2 size;
    // Takes the farthest right and bottom edges, so the order of the rectangles does not matter: a
    // pair gives 120 + 8 + 120 = 248 by 28.
    for (const window::Rect& r : rects) {
        size.x = std::max(size.x, r.max.x - origin.x);
        size.y = std::max(size.y, r.max.y - origin.y);
    }
    return size;
}

std::optional<std::size_t> alert_buttons(const Buttons& buttons, float width) {
    if (buttons.empty()) return std::nullopt;
    const float margin = ImGui::GetStyle().FramePadding.x;
    std::vector<float> widths;
    widths.reserve(buttons.size());
    for (const AlertButton& b : buttons) widths.push_back(ImGui::CalcTextSize(b.label.c_str()).x);
    const Layout layout = layout_of(widths, PAIR_WIDTH - 2.0f * margin);

    const window::Vec2 start{ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y};
    // Placed at zero first because the centring offset depends on the block's size, which is known
    // only after placing.
    std::vector<window::Rect> rects = place(layout, widths, margin, {0.0f, 0.0f});
    const window::Vec2 size = block_size(rects, {0.0f, 0.0f});
    // A block wider than the column starts at its left edge and runs over on the right, instead of
    // moving left of the cursor.
    const window::Vec2 origin{start.x + std::max(0.0f, (width - size.x) * 0.5f), start.y};

    std::optional<std::size_t> clicked;
    ImGui::PushID("alert-buttons");
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The index goes into the identity, so two buttons with the same label stay separate
        // items.
        ImGui::PushID(int(i));
        const window::Rect r = rects[i].translate(origin);
        ImGui::SetCursorScreenPos(im(r.min));
        const bool accent = buttons[i].role == ButtonRole::Default;
        if (framed_button(buttons[i].label, r.size(), accent, true)) clicked = i;
        ImGui::PopID();
    }
    ImGui::PopID();
    // The block as one item of the column, whatever order it was drawn in.
    ImGui::SetCursorScreenPos({start.x, start.y});
    ImGui::Dummy({width, size.y});
    return clicked;
}

// While disabled it still takes up its space, but it cannot return true.
bool default_button(std::string_view label, window::Vec2 min_size, bool enabled) {
    return framed_button(label, min_size, true, enabled);
}

bool plain_button(std::string_view label, window::Vec2 min_size) { return framed_button(label, min_size, false, true); }

}  // namespace app::dialog
