/*
 * Draws the slider rows whose value cell is a menu of fixed entries, for exposure stops, film age
 * and grain ISO, and holds the conversions between their units and rail positions. Each row reads
 * the common value, draws rail and menu in one call, and only then looks at what the user did. A
 * hovered entry becomes the edit's preview; resets, choices and drags become queued writes. Age
 * and ISO sit on curved scales, so their menu values and rail positions are different numbers.
 */
#include "app/panel/develop/value_menus.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <imgui.h>

#include "app/styles_ui/texts.hpp"
#include "app/widgets/focus.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/text.hpp"
#include "app/widgets/value_menu.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::panel {

namespace {

namespace slider = widgets::slider;
using settings::applies::always;

// The two exponents are reciprocals, so `years_position` and `position_years` undo each other;
// change them together.
constexpr double YEARS_OUT = 0.43067658;  // 1 ÷ log2 5: 5 years at the rail's middle
constexpr double YEARS_IN = 2.321928;     // log2 5
constexpr float MAX_YEARS = 25.0f;
constexpr std::string_view MIXED = "\u2013";

// What a value menu's entries reported this frame.
struct Menu {
    // At most one of the two is set in a frame, as a choice hides the hover. The number is the
    // entry's own: stops, years or an ISO speed, not a rail position.
    std::optional<float> chosen;
    std::optional<float> hovered;
};

// One plain button per entry: a click (or the keyboard) chooses it, the
// pointer over it hovers it.
void entries(::window::Context& ctx, Menu& menu, const std::vector<std::pair<float, std::string>>& list) {
    // Kept in the order of `list`, since the pick comes back as an index into it.
    std::vector<std::string> texts;
    for (const auto& [v, text] : list) texts.push_back(text);
    const widgets::EntryPick pick = widgets::value_menu_entries(ctx, texts);
    if (pick.chosen) menu.chosen = list[*pick.chosen].first;
    else if (pick.hovered) menu.hovered = list[*pick.hovered].first;
}

// The value menu in a slider row's value cell, kept inside the row's right
// edge when its text is wider than the cell.
slider::OwnCell menu_cell(::window::Context& ctx, const std::string& face,
                          const std::vector<std::pair<float, std::string>>& list, Menu& menu) {
    // The cell captures by reference, so face, list and menu must live until the row is drawn, and
    // `menu` holds nothing before that.
    return [&ctx, &face, &list, &menu] {
        const widgets::text::Style font = widgets::text::style(ctx.fonts(), ::window::PROPORTIONAL, widgets::VALUE_MENU_TEXT);
        const float width = widgets::value_menu_width(widgets::text::measure(font, face).x);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Lines up the right edges: a menu 10 points wider than the cell starts 10 points further
        // left.
        ImGui::SetCursorScreenPos({at.x + slider::VALUE_WIDTH - width, at.y});
        widgets::value_menu(ctx, face, [&] { entries(ctx, menu, list); });
    };
}

}  // namespace

// Each doubling of the speed is 20 units: ISO 50 gives -20, 100 gives 0, 400 gives 40 and 3200
// gives 100. The speed must be above 0.
float iso_value(double iso) { return float(20.0 * std::log2(iso / 100.0)); }

// The inverse of `iso_value`, rounded to a whole speed: 40 gives 100 × 2² = 400.
long long iso_of(float value) { return styles::rounded(100.0 * std::exp2(double(value) / 20.0)); }

// Walks `steps` entries up or down the speed list and returns the value of every stop on the way,
// the last being where it ends. Each search takes its first hit, so ISO_SPEEDS must be in
// ascending order.
std::vector<float> iso_steps(float value, int steps) {
    std::vector<float> out;
    double level = 100.0 * std::exp2(double(value) / 20.0);
    for (int i = 0; i < std::abs(steps); ++i) {
        std::optional<int> target;
        if (steps > 0) {
            // The 1 % margin absorbs rounding: a stored 400 may come back as 399.99, and without
            // it the step would land on 400 again.
            const double above = level * 1.01;
            for (int speed : ISO_SPEEDS)
                if (speed > above) {
                    target = speed;
                    break;
                }
        } else {
            const double below = level * 0.99;
            for (auto it = ISO_SPEEDS.rbegin(); it != ISO_SPEEDS.rend(); ++it)
                if (*it < below) {
                    target = *it;
                    break;
                }
        }
        // Past the end of the list the remaining presses are dropped; the result can be empty.
        if (!target) break;
        out.push_back(iso_value(*target));
        level = *target;
    }
    return out;
}

// Spreads out the early years: 5 of 25 years is 0.2, and 0.2 to this power is 0.5, so position 50.
// The clamp also keeps a negative base out of `pow`, which would give NaN.
float years_position(float years) {
    return float(100.0 * std::pow(double(std::clamp(years, 0.0f, MAX_YEARS)) / MAX_YEARS, YEARS_OUT));
}

// Position 50 gives 5 years and position 25 gives 1 year; positions outside 0 to 100 count as the
// nearer end.
float position_years(float position) {
    return float(MAX_YEARS * std::pow(double(std::clamp(position, 0.0f, 100.0f)) / 100.0, YEARS_IN));
}

// Truncation goes towards zero, so a range of -2.5 to 3.5 lists -2 to 3 and stays inside its
// limits.
std::vector<int> ev_entries(float min, float max) {
    std::vector<int> out;
    for (int v = int(std::trunc(min)); v <= int(std::trunc(max)); ++v) out.push_back(v);
    return out;
}

std::string ev_entry_text(int stops) { return styles::signed_ev(float(stops)) + " EV"; }

std::string years_text(float years) {
    const long long n = styles::rounded(years);
    return i18n::fill(i18n::plural_key("panel.film.expired_years", n), {{"n", n}});
}

