// The side panel (KavrikApp::controls): its column at the window's right
// edge with the grip that resizes it, the strips around the body and the
// scroll area of the body. The strips are laid out top down (the tabs, the
// Loupe strip) and from the bottom up (the Reset strip); the body's scroll
// area takes what is left between them.
#include "app/panel/side_panel.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/commands/command_table.hpp"
#include "app/panel/develop/develop_tab.hpp"
#include "app/panel/develop/setting_rows.hpp"
#include "app/panel/panel_frame.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/theme/theme.hpp"
#include "app/viewer/loupe_section.hpp"
#include "app/widgets/icon.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/text.hpp"
#include "export/options.hpp"
#include "i18n/i18n.hpp"

namespace app::side_panel {

// A usable fixed width wins and isn't clamped. A fixed width that is zero, negative or not finite
// is ignored. The stored width is tested before the clamp because std::clamp would let a NaN
// through.
float width_of(float stored, const std::optional<float>& fixed) {
    if (fixed && std::isfinite(*fixed) && *fixed > 0.0f) return *fixed;
    if (!std::isfinite(stored)) return DEFAULT_WIDTH;
    return std::clamp(stored, MIN_WIDTH, MAX_WIDTH);
}

// The number of selected photos decides first: with two or more the selection notice shows, even
// if the primary photo came from a host. With an empty selection there is no strip at all.
Above above_tabs(const session::Session& session) {
    const std::size_t n = session.selection().size();
    if (n >= 2) return Above::Selection;
    const session::Photo* p = session.primary();
    if (n == 1 && p != nullptr && p->host && p->host->kind != host::Host::None) return Above::HandedOver;
    return Above::Nothing;
}

std::string selection_text(std::uint64_t n, bool export_tab) {
    return i18n::fill(i18n::text(export_tab ? "panel.selection_export" : "panel.selection_edit"), {{"n", n}});
}

// The format found from the path decides whether the photo can be saved back. Without one, only
// `sent` is filled and the button, its tip and the JPEG note stay empty, so callers must check
// can_save before using them.
Banner banner_of(host::Host host, const std::filesystem::path& path) {
    const std::string app(host::product_name(host));
    Banner b;
    const std::optional<export_::ExportFormat> format = export_::format_from_path(path);
    b.can_save = format.has_value();
    if (!b.can_save) {
        b.sent = i18n::fill(i18n::text("panel.handed_over_not_tiff"), {{"app", app}});
        return b;
    }
    b.sent = i18n::fill(i18n::text("panel.handed_over"), {{"app", app}});
    if (*format == export_::ExportFormat::Jpeg) b.jpeg = std::string(i18n::text("panel.handed_over_jpeg"));
    b.button = std::string(i18n::text("panel.save_back"));
    b.tip = i18n::fill(i18n::text("panel.save_back_tip"), {{"app", app}});
    return b;
}

}  // namespace app::side_panel

