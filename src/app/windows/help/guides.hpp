#pragma once
// What the Help window's guides say, apart from how they are drawn: the
// cards of the Start and Glossary tabs, the film guide's order and lines,
// the shortcut groups with their keys, and the Agents tab's tools and
// modes. Texts are catalog keys, looked up by the drawing each frame, so a
// change of language shows on the next frame; tool names, options, examples
// and most keys are fixed texts.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "film/stock.hpp"

namespace app::help {

// A card of numbered steps (Start).
struct StepsCard {
    std::string_view title;                  // catalog key
    std::span<const std::string_view> steps; // catalog keys, in order
};
std::span<const StepsCard> start_cards();

// A card of terms (Glossary): the develop panel's own labels beside the
// panel's help sentences.
struct Term {
    std::string_view term;  // catalog key of the label
    std::string_view text;  // catalog key of the explanation
};
struct TermsCard {
    std::string_view title;  // catalog key
    std::span<const Term> terms;
};
std::span<const TermsCard> glossary_cards();

namespace films {

// The films in the guide's order (the film menu's, without the no-film
// entry): fourteen stocks.
std::vector<film::stock::Stock> guide_order();
// The sentence on what the film does: the text of "guide.films.{slug}".
std::string blurb(film::stock::Stock stock);
// "NEGATIVE · ISO 800": the stock's kind and its box speed, a whole number.
std::string kind_line(film::stock::Stock stock);

}  // namespace films

namespace shortcuts {

// One row of a shortcut card: its keys, fixed (shown as written) or a
// catalog key (the mouse gestures), and the description's catalog key.
struct Shortcut {
    std::string_view keys;
    bool keys_translated = false;  // `keys` is a catalog key
    std::string_view description;
};
struct Group {
    std::string_view title;  // catalog key
    std::span<const Shortcut> rows;
};
// File, Settings and View, in that order.
std::span<const Group> groups();

// The keys as shown: the fixed text, or the catalog's text of a gesture.
std::string keys_text(const Shortcut& row);
// The parts of a keys text, split at every " / " ("Ctrl+Z / Shift+Ctrl+Z"
// gives two); a text without it is one part.
std::vector<std::string> key_parts(std::string_view keys);
// Whether a part is drawn as a framed key cap: up to four characters
// ("K", "1–9", "⌫"), or a key with Linux's modifier names ("Ctrl+O",
// "Shift+Tab"); words such as "Double-click" are plain text.
bool framed(std::string_view part);

}  // namespace shortcuts

namespace agents {

// A name (a tool, an option) beside its description's catalog key, and for
// a command-line mode its example.
struct Entry {
    std::string_view name;
    std::string_view text;
    std::optional<std::string_view> example;
};
std::span<const Entry> tools();         // the agent server's tools
std::span<const Entry> window_tools();  // the tools that drive the open window
std::span<const Entry> modes();         // the command-line modes
// The Connect card's three steps (catalog keys).
std::span<const std::string_view> connect_steps();

}  // namespace agents

}  // namespace app::help
