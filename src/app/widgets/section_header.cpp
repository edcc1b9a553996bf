/*
 * Draws a section's header row in immediate mode, and the small group heading used inside section
 * bodies. The row is laid out from both ends: the trailing part goes first, its left edge limits
 * the title, and the summary gets what the title leaves. Clicks on the reset button and hover over
 * the chevron go back to the caller in a RowReport; no section is folded or unfolded here. Between
 * frames only the measured width of the caller's widgets is kept, in the window's own storage.
 */
#include "app/widgets/section_header.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/icon.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/text.hpp"
#include "i18n/i18n.hpp"
#include "style/text.hpp"
#include "window/context.hpp"

namespace app::section {

namespace {

// In radians, scaled by the openness: 0.5 turns the chevron by 45 degrees.
constexpr float QUARTER_TURN = 1.5707964f;

ImVec2 im(window::Vec2 v) { return {v.x, v.y}; }

// A label of one line, cut with "…" to fit `room`; the whole text as a
// tooltip when it was cut. Returns its rectangle.
window::Rect label(const widgets::text::Style& style, std::string_view text, window::Color32 colour, float x,
                   float row_middle, float room) {
    // The text is cut before it is measured, so the returned rectangle covers what is painted and
    // the summary can start right after a shortened title.
    const std::string shown = widgets::text::elided(style, text, room);
    const window::Vec2 size = widgets::text::measure(style, shown);
    // One font size high and centred on the row's middle: at size 15 and middle 100 it spans 92.5
    // to 107.5.
    const window::Rect r = window::Rect::from_min_size({x, row_middle - style.size * 0.5f}, {size.x, style.size});
    widgets::text::paint(*ImGui::GetWindowDrawList(), style, r.min, colour, shown);
    if (shown.size() != text.size() && ImGui::IsMouseHoveringRect(im(r.min), im(r.max)) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        ImGui::EndTooltip();
    }
    return r;
}

}  // namespace

// Rotates a fixed right-pointing shape about the centre. As y grows downwards, a positive angle
// turns clockwise on screen: at openness 1 the tip (2, 0) becomes (0, 2), below the centre.
std::array<window::Vec2, 3> chevron_points(window::Vec2 centre, float openness) {
    const float a = openness * QUARTER_TURN;
    const float cs = std::cos(a);
    const float sn = std::sin(a);
    // Upper end, tip, lower end: the polyline joins them in this order, so the tip has to stay in
    // the middle.
    const window::Vec2 base[3] = {{-2.0f, -3.5f}, {2.0f, 0.0f}, {-2.0f, 3.5f}};
    std::array<window::Vec2, 3> out;
    for (int i = 0; i < 3; ++i) {
        out[std::size_t(i)] = {centre.x + base[i].x * cs - base[i].y * sn, centre.y + base[i].x * sn + base[i].y * cs};
    }
    return out;
}

void chevron(ImDrawList& painter, window::Vec2 centre, float openness, window::Color32 colour) {
    if (colour[3] == 0) return;
    const auto p = chevron_points(centre, openness);
    const ImVec2 points[3] = {im(p[0]), im(p[1]), im(p[2])};
    painter.AddPolyline(points, 3, theme::packed(colour), ImDrawFlags_None, CHEVRON_WIDTH);
}

bool reset_button(window::Context& ctx, std::string_view title, bool enabled) {
    ImGui::PushID("reset-section");
    const std::uint64_t id = widgets::id_of(title);
    ImGui::PopID();
    // As wide as the icon alone, because header_row reserves exactly RESET_ICON at the row's end.
    const window::Rect rect = widgets::allocate({RESET_ICON, std::max(widgets::interact_height(), RESET_ICON)});
    // A scope is opened even when the button is enabled, so the EndDisabled below is needed in
    // both cases.
    ImGui::BeginDisabled(!enabled);
    const widgets::Response r = widgets::interact(ctx, id, rect, widgets::Sense::Click);
    // The button shows only its icon: its name is the icon's text.
    widgets::access::node(ctx, r, window::Role::Button, i18n::fill(i18n::text("panel.reset_section"), {{"section", title}}));
    // The palette fades with the disabled scope as the toolkit's colours do.
    icon::paint(ctx, *ImGui::GetWindowDrawList(), icon::ARROW_COUNTER_CLOCKWISE,
                window::Rect::from_center_size(rect.center(), {RESET_ICON, RESET_ICON}), theme::PALETTE.text);
    ImGui::EndDisabled();
    if (r.hovered) {
        const std::string_view tip = i18n::text("panel.reset_section_tip");
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(tip.data(), tip.data() + tip.size());
        ImGui::EndTooltip();
    }
    return r.clicked;
}

RowReport header_row(window::Context& ctx, const RowInput& row, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const theme::Palette& p = theme::PALETTE;
    const widgets::text::Style title_style = widgets::text::style(ctx.fonts(), theme::DISPLAY, TITLE_SIZE);
    const widgets::text::Style summary_style = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, SUMMARY_SIZE);
    RowReport report;
    const float height = std::max(theme::INTERACT_HEIGHT, TITLE_SIZE * 1.2f);
    report.height = height;
    const window::Vec2 start{window->DC.CursorPos.x, window->DC.CursorPos.y};
    const float middle = start.y + height / 2.0f;
    const float right = start.x + width;

