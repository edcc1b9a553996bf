#pragma once
// The develop tab's rows bound to the frame's edit: each reads the value the
// selected photos share (counting only the photos the setting applies to),
// draws its widget, turns what the user did into a queued write, reset or
// hover preview on the edit, and enters the keyboard order under the
// setting's key. No row changes a photo or keeps anything between frames.
//
//   film_slider(ctx, edit, {label, tip}, settings::table::CURVE, &FilmParams::curve, look.reference.curve);
//   choice(ctx, edit, {label, tip}, settings::table::FILTER, &FilmParams::filter, FILTERS);
//
// The Settings window's Defaults pane draws its sliders with control_slider
// (no keyboard order) over an edit of the user's default values.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/panel/develop/edit.hpp"
#include "app/widgets/dropdown.hpp"
#include "app/widgets/focus.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/response.hpp"
#include "app/widgets/segmented.hpp"
#include "film/params.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"

namespace window {
class Context;
}

namespace app::panel {

using film::params::FilmParams;
using mixed::Edit;
using mixed::Field;

// A row's label and help, already in the interface language.
struct Texts {
    std::string label;
    std::string tip;
};
// The texts of catalog keys.
Texts texts_of(std::string_view label_key, std::string_view help_key);

// A shortcut's letter for a key cap beside a control, while key caps show.
std::optional<std::string> key_cap(std::string_view letter);

// The display kind of a settings row: its read-out when it is a slider,
// else plain.
std::uint8_t display_kind(const settings::Spec& spec);

// A slider row of a slider setting; `default_value` is its rail mark, its
// double-click value and what it shows while the photos disagree.
void film_slider(::window::Context& ctx, Edit& edit, const Texts& texts, const settings::Spec& spec,
                 Field<film::params::Control> field, float default_value);
// The same row from a predicate and a display kind, outside the keyboard
// order; returns the rail's response.
widgets::Response control_slider(::window::Context& ctx, Edit& edit, const Texts& texts, settings::Applies applies,
                                 std::uint8_t kind, Field<film::params::Control> field, float default_value);

// Opens a dropdown's list now (a focus request for it from the search box
// or a shortcut).
void open_dropdown(const widgets::Response& face);

// An option's text: the catalog text of "enums.<Type>.<word>".
template <class T>
std::string option_text(const T& value) {
    return std::string(i18n::text(film::params::label_key(value)));
}

// A dropdown row (no changed mark, no double-click reset); returns its face.
template <class T>
widgets::Response choice(::window::Context& ctx, Edit& edit, const Texts& texts, const settings::Spec& spec,
                         Field<T> field, const std::vector<T>& options) {
    const std::optional<T> current = edit.common(spec.applies, field);
    dropdown::Picked<T> picked;
    bool reset = false;
    widgets::reset_row(ctx, texts.label, widgets::Changed::Absent, reset, texts.tip, [&] {
        picked = dropdown::dropdown<T>(ctx, texts.label, current, options, option_text<T>, false, {}, std::nullopt);
        if (widgets::focus::claim(ctx, spec.key, picked.response.id, picked.response.rect)) open_dropdown(picked.response);
    });
    if (picked.picked) edit.writes.push_back(mixed::write_to(spec.applies, field, *picked.picked));
    if (picked.hovered && (!current || !(*current == *picked.hovered)))
        edit.preview = mixed::write_to(spec.applies, field, *picked.hovered);
    return picked.response;
}

// Options with their texts, for a segmented control.
template <class T>
std::vector<std::pair<T, std::string>> labelled(const std::vector<T>& options) {
    std::vector<std::pair<T, std::string>> out;
    for (const T& v : options) out.emplace_back(v, option_text(v));
    return out;
}

// A segmented picker on the edit: the common value lit, a click written, a
// hovered segment previewed; the track enters the keyboard order.
template <class T>
void bound_segments(::window::Context& ctx, Edit& edit, std::string_view key, settings::Applies applies,
                    Field<T> field, const std::vector<std::pair<T, std::string>>& options) {
    const std::optional<T> current = edit.common(applies, field);
    const widgets::segmented::Segmented<T> s = widgets::segmented::mixed_segmented(ctx, current, options);
    if (s.track != 0) widgets::focus::claim(ctx, key, s.track, s.rect);
    edit.pick(applies, field, mixed::Picked<T>{s.picked, s.hovered});
}

// A row of segments for a setting of two to five named values.
template <class T>
void segmented_choice(::window::Context& ctx, Edit& edit, const Texts& texts, const settings::Spec& spec,
                      Field<T> field, const std::vector<T>& options) {
    bool reset = false;
    widgets::reset_row(ctx, texts.label, widgets::Changed::Absent, reset, texts.tip,
                       [&] { bound_segments(ctx, edit, spec.key, spec.applies, field, labelled(options)); });
}

}  // namespace app::panel