namespace app {

namespace {

using ::window::Color32;
using ::window::Rect;
using ::window::Vec2;

constexpr float TOP_SPACE = 8.0f;        // under the tabs
constexpr float LOUPE_MARGIN = 12.0f;
constexpr float FOOT_MARGIN = 16.0f;     // the Reset strip, left and right
constexpr float FOOT_EDGE = 2.0f;        // and top and bottom
constexpr float FOOT_ABOVE = 8.0f;       // the Reset all button's spaces
constexpr float FOOT_BELOW = 4.0f;
constexpr float FOOT_TEXT = 13.0f;
constexpr float FOOT_ICON = 14.0f;
constexpr float KEY_GAP = 6.0f;
constexpr Color32 SELECTION_FILL{36, 36, 36, 255};
constexpr float SELECTION_TEXT = 12.0f;
constexpr Color32 BANNER_FILL{52, 45, 30, 255};
constexpr Color32 BANNER_TEXT{222, 212, 190, 255};
constexpr Color32 BANNER_BUTTON{82, 71, 48, 255};
constexpr Color32 BANNER_HOVERED{98, 85, 58, 255};
constexpr Color32 BANNER_PRESSED{104, 90, 61, 255};
// Each channel is the text colour's times 0.4: 222 gives 88.8, stored as 89, and the alpha 255
// gives 102. Being premultiplied, it goes through theme::straight before the key cap is painted.
constexpr Color32 BANNER_KEY_LINE{89, 85, 76, 102};  // the text colour at 40 %, premultiplied

ImU32 packed(Color32 c) { return theme::packed(c); }

// Shared by the panel and its resize grip. Position and size are set anew on each frame, so
// nothing is saved, and a click must not bring either window to the front of the others. The wheel
// is left to the body's own scroll area.
constexpr ImGuiWindowFlags PANEL_FLAGS = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;

// A label in the top strip's width, painted in `colour`.
void strip_label(::window::Context& ctx, std::string_view text, float size, Color32 colour) {
    const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, size);
    ImGui::PushFont(font.font);
    ImGui::PushStyleColor(ImGuiCol_Text, packed(colour));
    ImGui::PushTextWrapPos(ImGui::GetCurrentWindow()->WorkRect.Max.x);
    // Passes both ends of the text, so the view needs no terminating zero.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// The key of a shortcut as a key cap shows it, when the command table gives
// the action one and key caps are shown.
std::optional<std::string> shown_key(const actions::Action& action, bool plain_only) {
    if (!widgets::keycap::VISIBLE.load(std::memory_order_relaxed)) return std::nullopt;
    const std::optional<commands::Command> row = commands::find(action);
    if (!row) return std::nullopt;
    // With plain_only, a shortcut of another kind than commands::Plain shows no cap.
    if (plain_only && !std::holds_alternative<commands::Plain>(row->shortcut.kind)) return std::nullopt;
    return row->shortcut.shown();
}

}  // namespace

// Draws the panel at the right of `area` and returns the width it took, 0 while hidden, so that
// the caller knows how much is gone. Actions from the develop tab and the Reset button collect in
// `acts` and are dispatched once both windows are closed, so they can't change the state halfway
// through those parts of the drawing.
float KavrikApp::controls(window::Context& ctx, const window::Rect& area) {
    PanelState& panel = m_state.panel;
    if (!panel.shown) {
        // The Loupe's size is cleared whenever its section isn't drawn, here and on the export
        // tab, so no size from an earlier frame stays behind.
        m_state.viewer.loupe.size.reset();
        return 0.0f;
    }
    // The area limits even a fixed width: 500 in an area 300 wide gives 300, and an area of
    // negative width gives 0.
    const float width = std::min(side_panel::width_of(panel.width, panel.fixed_width), std::max(area.width(), 0.0f));
    const Rect column{{area.max.x - width, area.min.y}, area.max};
    // Read once, before top_strip can flip export_tab. The Loupe strip, body and Reset strip of
    // one frame thus agree on the tab, and a click on a tab changes them on the next frame.
    const bool develop = !panel.export_tab;
    std::vector<actions::Action> acts;

    ImGui::SetNextWindowPos({column.min.x, column.min.y});
    ImGui::SetNextWindowSize({column.width(), column.height()});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(theme::PALETTE.panel_fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::Begin("controls", nullptr, PANEL_FLAGS);
    // Begin has read these values by now; popping them at once keeps them from the windows opened
    // inside the panel.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();

    top_strip(ctx);
    if (develop) {
        ImGui::PushID("loupe");
        const float x = ImGui::GetCursorScreenPos().x;
        ImGui::SetCursorScreenPos({x + LOUPE_MARGIN, ImGui::GetCursorScreenPos().y});
        ImGui::BeginGroup();
        {
            const widgets::RightEdge edge(column.max.x - LOUPE_MARGIN);
            loupe::loupe_section(m_state, ctx);
        }
        ImGui::EndGroup();
        ImGui::PopID();
    } else {
        m_state.viewer.loupe.size.reset();
    }

    // The Reset strip's full height, kept free below the body. It must match the offsets used to
    // place the button further down: with an interact height of 20 it is 2 + 8 + 20 + 4 + 2 = 36,
    // the button starting 10 below the strip's top.
    const float foot = develop ? FOOT_EDGE + FOOT_ABOVE + widgets::interact_height() + FOOT_BELOW + FOOT_EDGE : 0.0f;
    const float body_top = ImGui::GetCursorScreenPos().y;
    // At least 1, because BeginChild takes a height of zero or less as relative to the space left,
    // which would break the layout in a very low window.
    const float body_height = std::max(column.max.y - foot - body_top, 1.0f);
    ImGui::SetCursorScreenPos({column.min.x, body_top});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {side_panel::BODY_MARGIN, 0.0f});
    // Stays pushed until after EndChild, so the rows are spaced by it; the pop of two below takes
    // it and the padding together.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, side_panel::BODY_SPACING});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    // A child without a border ignores the window padding unless AlwaysUseWindowPadding is set,
    // and the rows would lose their side margins.
    ImGui::BeginChild("body", {column.width(), body_height}, false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoNav);
    ImGui::PopStyleColor();
    // As long as panel.scroll holds a value it is applied again on each frame and overrides
    // scrolling by hand.
    if (panel.scroll) ImGui::SetScrollY(*panel.scroll);
    if (develop) {
        styles_section(ctx);
        panel::develop_tab(m_state, ctx, acts);
    } else {
        export_tab(ctx);
    }
    // Empty space after the last row, so that it can be scrolled clear of the lower edge.
    ImGui::Dummy({1.0f, side_panel::BODY_END});
    ImGui::EndChild();
    ImGui::PopStyleVar(2);

    if (develop) {
        // Placed from the column's bottom, not from the cursor, so the button stays put however
        // high the strips and the body are.
        ImGui::SetCursorScreenPos({column.min.x + FOOT_MARGIN, column.max.y - foot + FOOT_EDGE + FOOT_ABOVE});
        if (reset_foot(ctx)) acts.push_back(actions::ResetAll{});
    }
    ImGui::End();

    // The left edge resizes the panel, unless the harness fixed its width.
    if (!panel.fixed_width) {
        // The grip is a window of its own, centred on the panel's left edge, so half of it lies
        // over the viewer.
        ImGui::SetNextWindowPos({column.min.x - side_panel::EDGE_GRIP / 2.0f, column.min.y});
        ImGui::SetNextWindowSize({side_panel::EDGE_GRIP, column.height()});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        // ImGui's default minimum window size is wider than such a grip and would make it cover
        // more of the panel and the viewer.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1.0f, 1.0f});
        ImGui::Begin("controls-edge", nullptr, PANEL_FLAGS | ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar(2);
        // Over the panel and the viewer, under every other window.
        widgets::raise_just_above({"controls", "centre", "photos"});
        // InvisibleButton doesn't accept a zero size, hence the minimum height of 1.
        ImGui::InvisibleButton("edge", {side_panel::EDGE_GRIP, std::max(column.height(), 1.0f)});
        // The active test keeps the resize cursor during a drag, when the pointer may have left
        // the grip.
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ctx.set_cursor(window::Cursor::ResizeHorizontal);
        // The width is the distance from the pointer to the area's right edge, clamped by
        // width_of: an edge at 1200 and the pointer at 900 ask for 300. ImGui marks a missing
        // pointer with a huge negative position, which would otherwise jump to MAX_WIDTH. The
        // column is already drawn, so the new width shows on the next frame.
        if (ImGui::IsItemActive() && ImGui::IsMousePosValid())
            panel.width = side_panel::width_of(area.max.x - ImGui::GetIO().MousePos.x, std::nullopt);
        ImGui::End();
    }

    for (actions::Action& a : acts) act(ctx, std::move(a));
    return width;
}

// Puts at most one notice above the Edit and Export tabs. The vertical item spacing is zero
// throughout, so notice and tabs touch and the space below the tabs is exactly TOP_SPACE.
void KavrikApp::top_strip(window::Context& ctx) {
    const session::Session& s = m_state.session;
    const float width = widgets::available_width();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
    switch (side_panel::above_tabs(s)) {
        case side_panel::Above::Nothing: break;
        case side_panel::Above::HandedOver: handed_over_banner(ctx); break;
        case side_panel::Above::Selection: {
            panel_frame::Strip strip{16.0f, 16.0f, 7.0f, 7.0f, SELECTION_FILL};
            const std::string text = side_panel::selection_text(s.selection().size(), m_state.panel.export_tab);
            panel_frame::notice_strip(ctx, strip, [&] { strip_label(ctx, text, SELECTION_TEXT, theme::PALETTE.strong_text); });
            break;
        }
    }
    // The bool is the value of export_tab itself, so panel_tabs writes the choice straight into
    // the panel's state.
    const std::vector<std::pair<bool, std::string>> tabs = {{false, std::string(i18n::text("panel.tab_edit"))},
                                                            {true, std::string(i18n::text("panel.tab_export"))}};
    const std::optional<std::string> key = panel::key_cap("E");
    panel_frame::panel_tabs(ctx, m_state.panel.export_tab, tabs, key);
    ImGui::Dummy({width, TOP_SPACE});
    ImGui::PopStyleVar();
}

// Shows the notice for a photo handed over by a host, with a button to save it back when its
// format allows. While a save is running the button is disabled and carries a spinner.
void KavrikApp::handed_over_banner(window::Context& ctx) {
    const session::Photo* p = m_state.session.primary();
    if (p == nullptr || !p->host) return;
    const side_panel::Banner b = side_panel::banner_of(p->host->kind, p->path);
    const bool saving = m_state.writing.saving.has_value();
    // The lambda only notes the click. The action is dispatched after notice_strip has returned,
    // when its group is closed and the draw channels are merged again.
    bool save = false;
    panel_frame::notice_strip(ctx, {}, [&] {
        // top_strip has set the vertical spacing to zero; the lines of the notice need their own.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 7.0f});
        strip_label(ctx, b.sent, 13.0f, BANNER_TEXT);
        if (b.jpeg) strip_label(ctx, *b.jpeg, 12.0f, BANNER_TEXT);
        if (b.can_save) {
            ImGui::PushStyleColor(ImGuiCol_Button, packed(BANNER_BUTTON));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, packed(BANNER_HOVERED));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, packed(BANNER_PRESSED));
            ImGui::PushStyleColor(ImGuiCol_Border, packed(BANNER_BUTTON));
            ImGui::PushStyleColor(ImGuiCol_Text, packed(BANNER_TEXT));
            // A disabled button never reports a click, so no second save can be started here while
            // one is running.
            ImGui::BeginDisabled(saving);
            save = ImGui::Button(b.button.c_str(), {widgets::available_width(), widgets::interact_height()});
            ImGui::EndDisabled();
            ImGui::PopStyleColor(5);
            // Taken right after the button, while it is still ImGui's last item.
            const Rect button{{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                              {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
            // Without the flag a disabled button doesn't count as hovered, and the tip would be
            // missing during a save.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", b.tip.c_str());
            if (std::optional<std::string> key = shown_key(actions::Save{}, false)) {
                const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, 13.0f);
                const float label = widgets::text::measure(font, b.button).x;
                const widgets::text::Style key_font =
                    widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, widgets::keycap::TEXT_SIZE);
                const float cap = widgets::keycap::box_width(widgets::text::measure(key_font, *key).x);
                // The right edge of the cap, which sits just after the centred label: a centre at
                // 200, a label of 80 and a cap of 15 give 200 + 40 + 6 + 15 = 261.
                const float right = button.center().x + label / 2.0f + KEY_GAP + cap;
                widgets::keycap::paint_key_lined(ctx, *key, BANNER_TEXT, theme::straight(BANNER_KEY_LINE), right,
                                                 button.center().y);
            }
            if (saving) {
                // A spinner near the button's right end.
                ImDrawList& dl = *ImGui::GetWindowDrawList();
                const ImVec2 c{button.max.x - 14.0f, button.center().y};
                const float start = float(ctx.time() * 6.0);
                // An arc of 4.5 out of about 6.28 radians leaves a gap that makes the turning
                // visible; at 6 radians a second a turn takes a little over a second.
                dl.PathArcTo(c, 5.0f, start, start + 4.5f, 16);
                dl.PathStroke(packed(BANNER_TEXT), ImDrawFlags_None, 1.5f);
                // Asks for the next frame, so the spinner keeps turning without any input.
                ctx.request_repaint();
            }
        }
        ImGui::PopStyleVar();
    });
    if (save) act(ctx, actions::Save{});
}

// Draws the Reset all button by hand and returns whether it was clicked; the caller queues the
// action. With nothing selected it is drawn disabled and the result is false.
bool KavrikApp::reset_foot(window::Context& ctx) {
    const bool enabled = !m_state.session.selection().empty();
    const std::string label(i18n::text("panel.reset"));
    const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, FOOT_TEXT);
    const Vec2 size = widgets::text::measure(font, label);
    const float pad = ImGui::GetStyle().FramePadding.x;
    const float gap = ImGui::GetStyle().ItemInnerSpacing.x;
    // From left to right: padding, icon, gap, label, padding. The icon and label positions below
    // use the same parts and must change along with this sum.
    const Rect rect = widgets::allocate({pad + FOOT_ICON + gap + size.x + pad, widgets::interact_height()});
    ImGui::BeginDisabled(!enabled);
    const widgets::Response r = widgets::interact(ctx, widgets::id_of("reset-all"), rect, widgets::Sense::Click);
    ImDrawList& dl = *ImGui::GetWindowDrawList();
    const theme::Palette& pal = theme::PALETTE;
    // Frameless: the frame shows only while hovered or pressed.
    if (r.hovered || r.held) {
        dl.AddRectFilled({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y},
                         packed(r.held ? pal.active_weak_fill : pal.hovered_weak_fill), ImGui::GetStyle().FrameRounding);
    }
    const Color32 ink = r.hovered ? pal.hovered_text : pal.weak_text;
    // The icon's square is centred on the button's height; the label then starts one gap after its
    // right side.
    const Rect square = Rect::from_min_size({rect.min.x + pad, rect.center().y - FOOT_ICON / 2.0f}, {FOOT_ICON, FOOT_ICON});
    icon::paint(ctx, dl, icon::ARROW_COUNTER_CLOCKWISE, square, ink);
    widgets::text::paint(dl, font, {square.max.x + gap, rect.center().y - size.y / 2.0f}, ink, label);
    ImGui::EndDisabled();
    if (r.hovered) {
        const std::string tip(i18n::text("panel.reset_tip"));
        ImGui::SetTooltip("%s", tip.c_str());
    }
    // Asks for plain shortcuts only, so another kind shows no cap next to the button.
    if (std::optional<std::string> key = shown_key(actions::ResetAll{}, true)) {
        const widgets::text::Style key_font =
            widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, widgets::keycap::TEXT_SIZE);
        const float cap = widgets::keycap::box_width(widgets::text::measure(key_font, *key).x);
        // The cap stands outside the button's rectangle, KEY_GAP to its right, so it takes no part
        // in hovering or clicking. The position passed is the cap's right edge.
        widgets::keycap::paint_key_lined(ctx, *key, widgets::keycap::CAP_TEXT, widgets::keycap::CAP_OUTLINE,
                                         rect.max.x + cap + KEY_GAP, rect.center().y);
    }
    return enabled && r.clicked;
}

}  // namespace app
