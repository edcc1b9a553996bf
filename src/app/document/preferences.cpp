/*
 * Converts the user's preferences to and from TOML text, works out the settings a film starts
 * with, and keeps one file on disk in step. Opening a file fills a Preferences and remembers its
 * rendered text; saving renders again and writes only when the two texts differ, so rendering must
 * give the same text for the same values. The saved defaults travel as the text of a style held in
 * a single TOML string. Starting settings are built in layers: the stock's own values, then the
 * carried ones, then ISO and grain colour under their own conditions.
 */
#include "app/document/preferences.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "diag/diag.hpp"
#include "file/file.hpp"
#include "folders/folders.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"
#include "style/style.hpp"
#include "style/value.hpp"

namespace app::preferences {

namespace {

// The order must follow the enum values, because the index is cast to the enum and back: "films"
// sits at index 1, which is Pane::Films. CHANNELS follows UpdateChannel in the same way.
constexpr std::array<std::string_view, 3> PANES = {"general", "films", "defaults"};
constexpr std::array<std::string_view, 3> CHANNELS = {"stable", "beta", "alpha"};

// The match is exact, case included. An unknown word gives none, which lets from_text keep the
// default already in place.
template <class E, std::size_t N>
std::optional<E> word_of(const std::array<std::string_view, N>& words, std::string_view text) {
    for (std::size_t i = 0; i < N; ++i)
        if (words[i] == text) return static_cast<E>(i);
    return std::nullopt;
}

// A value beyond the table, such as one cast from a bad number, is written as the first word
// instead of reading past the array.
template <class E, std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& words, E value) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? words[i] : words[0];
}

// for_stock and copy_from both choose rows with this test, so the settings taken from a photo are
// the same ones later given to new photos.
bool carried(const settings::Spec& row) { return row.default_role == settings::DefaultRole::Saved; }

// The style is applied over the plain defaults, so a setting it lacks keeps its default, and a
// text that does not parse gives the defaults alone. The stock is reset last because the style may
// have changed it.
FilmParams values_of(std::string_view style_text) {
    FilmParams values = FilmParams::defaults_for(Stock::None);
    if (auto parsed = style::Style::parse(style_text)) values = parsed->style.apply(values);
    values.stock = Stock::None;
    return values;
}

}  // namespace

bool takes_grain_color(Stock stock) { return !film::stock::is_monochrome(stock); }

FilmParams Defaults::for_stock(Stock stock) const {
    FilmParams r = FilmParams::defaults_for(stock);
    // The carried rows must come after the stock's own defaults, which they overwrite. ISO and
    // grain colour follow separately since each has a condition of its own.
    for (const settings::Spec& row : settings::table::rows)
        if (carried(row)) row.copy_value(values, r);
    if (takes_grain_color(stock)) r.grain_color = values.grain_color;
    if (same_iso) r.iso = values.iso;
    return r;
}

// The ISO and grain colour of `params` are dropped even when they were changed by hand;
// apply_style is the one that keeps such changes.
FilmParams Defaults::with_film(const FilmParams& params, Stock stock) const {
    FilmParams r = params.with_stock(stock);
    const FilmParams start = for_stock(stock);
    r.iso = start.iso;
    r.grain_color = start.grain_color;
    return r;
}

// A value equal to the old film's start counts as untouched. If the old film starts at ISO 200 and
// the new one at 400, a photo at 200 moves to 400 while one at 800 stays at 800. Both starts come
// from for_stock, so the user's saved defaults count in the comparison.
FilmParams Defaults::apply_style(const style::Style& style, const FilmParams& params) const {
    FilmParams r = style.apply(params);
    if (r.stock == params.stock || style.groups.count(style::Group::Grain)) return r;
    const FilmParams old_start = for_stock(params.stock);
    const FilmParams new_start = for_stock(r.stock);
    r.iso = params.iso == old_start.iso ? new_start.iso : params.iso;
    r.grain_color = params.grain_color == old_start.grain_color ? new_start.grain_color : params.grain_color;
    return r;
}

