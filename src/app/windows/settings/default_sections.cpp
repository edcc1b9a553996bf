// The four section bodies of the Defaults pane and their rows: the starting
// film with the film's colour and curve; the format; the grain with the
// same-ISO switch; the print's way (on paper, scanned, cinema) with its
// rows, then the grade.
#include <imgui.h>

#include <fmt/format.h>

#include "app/panel/develop/format_picker.hpp"
#include "app/panel/develop/setting_rows.hpp"
#include "app/panel/develop/value_menus.hpp"
#include "app/panel/panel_frame.hpp"
#include "app/widgets/check.hpp"
#include "app/widgets/dropdown.hpp"
#include "app/widgets/enabled_group.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/section_header.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/value_menu.hpp"
#include "app/windows/settings/defaults.hpp"
#include "i18n/i18n.hpp"
#include "window/context.hpp"

namespace app::settings_::defaults {

namespace {

namespace fp = film::params;
namespace table = settings::table;
using film::stock::Stock;

// Makes an owned copy, for the rows and tab lists here that take or hold a std::string.
std::string text_of(std::string_view key) { return std::string(i18n::text(key)); }

// A segmented row bound to the edit record: changed while away from the
// factory value; its reset puts that back.
template <class T>
void segments(window::Context& ctx, Rows& rows, const settings::Spec& spec, std::string_view help_key,
              mixed::Field<T> field, const std::vector<std::pair<T, std::string>>& options) {
    const std::optional<T> current = rows.edit.common(settings::applies::always, field);
    // An empty `current` counts as changed and is tested first, so it is not dereferenced. With a
    // factory value of 2, a stored 3 is changed and a stored 2 is not.
    const bool changed = !current || !(*current == rows.factory.*field);
    bool reset = false;
    std::optional<T> picked;
    // The key is a string_view, so both ends are passed instead of relying on a terminator. The id
    // keeps rows with equal option labels apart.
    ImGui::PushID(spec.key.data(), spec.key.data() + spec.key.size());
    widgets::reset_row(ctx, text_of(label_key(spec.key)), changed ? widgets::Changed::Yes : widgets::Changed::No,
                       reset, i18n::text(help_key), [&] {
                           picked = widgets::segmented::mixed_segmented(ctx, current, options).picked;
                       });
    ImGui::PopID();
    // Picks and resets only queue writes; the stored defaults change in Rows::apply. The reset
    // goes in last, so it wins if both come in one frame.
    if (picked) rows.edit.writes.push_back(mixed::write_to(settings::applies::always, field, *picked));
    if (reset) rows.edit.writes.push_back(rows.edit.reset(settings::applies::always, field));
}

// For enums whose option texts panel::labelled can supply. The grade is a plain number, so it
// calls segments directly with its own pairs.
template <class T>
void choice_row(window::Context& ctx, Rows& rows, const settings::Spec& spec, std::string_view help_key,
                mixed::Field<T> field, const std::vector<T>& options) {
    segments(ctx, rows, spec, help_key, field, panel::labelled(options));
}

// Draws the rows of one output. `output` is the value from the start of the frame, so after a
// click on another tab the old rows stay until the next one. The switch has no default: a new
// enumerator without a case would draw nothing.
void print_rows(window::Context& ctx, Rows& rows, fp::Output output) {
    switch (output) {
        case fp::Output::Print:
            choice_row(ctx, rows, table::SURFACE, "help.surface", &fp::FilmParams::surface,
                       {fp::PaperSurface::Glossy, fp::PaperSurface::Matte});
            choice_row(ctx, rows, table::PAPER_TONE, "help.paper_tone", &fp::FilmParams::paper_tone,
                       {fp::PaperTone::Cool, fp::PaperTone::Neutral, fp::PaperTone::Warm});
            break;
        case fp::Output::Scan:
            scanner(ctx, rows);
            choice_row(ctx, rows, table::CHROMA_NR, "help.chroma_nr", &fp::FilmParams::chroma_nr,
                       {fp::ChromaNr::On, fp::ChromaNr::Off});
            break;
        case fp::Output::Cinema:
            choice_row(ctx, rows, table::PRINT_DEVELOPMENT, "help.print_development",
                       &fp::FilmParams::print_development,
                       {fp::PrintDevelopment::Min2, fp::PrintDevelopment::Min3_5, fp::PrintDevelopment::Min5,
                        fp::PrintDevelopment::Min7, fp::PrintDevelopment::Min9});
            break;
    }
}

}  // namespace

// Stores in two ways: the starting film goes straight into preferences, while the two sliders
// queue on rows.edit. `initial` is a copy, so the dropdown keeps showing the old film for the
// frame in which a new one is picked.
void film_section(window::Context& ctx, Rows& rows, preferences::Preferences& preferences, Stock initial) {
    bool reset = false;
    std::optional<Stock> picked;
    const std::vector<Stock> keep = {initial};
    const std::vector<Stock> options = preferences.listed_films(keep);
    const std::string label = text_of("settings.defaults.initial");
    widgets::reset_row(ctx, label, initial == Stock::None ? widgets::Changed::No : widgets::Changed::Yes, reset,
                       i18n::text("settings.defaults.initial_help"), [&] {
                           picked = dropdown::dropdown<Stock>(
                                        ctx, "settings_initial", initial, options,
                                        [&](const Stock& s) { return preferences.film_label(s); }, false,
                                        [](const Stock& s) {
                                            // The tag is optional; a film without one yields an
                                            // empty string.
                                            const auto tag = film::stock::tag(s);
                                            return tag ? text_of(*tag) : std::string();
                                        },
                                        std::nullopt)
                                        .picked;
                       });
    // The reset comes second, so Stock::None stays if both are set.
    if (picked) preferences.defaults.initial_film = *picked;
    if (reset) preferences.defaults.initial_film = Stock::None;
    slider(ctx, rows, table::FILM_COLOR, "help.film_color");
    slider(ctx, rows, table::CURVE, "help.curve");
}

// Turns the picker's one result into up to two queued writes, the reset after the choice so that
// it wins. The changed mark compares the format from the start of the frame with the factory one.
void negative_section(window::Context& ctx, Rows& rows, fp::FilmFormat format) {
    const panel::format::Result r =
        panel::format::format_picker(ctx, format, text_of(label_key("format")), i18n::text("help.format"),
                                     format != rows.factory.format, std::nullopt);
    if (r.picked.chosen)
        rows.edit.writes.push_back(mixed::write_to(settings::applies::always, &fp::FilmParams::format, *r.picked.chosen));
    if (r.reset) rows.edit.writes.push_back(rows.edit.reset(settings::applies::always, &fp::FilmParams::format));
}

// The calls run in screen order. Each slider's key must be in the table of slider_field, or its
// row is silently left out. iso_rows also needs preferences, because its switch lives outside the
// film values.
void grain_section(window::Context& ctx, Rows& rows, preferences::Preferences& preferences) {
    choice_row(ctx, rows, table::CHARACTER, "help.character", &fp::FilmParams::character,
               {fp::GrainCharacter::Fine, fp::GrainCharacter::Smooth, fp::GrainCharacter::Coarse});
    slider(ctx, rows, table::AMOUNT, "help.amount");
    iso_rows(ctx, preferences, rows);
    widgets::subheading(ctx, i18n::text("panel.grain.appearance"));
    slider(ctx, rows, table::SOFTNESS, "help.softness");
    slider(ctx, rows, table::GRAIN_COLOR, "help.grain_color");
    slider(ctx, rows, table::FUSION, "help.fusion");
    widgets::subheading(ctx, i18n::text("panel.grain.by_tone"));
    slider(ctx, rows, table::HIGHLIGHTS, "help.highlights");
    slider(ctx, rows, table::MIDS, "help.mids");
    slider(ctx, rows, table::SHADOWS, "help.shadows");
}

// The switch is a field of Defaults and changes during the call; the ISO is a film value and goes
// through the write queue. Turning the switch off leaves the stored ISO alone, so it is there
// again when the switch comes back on.
void iso_rows(window::Context& ctx, preferences::Preferences& preferences, Rows& rows) {
    // Read before the check box can change it, so the changed mark and the value row agree within
    // a frame; a click reaches the value row one frame later.
    const bool same = preferences.defaults.same_iso;
    bool reset = false;
    widgets::reset_row(ctx, text_of("panel.grain.iso"), same ? widgets::Changed::Yes : widgets::Changed::No, reset,
                       i18n::text("settings.defaults.same_iso_help"), [&] {
                           controls::check(ctx, preferences.defaults.same_iso, i18n::text("settings.defaults.same_iso"));
                       });
    if (reset) preferences.defaults.same_iso = false;

    widgets::enabled_group(ctx, same, i18n::text("settings.defaults.iso_off"), [&] {
        // The record is built over exactly one set of values, so front() exists. `stored` stays as
        // the reference while the slider may move `value`.
        const float stored = rows.edit.params.front().iso;
        float value = stored;
        std::optional<int> picked;
        widgets::slider::MixState state{false, 0, false};
        const widgets::slider::SliderScale scale{0, 0.5, {-20.0f, 100.0f}, widgets::slider::PLAIN, false};
        widgets::slider::slider_row(ctx, text_of("settings.defaults.iso_value"),
                                    i18n::text("settings.defaults.iso_value_help"), value, 40.0f, scale,
                                    [&] {
                                        widgets::value_menu(ctx, iso_face(value), [&] {
                                            for (int iso : panel::ISO_SPEEDS) {
                                                const std::string entry = fmt::format("ISO {}", iso);
                                                if (widgets::keycap::menu_button(ctx, entry, std::nullopt, true).clicked)
                                                    picked = iso;
                                            }
                                        });
                                    },
                                    state, std::nullopt);
        // A menu pick beats a slider move: picking 400 gives iso_value_of(400), whatever the
        // slider holds.
        const float v = picked ? iso_value_of(*picked) : value;
        // An untouched row leaves v equal to stored and queues nothing. The second test is needed
        // because a NaN differs from every number and would pass the first; infinities are dropped
        // too.
        if (v != stored && std::isfinite(v))
            rows.edit.writes.push_back(mixed::write_to(settings::applies::always, &fp::FilmParams::iso, v));
    });
}

// Tabs fold around the rows of the current output; the grade row follows for print and scan.
void print_section(window::Context& ctx, Rows& rows, fp::Output output) {
    using Tab = std::tuple<fp::Output, std::string, std::optional<std::string>>;
    const std::vector<Tab> tabs = {
        {fp::Output::Print, text_of("enums.Output.print"), std::nullopt},
        {fp::Output::Scan, text_of("enums.Output.scan"), std::nullopt},
        {fp::Output::Cinema, text_of("enums.Output.cinema"), std::nullopt},
    };
    const std::optional<fp::Output> current = rows.edit.common(settings::applies::always, &fp::FilmParams::output);
    const panel_frame::Folded<fp::Output> folded =
        panel_frame::folder<fp::Output>(ctx, current, tabs, i18n::text("help.output"), [&] { print_rows(ctx, rows, output); });
    // Writes the output alone, so the settings of the other outputs keep their stored values.
    if (folded.clicked)
        rows.edit.writes.push_back(mixed::write_to(settings::applies::always, &fp::FilmParams::output, *folded.clicked));
    // Cinema has no grade row, in step with print_summary. The stored grade is not touched and
    // shows again with print or scan.
    if (output == fp::Output::Cinema) return;
    widgets::subheading(ctx, i18n::text("panel.print.contrast"));
    // These numbers are the stored values, not positions. print_summary reads 1 as soft and 3 as
    // hard, so the two places must agree.
    std::vector<std::pair<std::uint8_t, std::string>> grades = {
        {1, text_of("panel.print.grade_soft")}, {2, text_of("panel.print.grade_normal")}, {3, text_of("panel.print.grade_hard")}};
    segments<std::uint8_t>(ctx, rows, table::GRADE, "help.grade", &fp::FilmParams::grade, grades);
}

// Works like segments, but with a dropdown, and with Scanner::None as the unmarked value instead
// of a look at rows.factory.
void scanner(window::Context& ctx, Rows& rows) {
    const std::optional<fp::Scanner> current = rows.edit.common(settings::applies::always, &fp::FilmParams::scanner);
    const bool changed = !current || *current != fp::Scanner::None;
    bool reset = false;
    std::optional<fp::Scanner> picked;
    widgets::reset_row(ctx, text_of(label_key("scanner")), changed ? widgets::Changed::Yes : widgets::Changed::No,
                       reset, i18n::text("help.scanner"), [&] {
                           picked = dropdown::dropdown<fp::Scanner>(
                                        ctx, "settings_scanner", current,
                                        {fp::Scanner::None, fp::Scanner::Frontier, fp::Scanner::Noritsu},
                                        panel::option_text<fp::Scanner>, false, {}, std::nullopt)
                                        .picked;
                       });
    if (picked) rows.edit.writes.push_back(mixed::write_to(settings::applies::always, &fp::FilmParams::scanner, *picked));
    if (reset) rows.edit.writes.push_back(rows.edit.reset(settings::applies::always, &fp::FilmParams::scanner));
}

}  // namespace app::settings_::defaults
