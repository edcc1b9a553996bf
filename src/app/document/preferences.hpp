#pragma once
// The user's preferences (preferences.toml) and the per-stock defaults that
// every new photo and every reset start from.
//
// Reading is lenient key by key: a key that is missing, of another type, an
// unknown word or a number that is not finite keeps its default; unknown
// keys are ignored (and disappear at the next write). The file is written
// in a fixed key order:
//
//   viewer_lightness, accent, pane, update_channel, show_keys, show_shot,
//   hidden_films, initial_film, same_iso, default_values
//
// where default_values is the whole text of a style named "defaults" holding
// every setting of the four groups.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/theme/accent.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"

namespace style {
struct Style;
}

namespace app::preferences {

using film::params::FilmParams;
using film::stock::Stock;

// The Settings window's pane last shown.
enum class Pane : std::uint8_t {
    General = 0,   // "general"
    Films = 1,     // "films"
    Defaults = 2,  // "defaults"
};

// Which pre-release versions the updater offers.
enum class UpdateChannel : std::uint8_t {
    Stable = 0,  // "stable": releases only
    Beta = 1,    // "beta": also beta versions
    Alpha = 2,   // "alpha": also alpha and beta versions
};

// Whether a stock takes the saved grain colour: the colour stocks, ravev
// included (black-and-white stocks keep their own).
bool takes_grain_color(Stock stock);

// The user's starting settings, per stock.
struct Defaults {
    FilmParams values = FilmParams::defaults_for(Stock::None);  // stock byte always ravev
    bool same_iso = false;              // every film starts at the ISO of `values`
    Stock initial_film = Stock::None;   // the film a new photo starts with

    // The complete starting settings of a stock: its own defaults with the
    // carried settings of `values` copied in (iso only with same_iso,
    // grain_color only into colour stocks).
    FilmParams for_stock(Stock stock) const;
    // `params` moved to another stock, with that stock's starting iso and
    // grain colour; everything else kept.
    FilmParams with_film(const FilmParams& params, Stock stock) const;
    // The style applied to `params`; when it changes the film and has no
    // grain section, an iso or grain colour still at the old film's default
    // moves to the new film's.
    FilmParams apply_style(const style::Style& style, const FilmParams& params) const;
    // Takes a photo's carried settings as the new defaults (grade brought
    // into 1..3).
    void copy_from(const FilmParams& params);

    bool operator==(const Defaults&) const = default;
};

struct Preferences {
    float viewer_lightness = 5.0f;              // 0..100: grey behind the photo
    theme::Accent accent = theme::Accent::White;
    Pane pane = Pane::General;
    UpdateChannel update_channel = UpdateChannel::Stable;
    bool show_keys = true;                      // draw the key caps
    bool show_shot = true;                      // show the shot details in the viewer
    std::vector<Stock> hidden_films;            // never ravev, no repeats
    Defaults defaults;

    // Never fails: anything unreadable keeps its default.
    static Preferences from_text(std::string_view text);
    // Why a file's text cannot be read as preferences at all (not TOML);
    // none when it can, whatever its values.
    static std::optional<std::string> unreadable(std::string_view text);
    // The file's text; empty (after logging "preferences: {}") on failure.
    std::string to_text() const;

    // The stock's name in lists and menus, marked "(hidden)" when hidden.
    std::string film_label(Stock stock) const;
    // The fifteen stocks in film-menu order without the hidden ones, except
    // those in `keep`.
    std::vector<Stock> listed_films(std::span<const Stock> keep) const;

    bool operator==(const Preferences&) const = default;
};

// The preferences file: KAVRIK_PREFERENCES when set (any value, empty too);
// none when posing; else preferences.toml in the program's config folder;
// none without a home folder.
std::optional<std::filesystem::path> file();

// The preferences file as the Settings window keeps it: read once, written
// only when the text changed since it was last read or written.
class PreferencesFile {
public:
    // Reads file(): no file, no path or a read error give the defaults. A
    // file that cannot be read, or whose text is not TOML, is never lost:
    // its text is copied to the same path with ".bad" appended first, and
    // when that copy (or the read) fails the file is never written this run.
    static PreferencesFile open(Preferences& into);
    static PreferencesFile open_at(const std::optional<std::filesystem::path>& path, Preferences& into);

    // Writes `preferences` when its text is not empty and differs from the
    // last; failures are logged as "preferences: {}" and retried next time.
    // True when the file now holds this text.
    bool save(const Preferences& preferences);
    // Why the last write failed; none once a write succeeds.
    const std::optional<std::string>& failure() const { return m_failure; }

    const std::optional<std::filesystem::path>& path() const { return m_path; }

private:
    void keep_bad(std::string_view text, std::string_view reason);

    std::optional<std::filesystem::path> m_path;
    std::string m_last_text;
    bool m_frozen = false;  // the file on disk must not be written over
    std::optional<std::string> m_failure;
};

}  // namespace app::preferences
