#pragma once
// Stock suggestions: three films for a photo, each with its reasons and
// cautions from the film research (guidance.hpp). Fixed rules over the
// photo's measurements (measure.hpp) and what the agent says it shows:
//
//   weigh: per subject given, a suited film +3, an unsuited one -3;
//          a flat photo (< 5 stops) +1 for more contrast, -1 for less,
//          a wide range (> 8.5 stops) the reverse;
//          muted colour (p90 < 0.25) +1 for more colour, -1 for less,
//          vivid colour (p90 > 0.6) the reverse.
//   best:  films of one family by score, ties in candidate order.
//   suggest: two colour films and one black-and-white film, or three of one
//          family when asked or when the photo is monochrome.
//
// The same photo, subjects and kind always give the same answer.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "film/stock.hpp"
#include "image_buf/image_buf.hpp"
#include "suggest/guidance.hpp"
#include "suggest/measure.hpp"

namespace suggest {

// What the agent sees in the photo.
enum class Subject : std::uint8_t {
    People = 0,     // "people"
    Landscape = 1,  // "landscape"
};

// A family of films.
enum class Kind : std::uint8_t {
    Colour,         // the colour films
    BlackAndWhite,  // the black-and-white films
};

// The candidates in their fixed order: the colour family, then the
// black-and-white family. ravev is never one.
inline constexpr std::array<film::stock::Stock, 8> COLOUR_FILMS = {
    film::stock::Stock::CineStill800T, film::stock::Stock::Pro400H,    film::stock::Stock::Ektar100,
    film::stock::Stock::Gold200,       film::stock::Stock::Portra400,  film::stock::Stock::Vision250D,
    film::stock::Stock::Velvia50,      film::stock::Stock::Kodachrome64,
};
inline constexpr std::array<film::stock::Stock, 6> BLACK_AND_WHITE_FILMS = {
    film::stock::Stock::Acros100,    film::stock::Stock::Hp5Plus400, film::stock::Stock::OrthoPlus80,
    film::stock::Stock::DoubleX5222, film::stock::Stock::TMax400,    film::stock::Stock::TriX400,
};

// One reason (weight above 0) or caution (below 0).
struct Weighed {
    std::string_view label;           // what it is about: "people", "a flat photo", ...
    const guidance::Note* note;       // the note that explains it
    std::int32_t weight = 0;
};

// A film's reasons and cautions, in this order: subjects as given (a repeat
// counts again), range, colour. `range` and `colour_p90` are unrounded.
std::vector<Weighed> weigh(const guidance::Guidance& film, std::span<const Subject> subjects, float range,
                           float colour_p90);

// The suggestions for the best `n` films of a family.
nlohmann::json best(Kind family, const measure::Measurements& measured, std::span<const Subject> subjects,
                    std::size_t n);

// {"stock", "name", "reasons", "cautions"}; without any reason, "its
// character" with the film's contrast note.
nlohmann::json suggestion(film::stock::Stock stock, const guidance::Guidance& film, const std::vector<Weighed>& weighed);

// {"about": label, "why": the note's text, "source": "docs/research/film/{file} § {section}"}.
nlohmann::json note_json(std::string_view label, const guidance::Note& note);

// {"suggestions": [three, best first], "measurements": Measurements::to_json}.
nlohmann::json suggest(const image_buf::RgbImage& photo, std::span<const Subject> subjects, std::optional<Kind> kind);

}  // namespace suggest
