// The slider row as it is drawn: label cell, rail and value box. The
// notation and the geometry it paints from are in slider.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/carved.hpp"
#include "app/widgets/help_tip.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/typing.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::widgets::slider {

namespace {

constexpr ::window::Color32 GROOVE{12, 12, 12, 255};
constexpr ::window::Color32 SHADOW{0, 0, 0, 230};
constexpr ::window::Color32 HIGHLIGHT{18, 18, 18, 18};  // white at alpha 18, premultiplied
constexpr ::window::Color32 MARK{138, 138, 138, 255};
constexpr float VALUE_TEXT = 12.5f;

ImU32 col(::window::Color32 premultiplied) { return theme::packed(theme::straight(premultiplied)); }

void line(ImDrawList& painter, float x0, float x1, float y, ::window::Color32 premultiplied) {
    painter.AddLine({x0, y}, {x1, y}, col(premultiplied), 1.0f);
}

bool decimal_comma() { return i18n::language() == i18n::Lang::Spanish; }

// The label of the value box's text edit; its id is the box's.
constexpr const char* EDIT_LABEL = "##value";

// The value box's edit of its text, kept while the edit lasts.
struct BoxEdit {
    std::string initial;  // the text the edit started from
    char buffer[64] = {};
    std::optional<std::vector<std::uint64_t>> targets;  // the photos selected when it started
    int drawn = -1;                                     // the toolkit frame its field was last drawn in
};

// The typed text goes to the photos the typing started on: this box's value
// while the selection is the same, else a commit of its own for those photos.
void finish_edit(::window::Memory& memory, const BoxEdit& ended, float& value, const SliderScale& scale,
                 std::string_view setting) {
    if (ended.initial == ended.buffer) return;
    const std::optional<std::vector<std::uint64_t>> now = typing::targets_now(memory);
    if (!setting.empty() && ended.targets && now && *ended.targets != *now) {
        typing::commit(memory, typing::Typed{setting, ended.buffer, *ended.targets});
    } else if (std::optional<float> read = read_in(scale.kind, ended.buffer)) {
        value = std::clamp(*read, scale.range.min, scale.range.max);
    }
}

}  // namespace

void paint_rail(::window::Context& ctx, const Response& rail, Range range, bool logarithmic, bool show_mark, bool mixed,
                float value, float mark_value) {
    (void)ctx;
    const ::window::Rect clip = clip_rect();
    if (rail.rect.max.x < clip.min.x || rail.rect.min.x > clip.max.x || rail.rect.max.y < clip.min.y ||
        rail.rect.min.y > clip.max.y)
        return;
    const RailLayout l = rail_layout(rail.rect, RAIL_INSET, range, logarithmic, value, show_mark, mark_value);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled({l.groove.min.x, l.groove.min.y}, {l.groove.max.x, l.groove.max.y}, col(GROOVE), 3.0f);
    line(painter, l.x0, l.x1, l.cy - 2.0f + 0.5f, SHADOW);
    line(painter, l.x0, l.x1, l.cy + 3.0f - 0.5f, HIGHLIGHT);
    if (l.mark_x) {
        if (l.bar) {
            const ::window::Color32 tone = value_bar_colour(theme::CURRENT_ACCENT.load(std::memory_order_relaxed));
            painter.AddRectFilled({l.bar->min.x, l.bar->min.y}, {l.bar->max.x, l.bar->max.y}, col(tone), 1.0f);
        }
        const float mx = *l.mark_x;
        painter.AddRectFilled({mx - 0.5f, rail.rect.min.y}, {mx + 0.5f, rail.rect.min.y + 4.0f}, col(MARK));
        painter.AddRectFilled({mx - 0.5f, rail.rect.max.y - 4.0f}, {mx + 0.5f, rail.rect.max.y}, col(MARK));
    }
    const carved::CapState state = rail.held      ? carved::CapState::Dragged
                                   : rail.hovered ? carved::CapState::Hovered
                                                  : carved::CapState::Rest;
    carved::paint_cap(painter, state, l.knob_x, l.cy, mixed ? 0.55f : 1.0f);
}

void rail_keys(::window::Context& ctx, std::uint64_t rail_id, float& value, const SliderScale& scale, float start) {
    if (!ctx.memory().has_focus(rail_id)) return;
    ctx.memory().lock_arrows(rail_id);
    const std::vector<std::pair<int, bool>> pairs = rail_pairs(ctx.input_mut());
    if (pairs.empty()) return;
    float v = start;
    for (const auto& [direction, big] : pairs) v = rail_step(direction, big, scale, v);
    value = v;
}

