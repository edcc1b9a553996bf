/*
 * Builds the search entries for films, saved styles and panel rows, each with an id, its texts and
 * the actions that choosing it stands for. row_entries does most of the work: row_state decides
 * whether a row is listed and enabled, common_value joins what value_of reads from each selected
 * photo, and a choice setting adds one entry per option. Both row_state and common_value rely on
 * row_applies, so a row's state and its shown value agree on which photos count. Nothing here
 * changes a photo.
 */
#include "app/windows/search/index.hpp"

#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "app/styles_ui/texts.hpp"
#include "app/widgets/slider.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"

namespace app::omnibox::index {

namespace {

namespace a = actions;

constexpr std::string_view NEEDS_PHOTO = "omnibox.needs_photo";
constexpr std::string_view RANGLE = " \u203A ";  // ›
constexpr std::string_view MIXED = "\u2013";      // –

// The photos whose rows of the output tabs read as that tab's: the colour
// and black-and-white negatives (the slide films are always scanned).
bool negative(Stock stock) { return stock != Stock::None && !film::stock::is_slide(stock); }

std::string text_of(std::string_view key) { return std::string(i18n::text(key)); }

bool decimal_comma() { return i18n::language() == i18n::Lang::Spanish; }

// The enabled state and note of a row's entries.
struct RowState {
    bool give = true;                  // the row has entries at all
    bool control_enabled = true;
    bool options_enabled = true;
    std::optional<std::string> note;
};

// One selected photo that the row applies to is enough to enable everything without a note. Only
// when it applies to none does the row's own note decide between a listed row with disabled
// options and no entries at all.
RowState row_state(const panel::rows::Row& row, std::span<const FilmParams> selected) {
    RowState s;
    if (selected.empty()) {
        s.control_enabled = s.options_enabled = false;
        s.note = text_of(NEEDS_PHOTO);
        return s;
    }
    for (const FilmParams& p : selected)
        if (row_applies(row, p)) return s;
    if (!row.disabled_note) {
        s.give = false;
        return s;
    }
    // Choosing the control still takes the user to it, where the note shows.
    s.options_enabled = false;
    s.note = text_of(*row.disabled_note);
    return s;
}

// The value the selected photos share: the text itself, "–" when they
// differ, none when the setting applies to none of them.
std::optional<std::string> common_value(const panel::rows::Row& row, std::span<const FilmParams> selected) {
    // The shown texts are compared, not the settings, so values that round alike count as equal.
    // "400" and "400" give "400", a further "800" gives the dash at once, and photos the row does
    // not apply to are passed over.
    std::optional<std::string> out;
    for (const FilmParams& p : selected) {
        if (!row_applies(row, p)) continue;
        std::optional<std::string> v = value_of(row, p);
        if (!v) continue;
        if (!out) out = std::move(v);
        else if (*out != *v) return std::string(MIXED);
    }
    return out;
}

// Only keys that focus a setting can match: "iso" gives "I", while the keys that pick an output or
// toggle the export tab are never returned.
std::optional<std::string> key_of(std::string_view setting) {
    for (const PanelKey& k : panel_keys()) {
        const auto* focus = std::get_if<a::Focus>(&k.action);
        if (focus != nullptr && focus->key == setting) return std::string(k.key);
    }
    return std::nullopt;
}

std::string keywords_of(std::string_view setting) {
    return std::string(i18n::lookup(fmt::format("search.panel.{}", setting)).value_or(""));
}

}  // namespace

std::string_view title(Group group) {
    switch (group) {
        case Group::Recent: return i18n::text("omnibox.recent");
        case Group::Films: return i18n::text("omnibox.films");
        case Group::Styles: return i18n::text("omnibox.styles");
        case Group::Controls: return i18n::text("omnibox.controls");
        case Group::Options: return i18n::text("omnibox.options");
        case Group::Commands: return i18n::text("omnibox.commands");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::span<const PanelKey> panel_keys() {
    // Static storage keeps the returned span valid after the call.
    static const std::array<PanelKey, 7> keys = {{
        {"E", a::ToggleExportTab{}},
        {"F", a::Focus{"stock"}},
        {"I", a::Focus{"iso"}},
        {"T", a::Focus{"format"}},
        {"P", a::SelectOutput{Output::Print}},
        {"S", a::SelectOutput{Output::Scan}},
        {"C", a::SelectOutput{Output::Cinema}},
    }};
    return keys;
}

std::vector<Entry> film_entries(std::span<const std::pair<Stock, std::string>> listed, bool any_selected) {
    std::vector<Entry> out;
    for (const auto& [stock, label] : listed) {
        Entry e;
        e.id = fmt::format("film:{}", film::stock::slug(stock));
        e.name = label;
        e.actions = {a::SelectStock{stock}};
        // The word "film" finds every film.
        e.detail = text_of("panel.section.film");
        if (std::optional<std::string_view> tag = film::stock::tag(stock)) e.value = text_of(*tag);
        e.enabled = any_selected;
        if (!any_selected) e.note = text_of(NEEDS_PHOTO);
        e.group = Group::Films;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<Entry> style_entries(std::span<const StyleRef> styles, bool any_selected) {
    std::vector<Entry> out;
    for (std::size_t i = 0; i < styles.size(); ++i) {
        Entry e;
        // The id comes from the style's path, so two styles of the same name stay distinct.
        e.id = fmt::format("style:{}", styles[i].id.path.string());
        e.name = styles[i].name;
        e.actions = {a::ApplyStyle{styles[i].id}};
        // Only the first nine styles have a digit: index 8 gets "9", index 9 gets no key.
        if (i < 9) e.key = std::to_string(i + 1);
        e.enabled = any_selected;
        if (!any_selected) e.note = text_of(NEEDS_PHOTO);
        e.group = Group::Styles;
        out.push_back(std::move(e));
    }
    return out;
}

// A slide film reads as Scan whatever output its parameters hold.
Output output_of(const FilmParams& params) {
    return film::stock::is_slide(params.stock) ? Output::Scan : params.output;
}

// A row without a setting, or with one that has no condition, applies to every photo. For a
// negative, a row of an output tab is tested on a copy with that tab's output: a photo set to
// Print is asked about a Scan row as if it were set to Scan, so the row can be found while another
// tab is open. Slides and photos without a stock are tested as they are.
bool row_applies(const panel::rows::Row& row, const FilmParams& params) {
    const settings::Spec* spec = settings::find(row.key);
    if (spec == nullptr || spec->applies == nullptr) return true;
    if (row.print_tab == panel::rows::NO_TAB || !negative(params.stock)) return spec->applies(params);
    FilmParams on_tab = params;
    on_tab.output = Output(row.print_tab);
    return spec->applies(on_tab);
}

std::vector<Entry> row_entries(const panel::rows::Row& row, std::span<const FilmParams> selected,
                               std::optional<Output> output) {
    const RowState state = row_state(row, selected);
    if (!state.give) return {};
    std::vector<a::Action> lead;
    // A Scan row while the output is Print gets SelectOutput ahead of its Focus, as the control
    // belongs to another tab. With the right tab open, or no output known, the Focus stands alone.
    if (row.print_tab != panel::rows::NO_TAB && output && *output != Output(row.print_tab))
        lead.push_back(a::SelectOutput{Output(row.print_tab)});

    std::vector<Entry> out;
    Entry control;
    control.id = fmt::format("row:{}", row.key);
    control.name = text_of(row.label);
    control.context = place(row);
    control.actions = lead;
    control.actions.push_back(a::Focus{row.key});
    control.value = common_value(row, selected);
    control.key = key_of(row.key);
    control.keywords = keywords_of(row.key);
    control.note = state.note;
    control.enabled = state.control_enabled;
    control.group = Group::Controls;
    // Copied, not moved, because the options below still read the control's name and context.
    out.push_back(control);

    const settings::Spec* spec = settings::find(row.key);
    const auto* choice = spec ? std::get_if<settings::Enum>(&spec->kind) : nullptr;
    // Only a row marked as a choice whose setting is an enumeration goes on to list options; any
    // other ends with its control.
    if (!row.is_choice || choice == nullptr) return out;
    const std::span<const std::string_view> words = choice->word_list();
    const std::vector<std::string> labels = choice->labels();
    // Words and labels are paired by position, so the shorter list sets the end.
    for (std::size_t i = 0; i < words.size() && i < labels.size(); ++i) {
        Entry e;
        // The id uses the setting's word, not the translated label, so it does not change with the
        // language.
        e.id = fmt::format("option:{}={}", row.key, words[i]);
        e.name = text_of(labels[i]);
        e.context = control.context;
        e.actions = {a::SetChoice{row.key, words[i]}, a::Focus{row.key}};
        e.detail = control.name;
        e.note = state.note;
        e.enabled = state.options_enabled;
        e.group = Group::Options;
        out.push_back(std::move(e));
    }
    return out;
}

std::string place(const panel::rows::Row& row) {
    std::string out;
    if (row.section == "negative") out = text_of("panel.section.negative");
    else if (row.section == "print") out = text_of("panel.section.print");
    else if (row.section == "film") out = text_of("panel.section.film");
    else out = text_of("panel.section.grain");
    std::optional<std::string> second;
    // A heading wins over the output tab, and a row with neither shows its section alone.
    if (row.heading) {
        second = text_of(*row.heading);
    } else if (row.print_tab != panel::rows::NO_TAB) {
        // Indexed by print_tab, the same number that is cast to Output elsewhere, so the order
        // here must follow that enumeration. A number past the end adds no second part.
        constexpr std::string_view TABS[] = {"enums.Output.print", "enums.Output.scan", "enums.Output.cinema"};
        if (row.print_tab < std::size(TABS)) second = text_of(TABS[row.print_tab]);
    }
    if (second) out.append(RANGLE).append(*second);
    return out;
}

std::optional<std::string> value_of(const panel::rows::Row& row, const FilmParams& params) {
    const settings::Spec* spec = settings::find(row.key);
    // A row without a setting shows the photo's film: its name, or the text for no stock.
    if (spec == nullptr) {
        if (params.stock == Stock::None) return text_of("stock.none");
        return film::stock::name(params.stock);
    }
    if (const auto* slider = std::get_if<settings::Slider>(&spec->kind)) {
        const float v = slider->get(params);
        // Twenty steps double the value: 0 gives 100, 20 gives 200 and 40 gives 400.
        if (slider->iso_scale) return fmt::format("{}", styles::rounded(100.0 * std::exp2(double(v) / 20.0)));
        return widgets::slider::read_out(std::uint8_t(slider->read_out), 0, decimal_comma(), v);
    }
    if (const auto* number = std::get_if<settings::Number>(&spec->kind)) {
        const float v = number->get(params);
        if (row.key == "expired_years") {
            const long long n = styles::rounded(v);
            return i18n::fill(i18n::plural_key("panel.film.expired_years", n), {{"n", n}});
        }
        return styles::signed_ev(v);
    }
    if (const auto* whole = std::get_if<settings::Int>(&spec->kind)) {
        const std::int64_t v = whole->get(params);
        // The sign is always written: 1 reads "+1" and 0 reads "+0".
        if (row.key == "push") return fmt::format("{:+}", v);
        return fmt::format("{}", v);
    }
    if (const auto* choice = std::get_if<settings::Enum>(&spec->kind)) {
        const std::string_view word = choice->get(params);
        const std::span<const std::string_view> words = choice->word_list();
        const std::vector<std::string> labels = choice->labels();
        // The stored word is matched to its label. A word missing from the list gives no value,
        // which common_value skips.
        for (std::size_t i = 0; i < words.size() && i < labels.size(); ++i)
            if (words[i] == word) return text_of(labels[i]);
        return std::nullopt;
    }
    return std::nullopt;  // the grain seed
}

}  // namespace app::omnibox::index
