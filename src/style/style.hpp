#pragma once
// Styles: saved looks stored as small TOML files (extension kvstyle).
//
//   Style::parse(text) -> Style + warnings     (fields.hpp reads each group)
//   Style::capture(edit, name, groups) -> Style
//   style.apply(edit) -> edit                  style.to_text() -> file text
//
// The folder of saved styles is style/library.hpp.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "film/params.hpp"
#include "film/stock.hpp"
#include "style/group.hpp"
#include "style/value.hpp"
#include "util/result.hpp"

namespace style {

using film::params::FilmParams;
using film::stock::Stock;

// A finding that does not stop reading. Texts come from the catalog
// (section style_file) in the current language.
struct Warning {
    enum class Kind : std::uint8_t {
        NewerVersion,  // version: a format newer than 1
        Unknown,       // key: a setting this version does not know
        OutOfRange,    // key, value, used: clamped
        Invalid,       // key, value, expected: not usable, fallback taken
    };
    Kind kind = Kind::Unknown;
    std::int64_t version = 0;
    std::string key;       // shown path, e.g. "grain.amount"
    std::string value;     // shown TOML rendering of the value
    std::string used;      // the clamped value
    std::string expected;  // the expected text, already in the current language

    std::string text() const;
    bool operator==(const Warning&) const = default;
};

// Why a text is not a style, or a styles-folder operation failed.
struct Error {
    enum class Kind : std::uint8_t {
        Syntax,       // text: "line 3: ..." or the reader's message
        MissingName,  // no name, or an empty one
        Io,           // path, error: a file could not be read, written or moved
        NotFound,     // the style is gone
    };
    Kind kind = Kind::Syntax;
    std::string text;            // Syntax
    std::filesystem::path path;  // Io
    std::string error;           // Io: the system's own text

    std::string message() const;
    bool operator==(const Error&) const = default;

    static Error syntax(std::string text);
    static Error missing_name();
    static Error io(std::filesystem::path path, std::string error);
    static Error not_found();
};

using GroupTables = std::map<Group, Table>;

struct Parsed;

struct Style {
    std::string name;       // trimmed; never empty when read from a file
    std::string notes;      // exactly as written
    Table others;           // unknown top-level entries, kept to be written back
    GroupTables groups;     // the stored settings, one table per stored group
    GroupTables unrecognised;  // per section, unknown entries, kept to be written back
    GroupTables extras;     // per section, unknown members of table-form settings

    // Reads a style file's text. Fails only on unreadable TOML (Syntax) or a
    // missing or empty name (MissingName).
    static util::Result<Parsed, Error> parse(std::string_view text);

    // The file text: version, name, notes, app, other lines, then the sections.
    std::string to_text() const;

    // A new style holding the listed groups of the edit (a repeat counts once).
    static Style capture(const FilmParams& params, std::string_view name,
                         std::span<const Group> groups);

    // The edit with each stored group read onto it, in group order.
    FilmParams apply(const FilmParams& params) const;

    // A copy whose stored groups are captured anew from the edit.
    Style recaptured(const FilmParams& params) const;

    // The stored groups, in group order.
    std::vector<Group> stored_groups() const;

    // The stock named by the stored film table's "stock" entry, if valid.
    std::optional<Stock> stock() const;

    // The stored groups in which the edit has moved away from the style.
    std::vector<Group> modified_groups(const FilmParams& params) const;

    // Equal apart from the name (used when importing).
    bool same_content(const Style& other) const;

    bool operator==(const Style&) const = default;
};

struct Parsed {
    Style style;
    std::vector<Warning> warnings;
};

// The groups whose captured table differs from the stock's built-in defaults.
std::vector<Group> changed_groups(const FilmParams& params);

// (bare key, value text) of every captured setting that differs from the
// stock's defaults, stock excluded; strings unquoted, other values inline.
std::vector<std::pair<std::string, std::string>> changed_settings(const FilmParams& params);

// True for a normal file name whose extension is "kvstyle" (any ASCII case).
bool is_style_file(const std::filesystem::path& path);

// One line "key = value\n", the key quoted when it is not a bare key.
std::string line(std::string_view key, const Value& value);

// At most 40 characters; a longer text keeps 40 and gains "…".
std::string shown(std::string_view text);

// An Invalid warning with the shown key and value.
Warning invalid(std::string_view key, std::string_view value, std::string expected);

}  // namespace style
