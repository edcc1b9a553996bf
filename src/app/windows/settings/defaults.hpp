#pragma once
// The Defaults pane: the settings every new photo and every reset start
// from, one set for all stocks, in the develop tab's four sections Film,
// Negative, Grain and Print, with the same-ISO switch and the starting
// film; and the foot under it (copy from the open photo, restore the
// factory defaults, and the notice with Undo after either).
//
// The rows are the develop tab's, bound to an edit record over one copy of
// the default values (never mixed); they queue writes, applied in order to
// the preferences at the end of the frame, so every row and summary of a
// frame shows the values as they stood at its start. The same-ISO switch
// and the starting film are written at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document/preferences.hpp"
#include "app/panel/develop/edit.hpp"
#include "app/shell/state.hpp"
#include "settings/settings.hpp"

namespace window {
class Context;
}

namespace app::settings_::defaults {

using film::params::FilmParams;

// The pane's working state for one frame.
struct Rows {
    mixed::Edit edit;     // over one copy of the default values, with the factory defaults
    FilmParams factory;   // the no-film stock's own settings: reset targets and changed marks

    static Rows over(const FilmParams& values);
    // Applies the queued writes, in order, to `values`.
    void apply(FilmParams& values) const;
};

// The row's label key in the develop tab (the key itself without a row).
std::string_view label_key(std::string_view setting);

// The folded summaries of the four sections.
std::string film_summary(const preferences::Defaults& defaults);
std::string negative_summary(const FilmParams& values);
std::string grain_summary(const preferences::Defaults& defaults);
std::string print_summary(const FilmParams& values);

// The ISO value row's menu: an ISO's value on the slider's scale, and the
// face of a value.
float iso_value_of(int iso);
std::string iso_face(float value);

// --- drawing (UI thread, inside the window's scroll area and foot) ---

void pane(window::Context& ctx, preferences::Preferences& preferences);
void foot(window::Context& ctx, State& app);

// One slider row bound to the edit record.
void slider(window::Context& ctx, Rows& rows, const settings::Spec& spec, std::string_view help_key);

// The section bodies.
void film_section(window::Context& ctx, Rows& rows, preferences::Preferences& preferences, film::stock::Stock initial);
void negative_section(window::Context& ctx, Rows& rows, film::params::FilmFormat format);
void grain_section(window::Context& ctx, Rows& rows, preferences::Preferences& preferences);
void print_section(window::Context& ctx, Rows& rows, film::params::Output output);
void iso_rows(window::Context& ctx, preferences::Preferences& preferences, Rows& rows);
void scanner(window::Context& ctx, Rows& rows);

}  // namespace app::settings_::defaults
