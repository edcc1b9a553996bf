/*
 * Edits the default develop settings through a pane of rows and a foot of buttons. The pane copies
 * the stored values into a Rows, lets the sections draw from that copy and queue writes, and plays
 * the queue back on the stored values after the last section. The starting film and the same-ISO
 * switch bypass the queue. The foot replaces the whole set at once and keeps the earlier one in a
 * notice, which takes the buttons' place while it is up.
 */
#include "app/windows/settings/defaults.hpp"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/panel/develop/rows.hpp"
#include "app/panel/develop/setting_rows.hpp"
#include "app/panel/develop/value_menus.hpp"
#include "app/styles_ui/texts.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/section.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/text.hpp"
#include "app/theme/theme.hpp"
#include "app/windows/settings/settings_ui.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::settings_::defaults {

namespace {

using film::params::Control;
using film::stock::Stock;

constexpr float FOOT_TEXT = 12.0f;

// Spanish is the one language whose read-outs ask for a decimal comma, as in 1,5.
bool decimal_comma() { return i18n::language() == i18n::Lang::Spanish; }

std::string text_of(std::string_view key) { return std::string(i18n::text(key)); }

// The sliders the defaults carry, by key.
mixed::Field<Control> slider_field(std::string_view key) {
    // With member pointers one function serves all these sliders: the same pointer reads the
    // factory value and names the field to edit. A key missing here makes slider() draw nothing.
    constexpr std::pair<std::string_view, mixed::Field<Control>> FIELDS[] = {
        {"film_color", &FilmParams::film_color}, {"curve", &FilmParams::curve},
        {"amount", &FilmParams::amount},         {"softness", &FilmParams::softness},
        {"grain_color", &FilmParams::grain_color}, {"fusion", &FilmParams::fusion},
        {"highlights", &FilmParams::highlights}, {"mids", &FilmParams::mids},
        {"shadows", &FilmParams::shadows},
    };
    for (const auto& [k, field] : FIELDS)
        if (k == key) return field;
    return nullptr;
}

std::string amount_text(float amount) {
    return widgets::slider::read_out(widgets::slider::MULTIPLIER, 0, decimal_comma(), amount);
}

// A pane section: its body between 6 points of space, never reset from
// its header.
void section_of(window::Context& ctx, std::string_view key, std::string_view title_key, const std::string& summary,
                const std::function<void()>& body) {
    section::section_inner(ctx, key, i18n::text(title_key), summary, std::nullopt, false, [&] {
        ImGui::Dummy({0.0f, 6.0f});
        body();
        ImGui::Dummy({0.0f, 6.0f});
    });
}

// A full-width button of the foot; true when clicked.
bool foot_button(std::string_view label, float width, bool enabled, std::string_view tip, std::string_view off_tip) {
    ImGui::BeginDisabled(!enabled);
    const std::string text(label);
    const bool clicked = ImGui::Button(text.c_str(), {width, widgets::interact_height()});
    ImGui::EndDisabled();
    // The button is still the last item here. ImGui reports a disabled item as not hovered unless
    // this flag is given, and off_tip is for just that state.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    // The length is passed along because a string_view need not end in a zero; a percent sign in
    // the tip prints as it is.
    if (hovered && enabled && !tip.empty()) ImGui::SetTooltip("%.*s", int(tip.size()), tip.data());
    if (hovered && !enabled && !off_tip.empty()) ImGui::SetTooltip("%.*s", int(off_tip.size()), off_tip.data());
    // True implies `enabled`; foot() relies on this when it dereferences the photo.
    return clicked && enabled;
}

}  // namespace

// Works on a copy, so nothing reaches `values` before apply(). The record gets one element, which
// iso_rows reads with front().
Rows Rows::over(const FilmParams& values) {
    FilmParams shown = values;
    shown.stock = Stock::None;  // the values are everyone's: their stock is never edited here
    Rows rows{mixed::Edit::over({shown}, shown), FilmParams::defaults_for(Stock::None)};
    rows.edit.use_defaults(factory_defaults());
    return rows;
}

// A later write to a field replaces an earlier one, which is why sections queue a pick first and a
// reset after it.
void Rows::apply(FilmParams& values) const {
    for (const mixed::Write& write : edit.writes) write(values);
}

std::string_view label_key(std::string_view setting) {
    if (const panel::rows::Row* row = panel::rows::find(setting)) return row->label;
    return setting;
}

std::string film_summary(const preferences::Defaults& defaults) {
    if (defaults.initial_film == Stock::None) return text_of("stock.none");
    return film::stock::name(defaults.initial_film);
}

std::string negative_summary(const FilmParams& values) { return panel::option_text(values.format); }

// The ISO is named only while the switch is on, matching the value row, which is enabled only
// then.
std::string grain_summary(const preferences::Defaults& defaults) {
    const std::string amount = amount_text(defaults.values.amount);
    if (!defaults.same_iso)
        return i18n::fill(i18n::text("settings.defaults.grain_summary"), {{"amount", amount}});
    return i18n::fill(i18n::text("panel.grain.summary"),
                      {{"iso", fmt::format("{}", panel::iso_of(defaults.values.iso))}, {"amount", amount}});
}