void value_box(::window::Context& ctx, const ::window::Rect& rect, float& value, const SliderScale& scale, bool mixed,
               bool changed, std::string_view label, std::string_view setting) {
    // One id for the box and its text edit: the toolkit's edit field takes
    // the id of its label, and an edit under any other id would hold the
    // pointer for good while taking no keys.
    const std::uint64_t id = id_of(EDIT_LABEL);
    const auto im_id = ImGuiID(id);
    ::window::Memory& memory = ctx.memory();
    const ::window::Id edit_id = ::window::id_of(id, "edit");
    const bool focused_before = memory.has_focus(id);
    bool editing = ImGui::TempInputIsActive(im_id) && memory.contains(edit_id);
    if (!editing) {
        // A press on a control drawn before the box ends the edit before the
        // box is drawn again: what was typed still counts. An edit whose box
        // was not drawn last frame went away with it and is dropped.
        const std::optional<BoxEdit> ended = memory.take<BoxEdit>(edit_id);
        if (ended && ended->drawn == ImGui::GetFrameCount() - 1) {
            finish_edit(memory, *ended, value, scale, setting);
            memory.surrender_focus(id);
        }
    }
    if (focused_before && !editing) {
        const int k = step_with_keys(ctx.input_mut());
        if (k != 0) {
            const double u = std::pow(10.0, -double(scale.decimals));
            value = float(std::clamp((std::round(double(value) / u) + k) * u, double(scale.range.min),
                                     double(scale.range.max)));
        }
    }
    Response r;
    bool start_edit = false;
    if (editing) {
        r = interact(ctx, id, rect, Sense::Focus);
    } else {
        r = interact(ctx, id, rect, Sense::ClickAndFocus);
        start_edit = r.enabled && (r.double_clicked || (r.pressed && ImGui::GetIO().KeyCtrl));
        if (start_edit) {
            BoxEdit edit;
            edit.initial = mixed ? "\u2013" : read_out(scale.kind, scale.decimals, decimal_comma(), value);
            std::strncpy(edit.buffer, edit.initial.c_str(), sizeof edit.buffer - 1);
            edit.targets = typing::targets_now(memory);
            memory.insert(edit_id, std::move(edit));
            memory.request_focus(id);
        } else if (r.held && !mixed) {
            // The drag runs on its own unrounded value, so that slow moves
            // add up, and lands on the scale's step.
            const ::window::Id drag_id = ::window::id_of(id, "drag");
            float& raw = memory.get_or_insert(drag_id, value);
            if (r.pressed) raw = value;
            const float dx = ImGui::GetIO().MouseDelta.x;
            if (dx != 0.0f) {
                raw = float(std::clamp(double(raw) + dx * scale.speed, double(scale.range.min),
                                       double(scale.range.max)));
                value = on_step(scale, raw);
            }
        } else {
            memory.remove(::window::id_of(id, "drag"));
        }
    }
    if (editing || start_edit) {
        BoxEdit* edit = memory.get<BoxEdit>(edit_id);
        const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, VALUE_TEXT);
        ImGuiContext& g = *GImGui;
        // The edit takes the keyboard at once, wherever the pointer is: the
        // toolkit's own start (its keyboard activation) without its navigation.
        const ImGuiID nav_input = g.NavActivateInputId;
        if (start_edit) g.NavActivateInputId = im_id;
        if (font.font != nullptr) ImGui::PushFont(font.font);
        ImGui::PushStyleColor(ImGuiCol_Text, theme::packed({240, 240, 240, 255}));
        ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed({30, 30, 30, 255}));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
        ImGui::TempInputText(ImRect(rect.min.x, rect.min.y, rect.max.x, rect.max.y), im_id, EDIT_LABEL, edit->buffer,
                             int(sizeof edit->buffer), ImGuiInputTextFlags_AutoSelectAll);
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(2);
        if (font.font != nullptr) ImGui::PopFont();
        g.NavActivateInputId = nav_input;
        editing = ImGui::TempInputIsActive(im_id);
        if (editing) {
            edit->drawn = ImGui::GetFrameCount();
        } else {
            // Ended this frame (Enter, a click elsewhere, Escape, which puts
            // the text it started from back): read back now, while the
            // value still belongs to the photos the typing started on.
            const std::optional<BoxEdit> ended = memory.take<BoxEdit>(edit_id);
            if (ended) finish_edit(memory, *ended, value, scale, setting);
            memory.surrender_focus(id);
        }
    }
    {
        ::window::AccessNode& node = access::node(ctx, r, ::window::Role::TextField, label);
        node.value = editing ? std::string(memory.get<BoxEdit>(edit_id)->buffer)
                     : mixed ? std::string("\u2013")
                             : read_out(scale.kind, scale.decimals, decimal_comma(), value);
    }
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const ::window::Color32 fill = r.held ? ::window::Color32{30, 30, 30, 255}
                                   : r.hovered ? ::window::Color32{24, 24, 24, 255}
                                               : ::window::Color32{15, 15, 15, 255};
    if (!editing) painter.AddRectFilled({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, col(fill), 3.0f);
    line(painter, rect.min.x + 3, rect.max.x - 3, rect.min.y + 0.5f, SHADOW);
    line(painter, rect.min.x + 3, rect.max.x - 3, rect.min.y + 1.5f, {0, 0, 0, 115});
    line(painter, rect.min.x + 3, rect.max.x - 3, rect.max.y - 0.5f, HIGHLIGHT);
    if (!editing) {
        const text::Style font = text::style(ctx.fonts(), ::window::PROPORTIONAL, VALUE_TEXT);
        const std::string shown = mixed ? "\u2013" : read_out(scale.kind, scale.decimals, decimal_comma(), value);
        const ::window::Vec2 size = text::measure(font, shown);
        const bool bright = changed || r.hovered || r.held;
        text::paint(painter, font, {rect.max.x - 6.0f - size.x, rect.center().y - size.y / 2.0f},
                    bright ? ::window::Color32{240, 240, 240, 255} : ::window::Color32{180, 180, 180, 255}, shown);
    }
}

