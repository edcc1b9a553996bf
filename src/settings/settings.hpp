#pragma once
// The one vocabulary of film settings: 35 rows, each tying a text key to one
// field of film::params::FilmParams, with its kind, range, group, help text
// and the predicate saying whether it has any effect on an edit.
//
// Every surface goes through it: render requests, JSON listings, style files,
// the window and the agent tools. The table's order is significant (listings,
// messages, style sections, lookups: the first match wins).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "film/params.hpp"
#include "style/group.hpp"
#include "util/result.hpp"

namespace settings {

using film::params::FilmParams;

// A row's predicate: true when the setting has an effect on the edit.
using Applies = bool (*)(const FilmParams&);

// How the window's slider shows the value.
enum class ReadOut : std::uint8_t {
    Plain = 0,       // a plain number
    Percent = 1,     // a percentage
    SignedFrom50 = 2,  // the signed difference from 50
    Multiplier = 3,  // a multiplier
};

// A slider on 0..100, or -20..100 with iso_scale (value v is ISO 100·2^(v/20)).
struct Slider {
    ReadOut read_out = ReadOut::Plain;
    bool iso_scale = false;
    film::params::Control (*get)(const FilmParams&) = nullptr;
    void (*set)(FilmParams&, film::params::Control) = nullptr;  // stores unchanged; range checks are the caller's
    float min() const { return iso_scale ? -20.0f : 0.0f; }
    float max() const { return 100.0f; }
};

// A 32-bit number in an inclusive range.
struct Number {
    float min = 0;
    float max = 0;
    float (*get)(const FilmParams&) = nullptr;
    void (*set)(FilmParams&, float) = nullptr;
};

// A named whole-number value ("soft" = 1 for grade).
struct IntName {
    std::string_view word;
    std::int64_t value;
};

// A whole number in an inclusive range, stored in the field's own width
// (the setter stores the low byte).
struct Int {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::span<const IntName> names;
    std::int64_t (*get)(const FilmParams&) = nullptr;
    void (*set)(FilmParams&, std::int64_t) = nullptr;
};

// An accepted word replaced by the canonical one before the setter runs.
struct Synonym {
    std::string_view word;
    std::string_view canonical;
};

// A choice of words; the word at position i is the enumeration's value i.
struct Enum {
    std::string_view type_name;  // "Output": labels are "enums.Output.<word>"
    std::span<const std::string_view> (*word_list)() = nullptr;  // in value order
    std::span<const Synonym> synonyms;
    std::string_view (*get)(const FilmParams&) = nullptr;  // word of the stored value
    bool (*set)(FilmParams&, std::string_view) = nullptr;  // false (and no change) for an unknown word

    std::vector<std::string> words() const;
    std::vector<std::string> labels() const;  // catalog keys, one per word
};

// The grain seed (film::params::GrainSeed), parsed and stored by a setting row's set.
struct Seed {};

using Kind = std::variant<Slider, Number, Int, Enum, Seed>;

// How style files treat a setting.
struct InStyle {
    enum class Mode : std::uint8_t {
        Kept,     // stored; an absent key sets the stock's default
        Implied,  // stored; an absent key sets `implied` (curve: 100)
        Never,    // never written or read (grain_seed)
    };
    Mode mode = Mode::Kept;
    float implied = 0;
};

// How the user's saved defaults treat a setting.
enum class DefaultRole : std::uint8_t {
    Saved,        // the saved defaults hold it for every stock
    Stock,        // always the stock's own default
    Conditional,  // iso (with the same-ISO choice) and grain_color (colour stocks only)
};

struct Spec {
    std::string_view key;                      // also the FilmParams field's name
    std::span<const std::string_view> aliases;
    style::Group group = style::Group::Film;
    Kind kind;
    std::string_view about;                    // one-sentence English help
    Applies applies = nullptr;
    InStyle in_style;
    std::span<const std::string_view> former_keys;  // older style-file keys
    bool late = false;                         // applied after the others in grouped edits
    DefaultRole default_role = DefaultRole::Saved;

    // Parses `value` by the row's kind and stores it. `key` is the name the
    // caller used (key or alias); messages show it. Out-of-range numbers are
    // clamped; nothing is stored when a message is returned.
    util::Result<void, std::string> set(FilmParams& params, std::string_view key,
                                        std::string_view value) const;