// Cinema returns early, as it has no grade row. A grade other than 1 or 3 reads as normal: print
// with 3 gives the print text, a middle dot and the hard text.
std::string print_summary(const FilmParams& values) {
    using film::params::Output;
    if (values.output == Output::Cinema) return text_of("enums.Output.cinema");
    const std::string output = text_of(values.output == Output::Print ? "enums.Output.print" : "enums.Output.scan");
    const std::string_view grade = values.grade == 1   ? "panel.print.grade_soft"
                                   : values.grade == 3 ? "panel.print.grade_hard"
                                                       : "panel.print.grade_normal";
    return fmt::format("{} \u00B7 {}", output, i18n::text(grade));
}

float iso_value_of(int iso) { return panel::iso_value(double(iso)); }

std::string iso_face(float value) { return fmt::format("{}", panel::iso_of(value)); }

void slider(window::Context& ctx, Rows& rows, const settings::Spec& spec, std::string_view help_key) {
    const mixed::Field<Control> field = slider_field(spec.key);
    // Leaves before PushID, so the id stack stays balanced.
    if (field == nullptr) return;
    ImGui::PushID(spec.key.data(), spec.key.data() + spec.key.size());
    panel::control_slider(ctx, rows.edit, panel::texts_of(label_key(spec.key), help_key), settings::applies::always,
                          panel::display_kind(spec), field, rows.factory.*field);
    ImGui::PopID();
}

// The start values are copies, not references, because film_section and grain_section write to
// preferences while the pane is still drawing.
void pane(window::Context& ctx, preferences::Preferences& preferences) {
    Rows rows = Rows::over(preferences.defaults.values);
    const Stock initial = preferences.defaults.initial_film;
    const FilmParams at_start = preferences.defaults.values;
    // The summaries read the defaults as they stood at the start of the frame.
    const preferences::Defaults before = preferences.defaults;

    section_of(ctx, "settings_film", "panel.section.film", film_summary(before),
               [&] { film_section(ctx, rows, preferences, initial); });
    section_of(ctx, "settings_negative", "panel.section.negative", negative_summary(at_start),
               [&] { negative_section(ctx, rows, at_start.format); });
    section_of(ctx, "settings_grain", "panel.section.grain", grain_summary(before),
               [&] { grain_section(ctx, rows, preferences); });
    section_of(ctx, "settings_print", "panel.section.print", print_summary(at_start),
               [&] { print_section(ctx, rows, at_start.output); });

    // Touches just the queued fields; with an empty queue the stored values stay as they are.
    rows.apply(preferences.defaults.values);
    // After the writes, so that none of them can leave a film in the shared values.
    preferences.defaults.values.stock = Stock::None;
}

void foot(window::Context& ctx, State& app) {
    SettingsUi& ui = app.settings;
    preferences::Defaults& live = app.preferences.defaults;
    const float width = widgets::available_width();
    // While a notice is up, the copy and factory buttons are not drawn, so no second action here
    // can overwrite the `before` that Undo needs.
    if (ui.notice) {
        const widgets::text::Style small = widgets::text::style(ctx.fonts(), window::PROPORTIONAL, FOOT_TEXT);
        const window::Vec2 size = widgets::text::measure(small, ui.notice->message);
        const window::Rect label = widgets::allocate({size.x, widgets::interact_height()});
        widgets::text::paint(*ImGui::GetWindowDrawList(), small, {label.min.x, label.center().y - size.y / 2.0f},
                             theme::PALETTE.text, ui.notice->message);
        ImGui::SameLine(0.0f, 12.0f);
        const std::string undo = text_of("settings.defaults.undo");
        if (ImGui::Button(undo.c_str(), {0.0f, widgets::interact_height()})) {
            // Puts back the entire set, starting film and switch included. The copy must come
            // before reset(), which destroys `before`.
            live = ui.notice->before;
            ui.notice.reset();
        }
        return;
    }
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Two buttons and the gap fill the row: 408 points with a spacing of 8 give 200 each.
    const float half = (width - spacing) / 2.0f;

    const session::Photo* primary = app.session.primary();
    const bool photo = primary != nullptr && primary->visible();
    const std::string copy_tip =
        photo ? i18n::fill(i18n::text("settings.defaults.copy_tip"), {{"name", primary->name()}}) : std::string();
    if (foot_button(i18n::text("settings.defaults.copy"), half, photo, copy_tip,
                    i18n::text("settings.defaults.copy_no_photo"))) {
        // Taken before copy_from changes `live`, or Undo would restore the new values. The notice
        // shows from the next frame on.
        const preferences::Defaults before = live;
        live.copy_from(primary->params);
        ui.notice = DefaultsNotice{i18n::fill(i18n::text("settings.defaults.copied"), {{"name", primary->name()}}),
                                   before, live};
    }
    ImGui::SameLine(0.0f, spacing);
    // Enabled only when the defaults differ from the factory set, so a click has something to
    // undo.
    if (foot_button(i18n::text("settings.defaults.factory"), half, differs_from_factory(live), {}, {})) {
        const preferences::Defaults before = live;
        live = factory_defaults();
        ui.notice = DefaultsNotice{text_of("settings.defaults.factory_done"), before, live};
    }
}

}  // namespace app::settings_::defaults
