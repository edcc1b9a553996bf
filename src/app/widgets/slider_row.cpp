// The slider row as it is drawn: label cell, rail and value box. The
// notation and the geometry it paints from are in slider.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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

// The value box's edit of its text, kept while the edit lasts.
struct BoxEdit {
    std::string initial;  // the text the edit started from
    char buffer[64] = {};
};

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
               bool changed) {
    const std::uint64_t id = id_of("value-box");
    const auto im_id = ImGuiID(id);
    ::window::Memory& memory = ctx.memory();
    const bool focused_before = memory.has_focus(id);
    if (focused_before) {
        const int k = step_with_keys(ctx.input_mut());
        if (k != 0) {
            const double u = std::pow(10.0, -double(scale.decimals));
            value = float(std::clamp((std::round(double(value) / u) + k) * u, double(scale.range.min),
                                     double(scale.range.max)));
        }
    }
    const bool editing = ImGui::TempInputIsActive(im_id);
    Response r;
    const ::window::Id edit_id = ::window::id_of(id, "edit");
    if (editing) {
        BoxEdit* edit = memory.get<BoxEdit>(edit_id);
        r = interact(ctx, id, rect, Sense::Focus);
        if (edit != nullptr) {
            ImGui::TempInputText(ImRect(rect.min.x, rect.min.y, rect.max.x, rect.max.y), im_id, "##value",
                                 edit->buffer, int(sizeof edit->buffer), ImGuiInputTextFlags_AutoSelectAll);
        }
    } else {
        r = interact(ctx, id, rect, Sense::ClickAndFocus);
        // An edit that just ended: its text is read back, unless it is the
        // text it started from (Escape puts that back).
        if (std::optional<BoxEdit> ended = memory.take<BoxEdit>(edit_id)) {
            if (ended->initial != ended->buffer) {
                if (std::optional<float> read = read_in(scale.kind, ended->buffer))
                    value = std::clamp(*read, scale.range.min, scale.range.max);
            }
        }
        if (r.double_clicked || (r.pressed && ImGui::GetIO().KeyCtrl)) {
            BoxEdit edit;
            edit.initial = mixed ? "\u2013" : read_out(scale.kind, scale.decimals, decimal_comma(), value);
            std::strncpy(edit.buffer, edit.initial.c_str(), sizeof edit.buffer - 1);
            memory.insert(edit_id, std::move(edit));
            ImGui::SetActiveID(im_id, ImGui::GetCurrentWindow());
            ImGui::SetFocusID(im_id, ImGui::GetCurrentWindow());
            GImGui->TempInputId = im_id;
        } else if (r.held && !mixed) {
            const float dx = ImGui::GetIO().MouseDelta.x;
            if (dx != 0.0f)
                value = float(std::clamp(double(value) + dx * scale.speed, double(scale.range.min), double(scale.range.max)));
        }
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
                    const std::optional<std::string>& key_cap) {
    const bool changed = state.changed == 2 ? value != default_value : state.changed != 0;
    const float h = interact_height();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + available_width();
    ImGui::PushID(label.data(), label.data() + label.size());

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
        value_box(ctx, cell, value, scale, state.mixed, changed);
    }
    const float rail_right = cell.min.x - theme::ITEM_GAP_X;
    const float rail_width = std::max(rail_right - (start.x + LABEL_WIDTH + theme::ITEM_GAP_X), MIN_RAIL_WIDTH);
    const ::window::Rect rail_rect{{rail_right - rail_width, start.y}, {rail_right, start.y + h}};

    const float before = value;
    Response rail = interact(ctx, id_of("rail"), rail_rect, Sense::ClickAndFocus);
    if (rail.held && !rail.double_clicked) {
        const float x = ImGui::GetIO().MousePos.x;
        const float v = value_at(rail_rect, RAIL_INSET, scale.range, scale.logarithmic, x);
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
    return slider_row(ctx, row.label, row.tip, value, row.default_value, scale, own_value_cell, state, row.key_cap);
}

}  // namespace app::widgets::slider