    // For an Int row with names: ", soft, normal or hard" (one name: " or x");
    // every other row: empty.
    std::string words() const;

    // Copies this row's value from one edit into another through the row's
    // reader and writer (the seed row copies the grain seed).
    void copy_value(const FilmParams& from, FilmParams& to) const;

    bool is_slider() const { return std::holds_alternative<Slider>(kind); }
    bool is_enum() const { return std::holds_alternative<Enum>(kind); }
};

namespace table {

inline constexpr std::size_t COUNT = 35;

// The rows in table order.
extern const std::array<Spec, COUNT> rows;

extern const Spec& FILM_COLOR;
extern const Spec& CURVE;
extern const Spec& HALATION;
extern const Spec& EXPIRED_YEARS;
extern const Spec& FORMAT;
extern const Spec& FILTER;
extern const Spec& SHOT_EV;
extern const Spec& PUSH;
extern const Spec& CHARACTER;
extern const Spec& AMOUNT;
extern const Spec& ISO;
extern const Spec& SOFTNESS;
extern const Spec& GRAIN_COLOR;
extern const Spec& FUSION;
extern const Spec& HIGHLIGHTS;
extern const Spec& MIDS;
extern const Spec& SHADOWS;
extern const Spec& GRAIN_SEED;
extern const Spec& OUTPUT;
extern const Spec& SCANNER;
extern const Spec& SCAN_BLACK;
extern const Spec& CHROMA_NR;
extern const Spec& GRADE;
extern const Spec& PRINT_DEVELOPMENT;
extern const Spec& PRINT_EV;
extern const Spec& BLEACH_BYPASS;
extern const Spec& SURFACE;
extern const Spec& PRINT_SHARPNESS;
extern const Spec& PAPER_TONE;
extern const Spec& PAPER_SATURATION;
extern const Spec& IMAGE_TONE;
extern const Spec& TONING;
extern const Spec& TONING_STRENGTH;
extern const Spec& TONING2;
extern const Spec& TONING2_STRENGTH;

}  // namespace table

// The first row whose key or one of whose aliases equals `key` (byte for
// byte); none otherwise ("storage" and "focus" are not rows).
const Spec* find(std::string_view key);

// "storage" and "focus" give applies::always; else the predicate of find(key).
std::optional<Applies> applies_to(std::string_view key);

// The predicates; each reads only the stock, output, toning and toning2.
namespace applies {
bool always(const FilmParams&);
bool film(const FilmParams&);            // not ravev
bool monochrome(const FilmParams&);      // a black-and-white stock
bool colour(const FilmParams&);          // the colour set, ravev included
bool print(const FilmParams&);           // a negative
bool printed(const FilmParams&);         // a negative with output print
bool scanned(const FilmParams&);         // a negative with output scan
bool graded(const FilmParams&);          // a negative not on cinema
bool scan_any(const FilmParams&);        // scanned, or a slide
bool printed_colour(const FilmParams&);  // a colour negative on print
bool scanned_colour(const FilmParams&);  // a colour negative on scan
bool cinema_colour(const FilmParams&);   // a colour negative on cinema
bool printed_mono(const FilmParams&);    // black and white on print
bool cinema_mono(const FilmParams&);     // black and white on cinema
bool tonable(const FilmParams&);         // black and white not on cinema
bool toned(const FilmParams&);           // tonable and toning set
bool toned2(const FilmParams&);          // toned and toning2 set
}  // namespace applies

// One setting by key, as FilmParams::set: "storage" and "focus" succeed and
// change nothing; an unknown key fails with "unknown parameter {}".
util::Result<void, std::string> set(FilmParams& params, std::string_view key,
                                    std::string_view value);

// A number text as the settings read it: optional sign, digits with an
// optional fraction, optional exponent, no spaces; finite only.
std::optional<double> parse_number(std::string_view text);

// A text between double quotes with \" \\ and control characters escaped.
std::string quoted_escaped(std::string_view text);

// A bound as a plain decimal number: -20, 0, 100, 0.5.
std::string plain_number(double value);

}  // namespace settings
