// The Film section's stock menu and rows, and the Grain section's rows.
#include <algorithm>

#include <imgui.h>

#include "app/panel/develop/sections.hpp"
#include "app/panel/develop/setting_rows.hpp"
#include "app/panel/develop/value_menus.hpp"
#include "app/widgets/dropdown.hpp"
#include "app/widgets/enabled_group.hpp"
#include "app/widgets/focus.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/section_header.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"
#include "window/context.hpp"

namespace app::panel {

namespace {

using film::params::Control;
using film::params::GrainCharacter;
using film::stock::Stock;
namespace table = settings::table;
namespace applies = settings::applies;


// True for an empty list too, but Edit keeps at least one record.
bool all_in(const Edit& edit, std::uint32_t mask) {
    return std::all_of(edit.params.begin(), edit.params.end(),
                       [mask](const FilmParams& p) { return in_mask(mask, p.stock); });
}

}  // namespace

// Picks the label and help keys of the film colour slider from the films of all records, including
// those the slider does not apply to. The black and white wording needs every record to be
// monochrome; a mixed selection gets the colour wording.
std::pair<std::string_view, std::string_view> film_color_texts(const Edit& edit) {
    if (all_in(edit, COLOUR_STOCKS)) return {"panel.film.film_color", "help.film_color"};
    if (all_in(edit, MONOCHROME_STOCKS)) return {"panel.film.film_color_bw", "help.film_color_bw"};
    return {"panel.film.film_color", "help.film_color"};
}

void applies_to(::window::Context& ctx, std::size_t some, std::size_t all) {
    // The note is for a partial match, such as 2 of 5 photos. With 0 the surrounding group is
    // disabled and gives its own reason, and with 5 of 5 there is nothing to explain.
    if (some == 0 || some >= all) return;
    widgets::subheading(ctx, i18n::fill(i18n::text("panel.applies_to"), {{"some", some}, {"all", all}}));
}

std::vector<Stock> menu_stocks(const std::vector<Stock>& hidden, const std::vector<Stock>& in_use) {
    std::vector<Stock> out;
    // Walking MENU_ORDER fixes the order of the result whatever the order of the two lists, and a
    // film used by several photos is still listed once. If A and B are hidden and B is in use, B
    // stays and A goes.
    for (Stock s : film::stock::MENU_ORDER) {
        const bool is_hidden = std::find(hidden.begin(), hidden.end(), s) != hidden.end();
        const bool used = std::find(in_use.begin(), in_use.end(), s) != in_use.end();
        if (!is_hidden || used) out.push_back(s);
    }
    return out;
}

StockMenu stock_menu(::window::Context& ctx, std::optional<Stock> common, const std::vector<Stock>& entries,
                     const std::function<std::string(const Stock&)>& label) {
    const std::optional<std::string> key = key_cap("F");
    const auto tag = [](const Stock& s) {
        const std::optional<std::string_view> k = film::stock::tag(s);
        return k ? std::string(i18n::text(*k)) : std::string();
    };
    const dropdown::Picked<Stock> picked = dropdown::dropdown<Stock>(ctx, "stock", common, entries, label, true, tag, key);
    // A pending focus request for the film setting ends here by opening the menu.
    if (widgets::focus::claim(ctx, "stock", picked.response.id, picked.response.rect)) open_dropdown(picked.response);
    StockMenu out;
    out.hovered = picked.hovered;
    // Picking the film all photos already share reports nothing, so no action is sent. While the
    // photos differ there is no common film, and any pick counts. This is stricter than
    // Edit::pick, which writes a chosen value even when it is the common one.
    if (picked.picked && (!common || *common != *picked.picked)) out.chosen = picked.picked;
    return out;
}

void film_rows(::window::Context& ctx, Edit& edit, const Look& look) {
    const std::size_t some = edit.count(applies::film);
    const std::size_t all = edit.params.size();
    // Disabled when no selected photo can take these settings. With a partial match the rows stay
    // live, and the queued writes skip the photos for which the setting does not apply.
    widgets::enabled_group(ctx, some > 0, i18n::text("panel.film.needs_film"), [&] {
        applies_to(ctx, some, all);
        const auto [label, help] = film_color_texts(edit);
        film_slider(ctx, edit, texts_of(label, help), table::FILM_COLOR, &FilmParams::film_color,
                    look.reference.film_color);
        film_slider(ctx, edit, texts_of("panel.film.curve", "help.curve"), table::CURVE, &FilmParams::curve,
                    look.reference.curve);
        film_slider(ctx, edit, texts_of("panel.film.halation", "help.halation"), table::HALATION,
                    &FilmParams::halation, look.reference.halation);
        expired_control(ctx, edit);
    });
}

// Draws the Grain rows and returns the id of the ISO rail. The caller keeps that id and uses it in
// the next frame to read the arrow keys, which come back here as `iso_steps`. Changes made by the
// rows are queued on `edit`.
std::uint64_t grain_controls(::window::Context& ctx, Edit& edit, const FilmParams& reference, int iso_steps) {
    ImGui::Dummy({0.0f, ROWS_SPACE});
    {
        const Texts t = texts_of("panel.grain.kind", "help.character");
        bool reset = false;
        widgets::reset_row(ctx, t.label, widgets::Changed::Absent, reset, t.tip, [&] {
            // Uses applies::always, so the grain character is shown from and written to every
            // selected photo, whatever its film.
            bound_segments(ctx, edit, "character", applies::always, &FilmParams::character,
                           labelled<GrainCharacter>({GrainCharacter::Fine, GrainCharacter::Smooth, GrainCharacter::Coarse}));
        });
    }
    film_slider(ctx, edit, texts_of("panel.grain.amount", "help.amount"), table::AMOUNT, &FilmParams::amount,
                reference.amount);
    const std::uint64_t iso_rail = iso_row(ctx, edit, reference, iso_steps);
    widgets::subheading(ctx, i18n::text("panel.grain.appearance"));
    film_slider(ctx, edit, texts_of("panel.grain.softness", "help.softness"), table::SOFTNESS, &FilmParams::softness,
                reference.softness);
    // Counted apart from the film rows' predicate: colour grain has its own condition, and the
    // other grain rows stay usable when it fails.
    const std::size_t some = edit.count(applies::colour);
    const std::size_t all = edit.params.size();
    widgets::enabled_group(ctx, some > 0, i18n::text("panel.grain.color_bw"), [&] {
        applies_to(ctx, some, all);
        film_slider(ctx, edit, texts_of("panel.grain.color", "help.grain_color"), table::GRAIN_COLOR,
                    &FilmParams::grain_color, reference.grain_color);
    });
    film_slider(ctx, edit, texts_of("panel.grain.fusion", "help.fusion"), table::FUSION, &FilmParams::fusion,
                reference.fusion);
    grain_by_tone(ctx, edit, reference);
    ImGui::Dummy({0.0f, ROWS_SPACE});
    return iso_rail;
}

void grain_by_tone(::window::Context& ctx, Edit& edit, const FilmParams& reference) {
    widgets::subheading(ctx, i18n::text("panel.grain.by_tone"));
    // Describes one slider as data, so the three rows share a single drawing path. The member
    // pointer serves both for binding the edit and for reading the reference value.
    struct Tone {
        const char* key;
        const char* label;
        const char* help;
        film::params::Control FilmParams::*field;
    };
    // The array order is the order on screen.
    const Tone tones[] = {{"highlights", "panel.grain.highlights", "help.highlights", &FilmParams::highlights},
                          {"mids", "panel.grain.mids", "help.mids", &FilmParams::mids},
                          {"shadows", "panel.grain.shadows", "help.shadows", &FilmParams::shadows}};
    for (const Tone& t : tones) {
        // Drawn through control_slider with a centred style and an explicit predicate, instead of
        // taking both from a settings table row as film_slider's callers do.
        const widgets::Response rail = control_slider(ctx, edit, texts_of(t.label, t.help), applies::always,
                                                      widgets::slider::CENTRED, t.field, reference.*(t.field));
        // The rail claims requests under the tone's key, so a focus request for "mids" lands on
        // the middle slider. Keys must differ for this to work.
        widgets::focus::claim(ctx, t.key, rail.id, rail.rect);
    }
}

}  // namespace app::panel