// Work begins from the present `values`, so whatever is not taken over stays: the ISO while
// same_iso is off, and the grain colour when the photo's film is monochrome.
void Defaults::copy_from(const FilmParams& params) {
    FilmParams r = values;
    for (const settings::Spec& row : settings::table::rows)
        if (carried(row)) row.copy_value(params, r);
    if (same_iso) r.iso = params.iso;
    if (takes_grain_color(params.stock)) r.grain_color = params.grain_color;
    // A grade of 0 becomes 1 and a grade of 7 becomes 3.
    r.grade = std::clamp<std::uint8_t>(r.grade, 1, 3);
    r.stock = Stock::None;
    values = r;
}

// Makes the same two checks as from_text, in the same order, so a text refused here is one for
// which from_text returns plain defaults. Keep the two in step, or open_at could replace a text
// without keeping a copy.
std::optional<std::string> Preferences::unreadable(std::string_view text) {
    if (style::deep_keys_line(text)) return std::string("keys nested too deeply");
    try {
        (void)toml::parse(text);
    } catch (const toml::parse_error& e) {
        return std::string(e.description());
    }
    return std::nullopt;
}

Preferences Preferences::from_text(std::string_view text) {
    Preferences p;
    toml::table t;
    if (style::deep_keys_line(text)) return p;
    try {
        t = toml::parse(text);
    } catch (const toml::parse_error&) {
        return p;
    }
    // get_as matches the exact TOML type: 50.0 is read, but 50 is an integer and leaves the
    // default. Finite numbers are clamped, so 250.0 gives 100. The finite test comes first because
    // clamping does not remove a NaN.
    if (const auto* v = t.get_as<double>("viewer_lightness"); v && std::isfinite(v->get()))
        p.viewer_lightness = std::clamp(static_cast<float>(v->get()), 0.0f, 100.0f);
    if (const auto* v = t.get_as<std::string>("accent"))
        p.accent = theme::accent_from_key(v->get()).value_or(p.accent);
    if (const auto* v = t.get_as<std::string>("pane")) p.pane = word_of<Pane>(PANES, v->get()).value_or(p.pane);
    if (const auto* v = t.get_as<std::string>("update_channel"))
        p.update_channel = word_of<UpdateChannel>(CHANNELS, v->get()).value_or(p.update_channel);
    if (const auto* v = t.get_as<bool>("show_keys")) p.show_keys = v->get();
    if (const auto* v = t.get_as<bool>("show_shot")) p.show_shot = v->get();
    if (const auto* v = t.get_as<bool>("same_iso")) p.defaults.same_iso = v->get();
    if (const auto* list = t.get_as<toml::array>("hidden_films")) {
        for (const toml::node& element : *list) {
            const auto* slug = element.as_string();
            auto stock = slug ? film::stock::from_slug(slug->get()) : std::nullopt;
            if (!stock) continue;
            // Erasing before appending keeps the list free of repeats, and a repeated film takes
            // its last place: a, b, a is read as b, a.
            std::erase(p.hidden_films, *stock);
            if (*stock != Stock::None) p.hidden_films.push_back(*stock);
        }
    }
    if (const auto* v = t.get_as<std::string>("initial_film"))
        p.defaults.initial_film = film::stock::from_slug(v->get()).value_or(Stock::None);
    if (const auto* v = t.get_as<std::string>("default_values")) p.defaults.values = values_of(v->get());
    return p;
}

// The result is compared as a whole string in save, so changing the order or format of a line
// makes the next save rewrite existing files.
std::string Preferences::to_text() const {
    style::Array hidden;
    for (Stock s : hidden_films) hidden.emplace_back(std::string(film::stock::slug(s)));
    FilmParams values = defaults.values;
    // Cleared on a copy before the capture, so the stored style is not taken from a real film,
    // matching what values_of does on reading.
    values.stock = Stock::None;
    const auto captured = style::Style::capture(values, "defaults", style::all_groups);
    std::string out;
    out += style::line("viewer_lightness", style::Value(static_cast<double>(viewer_lightness)));
    out += style::line("accent", style::Value(std::string(theme::accent_key(accent))));
    out += style::line("pane", style::Value(std::string(name_of(PANES, pane))));
    out += style::line("update_channel", style::Value(std::string(name_of(CHANNELS, update_channel))));
    out += style::line("show_keys", style::Value(show_keys));
    out += style::line("show_shot", style::Value(show_shot));
    out += style::line("hidden_films", style::Value(std::move(hidden)));
    out += style::line("initial_film", style::Value(std::string(film::stock::slug(defaults.initial_film))));
    out += style::line("same_iso", style::Value(defaults.same_iso));
    out += style::line("default_values", style::Value(captured.to_text()));
    return out;
}

