#pragma once
// The tour's small mark-up: paragraphs apart at blank lines, *bold runs*
// and [key caps] within them. A mark left open makes the rest of the
// paragraph plain, opening mark included; marks do not nest, so a "[" in a
// bold run and a "*" in a key cap are ordinary text.
//
//   "Press [K] to *search*"  →  plain "Press ", key "K", plain " to ", bold "search"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app::tour::markup {

struct Run {
    enum class Kind : std::uint8_t {
        Plain,  // ordinary words
        Bold,   // between two "*"
        Key,    // between "[" and "]", drawn as a key cap
    };
    Kind kind = Kind::Plain;
    std::string text;

    friend bool operator==(const Run&, const Run&) = default;
};
using Paragraph = std::vector<Run>;

// The text's paragraphs (split at two line feeds in a row, each trimmed;
// blank ones dropped), each as its runs in order.
std::vector<Paragraph> parse(std::string_view text);

// One paragraph's runs (the text already trimmed).
Paragraph runs(std::string_view paragraph);

// A plain or bold run as the labels it wraps by: split after every space,
// the space kept at the end of its word.
std::vector<std::string> words(std::string_view run);

}  // namespace app::tour::markup
