#pragma once
// The film research behind the stock suggestions: for each of the fourteen
// films, four notes (colour, people, landscape, contrast), each with the
// finding, the research document and section it comes from, and a verdict.
// The documents are docs/research/film/{file}, one section per film.
#include <cstdint>
#include <optional>
#include <string_view>

#include "film/stock.hpp"

namespace suggest::guidance {

// For colour and contrast: less or more than usual; for people and
// landscapes: unsuited or suited.
enum class Verdict : std::uint8_t {
    Minus = 0,    // less colour or contrast; unsuited to the subject
    Neutral = 1,  // neither
    Plus = 2,     // more colour or contrast; suited to the subject
};

struct Note {
    std::string_view why;              // the finding, one or two sentences
    std::string_view file;             // e.g. "people.md"
    std::string_view section;          // the film's section title in it
    std::optional<Verdict> verdict;    // none: the film has no such note
};

struct Guidance {
    Note colour;     // colour films only
    Note people;
    Note landscape;
    Note contrast;   // every film
};

// The film's guidance; none for ravev (no film).
const Guidance* of(film::stock::Stock stock);

}  // namespace suggest::guidance