void ev_control(::window::Context& ctx, Edit& edit, const EvRow& row) {
    const settings::Applies applies = row.spec->applies;
    slider::MixState state = edit.mix_value(applies, row.field);
    const float before = edit.common(applies, row.field).value_or(0.0f);
    const std::string face = state.mixed ? std::string(MIXED) : styles::signed_ev(before);
    std::vector<std::pair<float, std::string>> list;
    for (int v : ev_entries(row.min, row.max)) list.emplace_back(float(v), ev_entry_text(v));
    float value = before;
    Menu menu;
    const slider::SliderScale scale{1, 0.02, {row.min, row.max}, slider::PLAIN, false};
    const widgets::Response rail = slider::slider_row(ctx, row.texts.label, row.texts.tip, value, 0.0f, scale,
                                                      menu_cell(ctx, face, list, menu), state, std::nullopt);
    widgets::focus::claim(ctx, row.spec->key, rail.id, rail.rect);
    if (menu.hovered) edit.preview = mixed::write_to(applies, row.field, *menu.hovered);
    // One write at most: a reset wins over a chosen entry, and that over a moved rail. `value`
    // began as a copy of `before`, so the exact comparison sees only real movement.
    if (state.reset) edit.writes.push_back(edit.reset(applies, row.field));
    else if (menu.chosen) edit.writes.push_back(mixed::write_to(applies, row.field, *menu.chosen));
    else if (value != before) edit.writes.push_back(mixed::write_to(applies, row.field, value));
}

// Needs at least one photo in the edit, as the rail's mark comes from the first photo's stock.
void expired_control(::window::Context& ctx, Edit& edit) {
    const settings::Applies applies = settings::applies::film;
    const auto field = &FilmParams::expired_years;
    const float stock_default = edit.default_for(edit.params.front().stock).expired_years;
    const std::optional<float> common = edit.common(applies, field);
    slider::MixState state;
    state.mixed = !common;
    // Each photo is held against the default of its own stock, so photos on different stocks can
    // disagree and still count as unchanged.
    for (const FilmParams& p : edit.params)
        if (p.expired_years != edit.default_for(p.stock).expired_years) state.changed = 1;
    const float years = common.value_or(stock_default);
    const std::string face = state.mixed ? std::string(MIXED) : years_text(years);
    std::vector<std::pair<float, std::string>> list;
    for (int n : EXPIRED_ENTRIES) list.emplace_back(float(n), years_text(float(n)));
    // The rail works in positions, not years. Comparing positions afterwards means an untouched
    // rail writes nothing, even where converting there and back would shift the last digits.
    const float before = years_position(years);
    float value = before;
    Menu menu;
    const slider::SliderScale scale{0, 0.5, {0.0f, 100.0f}, slider::PLAIN, false};
    const Texts texts = texts_of("panel.film.expired", "help.expired");
    const widgets::Response rail =
        slider::slider_row(ctx, texts.label, texts.tip, value, years_position(stock_default), scale,
                           menu_cell(ctx, face, list, menu), state, std::nullopt);
    widgets::focus::claim(ctx, "expired_years", rail.id, rail.rect);
    if (menu.hovered) edit.preview = mixed::write_to(applies, field, *menu.hovered);
    if (state.reset) edit.writes.push_back(edit.reset(applies, field));
    else if (menu.chosen) edit.writes.push_back(mixed::write_to(applies, field, *menu.chosen));
    else if (value != before) edit.writes.push_back(mixed::write_to(applies, field, position_years(value)));
}

std::uint64_t iso_row(::window::Context& ctx, Edit& edit, const FilmParams& reference, int steps) {
    const auto field = &FilmParams::iso;
    // The presses start from the first photo's ISO, and the photos all receive the resulting
    // speeds. Queuing leaves `edit.params` alone, so the face below still shows the ISO from
    // before them.
    for (float v : iso_steps(edit.params.front().iso, steps)) edit.writes.push_back(mixed::write_to(always, field, v));
    slider::MixState state = edit.mix_control(always, field);
    const std::string face = state.mixed ? std::string(MIXED) : std::to_string(iso_of(edit.params.front().iso));
    std::vector<std::pair<float, std::string>> list;
    for (int speed : ISO_SPEEDS) list.emplace_back(float(speed), "ISO " + std::to_string(speed));
    const float before = edit.shown_control(always, field, reference.iso);
    float value = before;
    Menu menu;
    const Texts texts = texts_of("panel.grain.iso", "help.iso");
    slider::SliderRow row;
    row.label = texts.label;
    row.tip = texts.tip;
    row.state = &state;
    if (widgets::keycap::VISIBLE.load(std::memory_order_relaxed)) row.key_cap.emplace(1, 'I');
    row.default_value = reference.iso;
    row.kind = slider::PLAIN;
    // The rail's ends are ISO 50 and ISO 3200 on the scale of `iso_value`.
    const widgets::Response rail = slider::slider_in(ctx, {-20.0f, 100.0f}, row, value, menu_cell(ctx, face, list, menu));
    edit.write_control(always, field, state, before, value);
    // Entries carry speeds, so they are converted to the stored scale first. A chosen one is
    // queued after whatever `write_control` added.
    if (menu.chosen) edit.writes.push_back(mixed::write_to(always, field, iso_value(*menu.chosen)));
    else if (menu.hovered) edit.preview = mixed::write_to(always, field, iso_value(*menu.hovered));
    if (ctx.memory().has_focus(rail.id)) ctx.memory().lock_arrows(rail.id);
    widgets::focus::claim(ctx, "iso", rail.id, rail.rect);
    return rail.id;
}

}  // namespace app::panel