std::string Preferences::film_label(Stock stock) const {
    std::string name = film::stock::name(stock);
    if (std::find(hidden_films.begin(), hidden_films.end(), stock) == hidden_films.end()) return name;
    return i18n::fill(i18n::text("settings.films.hidden_named"), {{"name", name}});
}

std::vector<Stock> Preferences::listed_films(std::span<const Stock> keep) const {
    std::vector<Stock> out;
    for (Stock s : film::stock::MENU_ORDER) {
        const bool hidden = std::find(hidden_films.begin(), hidden_films.end(), s) != hidden_films.end();
        const bool kept = std::find(keep.begin(), keep.end(), s) != keep.end();
        if (!hidden || kept) out.push_back(s);
    }
    return out;
}

std::optional<std::filesystem::path> file() {
    // Tested before posing, so a forced path is used even then.
    if (const char* forced = std::getenv("KAVRIK_PREFERENCES")) return std::filesystem::path(forced);
    if (diag::posing()) return std::nullopt;
    auto folder = folders::library(folders::Kind::Config);
    if (!folder) return std::nullopt;
    return *folder / "preferences.toml";
}

PreferencesFile PreferencesFile::open(Preferences& into) { return open_at(file(), into); }

PreferencesFile PreferencesFile::open_at(const std::optional<std::filesystem::path>& path, Preferences& into) {
    PreferencesFile f;
    f.m_path = path;
    into = Preferences{};
    // What is on disk counts as the text of what was read: a save with
    // nothing changed (every 30 s, at quit) leaves the file as it is, hand
    // edits and unknown keys included.
    f.m_last_text = into.to_text();
    if (!path) return f;
    auto text = ::file::read(*path);
    if (!text) {
        if (text.error().kind == ::file::ErrorKind::NotFound) return f;
        // A file that is there but cannot be read is never written over.
        diag::log(fmt::format("preferences: cannot read {}: {}; they are not saved this run", path->string(),
                              text.error().message));
        f.m_frozen = true;
        return f;
    }
    // The copy is made while the original text is still at hand. from_text then gives defaults,
    // and the first changed save replaces the unreadable file unless keep_bad has frozen it.
    if (std::optional<std::string> reason = Preferences::unreadable(*text)) f.keep_bad(*text, *reason);
    into = Preferences::from_text(*text);
    f.m_last_text = into.to_text();
    return f;
}

// Needs m_path to be set, which open_at has checked before calling. The suffix is added to the
// whole name, giving preferences.toml.bad.
void PreferencesFile::keep_bad(std::string_view text, std::string_view reason) {
    const std::filesystem::path copy(m_path->native() + ".bad");
    if (auto kept = ::file::write(copy, text); !kept) {
        diag::log(fmt::format("preferences unreadable ({}); cannot keep a copy: {}; they are not saved this run",
                              reason, kept.error().message));
        m_frozen = true;
        return;
    }
    diag::log(fmt::format("preferences unreadable ({}); kept as {}", reason, copy.string()));
}

bool PreferencesFile::save(const Preferences& preferences) {
    // Neither case is recorded in m_failure, so failure() can be none although nothing is being
    // saved.
    if (!m_path || m_frozen) return false;
    std::string text = preferences.to_text();
    if (text.empty()) return false;
    if (text == m_last_text) return true;
    if (m_path->has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(m_path->parent_path(), error);
        // Only logged: the write below decides whether the save succeeded.
        if (error) diag::log(fmt::format("preferences: {}", error.message()));
    }
    if (auto written = ::file::write(*m_path, text); !written) {
        diag::log(fmt::format("preferences: {}", written.error().message));
        m_failure = written.error().message;
        return false;
    }
    // Updated only after a successful write. After a failure the old text stays here, so the next
    // save with the new values still sees a difference and tries again.
    m_last_text = std::move(text);
    m_failure.reset();
    return true;
}

}  // namespace app::preferences
