/*
 * Runs slider rows against the frame's edit. `slider_steps` is the shared core: it reads the
 * photos' state and common value, lets the widget change a local copy, and hands the values before
 * and after to the edit. `film_slider` adds the keyboard claim on top, while `control_slider`
 * leaves it out. The remaining functions turn catalog keys, settings and widget ids into what the
 * rows need.
 */
#include "app/panel/develop/setting_rows.hpp"

#include <variant>

#include "app/widgets/keycap.hpp"
#include "app/widgets/popup.hpp"
#include "app/widgets/slider.hpp"
#include "window/context.hpp"

namespace app::panel {

namespace {

namespace slider = widgets::slider;

// Steps 2 to 6 of a slider row: the marks, the value shown, the row, the
// write. Returns the rail.
widgets::Response slider_steps(::window::Context& ctx, Edit& edit, const Texts& texts, settings::Applies applies,
                               std::uint8_t kind, Field<film::params::Control> field, float default_value,
                               std::string_view setting = {}) {
    // The row keeps a pointer to this state, so it must outlive the slider call; `write_control`
    // then receives the same object.
    slider::MixState state = edit.mix_control(applies, field);
    // Without a common value the default stands in. `value` starts as a copy, so an untouched
    // slider hands over two equal numbers.
    const float before = edit.common(applies, field).value_or(default_value);
    float value = before;
    slider::SliderRow row;
    row.label = texts.label;
    row.tip = texts.tip;
    row.state = &state;
    row.default_value = default_value;
    row.kind = kind;
    row.setting = setting;
    const widgets::Response rail = slider::slider(ctx, row, value, {});
    edit.write_control(applies, field, state, before, value);
    return rail;
}

}  // namespace

Texts texts_of(std::string_view label_key, std::string_view help_key) {
    return {std::string(i18n::text(label_key)), std::string(i18n::text(help_key))};
}

// The flag guards no other data, so a relaxed load is enough.
std::optional<std::string> key_cap(std::string_view letter) {
    if (!widgets::keycap::VISIBLE.load(std::memory_order_relaxed)) return std::nullopt;
    return std::optional<std::string>(std::in_place, letter);
}

// `get_if` gives null for any other kind of setting, which then falls through to PLAIN.
std::uint8_t display_kind(const settings::Spec& spec) {
    if (const auto* s = std::get_if<settings::Slider>(&spec.kind)) return std::uint8_t(s->read_out);
    return slider::PLAIN;
}

void film_slider(::window::Context& ctx, Edit& edit, const Texts& texts, const settings::Spec& spec,
                 Field<film::params::Control> field, float default_value) {
    const widgets::Response rail =
        slider_steps(ctx, edit, texts, spec.applies, display_kind(spec), field, default_value, spec.key);
    // Claimed after drawing, because the id and rectangle come from the drawn rail.
    widgets::focus::claim(ctx, spec.key, rail.id, rail.rect);
}

widgets::Response control_slider(::window::Context& ctx, Edit& edit, const Texts& texts, settings::Applies applies,
                                 std::uint8_t kind, Field<film::params::Control> field, float default_value) {
    return slider_steps(ctx, edit, texts, applies, kind, field, default_value);
}

// The list's id is derived from the face's, so the face has to be drawn first.
void open_dropdown(const widgets::Response& face) { widgets::popup::open(dropdown::list_id(face.id)); }

}  // namespace app::panel