Response slider_row(::window::Context& ctx, std::string_view label, std::string_view tip, float& value,
                    float default_value, const SliderScale& scale, const OwnCell& own_value_cell, MixState& state,
                    const std::optional<std::string>& key_cap, std::string_view setting) {
    const bool changed = state.changed == 2 ? value != default_value : state.changed != 0;
    const float h = interact_height();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + available_width();
    // The row's widgets live under its setting where it has one: two
    // sections may each have a row of the same name (grain and film Color),
    // which must not share a rail, a box or the keyboard focus.
    const std::string_view scope = setting.empty() ? label : setting;
    ImGui::PushID(scope.data(), scope.data() + scope.size());

    const Response name = label_cell(ctx, label, changed, key_cap);
    help_tip(ctx, name, tip, true);
    if (name.double_clicked) {
        value = default_value;
        state.reset = true;
    }

    // Right to left: the value cell at the right end, then the rail.
    const ::window::Rect cell{{right - VALUE_WIDTH, start.y}, {right, start.y + h}};
    if (own_value_cell) {
        ImGui::SetCursorScreenPos({cell.min.x, cell.min.y});
        own_value_cell();
    } else {
        value_box(ctx, cell, value, scale, state.mixed, changed, label, setting);
    }
    const float rail_right = cell.min.x - theme::ITEM_GAP_X;
    const float rail_width = std::max(rail_right - (start.x + LABEL_WIDTH + theme::ITEM_GAP_X), MIN_RAIL_WIDTH);
    const ::window::Rect rail_rect{{rail_right - rail_width, start.y}, {rail_right, start.y + h}};

    const float before = value;
    // The knob at either end reaches a little past the rail (its body and
    // shadow): the pointer grabs all of it, up to half the gap beside it.
    const float reach = theme::ITEM_GAP_X / 2.0f;
    const ::window::Rect grab{{rail_rect.min.x - reach, rail_rect.min.y}, {rail_rect.max.x + reach, rail_rect.max.y}};
    Response rail = interact(ctx, id_of("rail"), grab, Sense::ClickAndFocus);
    rail.rect = rail_rect;
    if (rail.held && !rail.double_clicked) {
        const float x = ImGui::GetIO().MousePos.x;
        const float v = on_step(scale, value_at(rail_rect, RAIL_INSET, scale.range, scale.logarithmic, x));
        if (v != value) {
            value = v;
            rail.changed = true;
        }
    }
    if (!scale.logarithmic && rail.focused) rail_keys(ctx, rail.id, value, scale, before);
    if (rail.double_clicked) {
        value = default_value;
        state.reset = true;
    }
    rail.changed = rail.changed || value != before;
    paint_rail(ctx, rail, scale.range, scale.logarithmic, !scale.logarithmic && !state.mixed, state.mixed, value,
               default_value);
    {
        // The rail is named by the label cell and shows the value as the box does.
        ::window::AccessNode& node = access::node(ctx, rail, ::window::Role::Slider, label);
        node.labelled_by = name.id;
        node.value = state.mixed ? "\u2013" : read_out(scale.kind, scale.decimals, decimal_comma(), value);
    }
    if (!tip.empty()) help_tip(ctx, rail, tip, true);

    ImGui::PopID();
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy({right - start.x, h});
    return rail;
}

Response value_slider(::window::Context& ctx, std::string_view label, std::string_view tip, float& value,
                      const SliderScale& scale, float default_value) {
    MixState own{false, 2, false};
    return slider_row(ctx, label, tip, value, default_value, scale, {}, own, std::nullopt);
}

Response slider(::window::Context& ctx, const SliderRow& row, float& value, const OwnCell& own_value_cell) {
    return slider_in(ctx, Range{0.0f, 100.0f}, row, value, own_value_cell);
}

Response slider_in(::window::Context& ctx, Range range, const SliderRow& row, float& value, const OwnCell& own_value_cell) {
    const SliderScale scale{0, 0.5, range, row.kind, false};
    MixState none;
    MixState& state = row.state != nullptr ? *row.state : none;
    return slider_row(ctx, row.label, row.tip, value, row.default_value, scale, own_value_cell, state, row.key_cap,
                      row.setting);
}

}  // namespace app::widgets::slider