    // The trailing part first, right to left from the row's end, so the
    // title and summary know the room left to them.
    float trailing_left = right;
    // When nothing is drawn here, trailing_left stays at the row's right end and the title may use
    // that space. If both a reset button and caller's widgets are given, the reset button wins.
    if (row.show_trailing && (row.reset_button || row.trailing)) {
        if (row.reset_button) {
            trailing_left = right - RESET_ICON;
            ImGui::SetCursorScreenPos({trailing_left, start.y + (height - std::max(theme::INTERACT_HEIGHT, RESET_ICON)) / 2});
            report.reset = reset_button(ctx, row.title, row.reset_enabled);
        } else {
            // The caller's widgets end at the row's right: they are laid out
            // once measured in the last frame.
            const ImGuiID id = window->GetID("header-extras");
            float* kept = window->StateStorage.GetFloatRef(id, 0.0f);
            trailing_left = right - *kept;
            ImGui::SetCursorScreenPos({trailing_left, start.y});
            // The group joins the caller's widgets into one item, so the size read after it is
            // that of all of them together.
            ImGui::BeginGroup();
            row.trailing();
            ImGui::EndGroup();
            const float used = ImGui::GetItemRectSize().x;
            if (std::fabs(used - *kept) > 0.01f) {
                *kept = used;
                // The new width takes effect only in the next frame, so one is requested even
                // without input. With a kept width of 0 the widgets start at the row's right end;
                // once 60 is measured, they start 60 points further left.
                ctx.request_repaint();
            }
        }
    }

    // The chevron, in a button an indent wide whose icon sits half an
    // indent from its left.
    const window::Rect chevron_box = window::Rect::from_min_size({start.x, middle - ICON / 2}, {CHEVRON_BUTTON, ICON});
    report.chevron_hovered = ImGui::IsMouseHoveringRect(im(chevron_box.min), im(chevron_box.max)) &&
                             ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    chevron(*window->DrawList, {start.x + CHEVRON_BUTTON / 2, middle}, row.openness,
            report.chevron_hovered ? p.text : p.weak_text);

    float x = start.x + CHEVRON_BUTTON;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    // Never negative, even when the trailing part is wider than the row.
    const float title_room = std::max(0.0f, trailing_left - gap - x);
    const window::Rect title = label(title_style, row.title, p.strong_text, x, middle, title_room);
    x = title.max.x;
    // An empty summary is treated like none. After a title that fills its whole room, the gap
    // would make the summary's room -6, which is raised to 0.
    if (row.summary && !row.summary->empty()) {
        x += SUMMARY_GAP;
        label(summary_style, *row.summary, p.weak_text, x, middle, std::max(0.0f, trailing_left - gap - x));
    }
    // Drawing the trailing part moved the cursor. It goes back to the row's start, and the dummy
    // then claims the full width and height, so what follows lies below the row whatever was drawn
    // in it.
    ImGui::SetCursorScreenPos({start.x, start.y});
    ImGui::Dummy({width, height});
    return report;
}

}  // namespace app::section

namespace app::widgets {

// With a gap of 8, a label ending at 50 gives a rule from 58; if `right` is 58 or less there is
// none.
std::optional<std::pair<window::Vec2, window::Vec2>> subheading_rule(const window::Rect& label, float right) {
    const float x0 = label.max.x + SUBHEADING_GAP;
    if (x0 >= right) return std::nullopt;
    // Half a point past a whole number is the centre of a pixel row at scale 1: a label from 10 to
    // 21 has its middle at 15.5, which rounds to 16 and gives 16.5.
    const float y = std::round((label.min.y + label.max.y) / 2.0f) + 0.5f;
    return std::pair{window::Vec2{x0, y}, window::Vec2{right, y}};
}

void subheading(window::Context& ctx, std::string_view text) {
    ImGui::Dummy({0.0f, SUBHEADING_GAP});
    const text::Style look = text::style(ctx.fonts(), ::window::PROPORTIONAL, SUBHEADING_SIZE, SUBHEADING_SPACING);
    // Upper-cased before measuring, since the capitals have other widths and may even be more
    // letters.
    const std::string upper = ::style::text::upper(text);
    const ::window::Vec2 size = text::measure(look, upper);
    const ::window::Rect label = allocate(size);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    text::paint(painter, look, label.min, theme::PALETTE.weak_text, upper);
    // The label takes only its text's width in the layout, so the rule's end comes from the
    // window's work area.
    const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
    if (auto rule = subheading_rule(label, right)) {
        // The toolkit puts a line half a point below the points it is given.
        const float y = rule->first.y - 0.5f;
        painter.AddLine({rule->first.x, y}, {rule->second.x, y}, theme::packed(section::RULE), 1.0f);
    }
}

}  // namespace app::widgets
