#pragma once
// The develop tab's four sections, each bound to the frame's edit: what
// they show of the selected photos, and the writes, resets and hover
// preview they queue on it. The panel body draws them in order; the Film
// and Grain sections' headers are the body's, their rows are here; the
// Negative and Print sections draw their whole section.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/panel/develop/edit.hpp"
#include "app/panel/develop/look.hpp"
#include "film/chain/cache.hpp"
#include "film/stock.hpp"

namespace window {
class Context;
}

namespace app::panel {

using film::params::FilmParams;
using mixed::Edit;

// The space above and below a section's rows, points.
inline constexpr float ROWS_SPACE = 6.0f;

// Stock masks by stock index.
inline constexpr std::uint32_t COLOUR_STOCKS = 0x4B8F;      // ravev and every colour film
inline constexpr std::uint32_t MONOCHROME_STOCKS = 0x3471;  // ravev and every black-and-white film
inline bool in_mask(std::uint32_t mask, film::stock::Stock s) { return (mask >> film::stock::index(s)) & 1u; }

// The colour row's label and help keys for the edited stocks: "Gray
// conversion" when every photo is on a black-and-white stock (or ravev)
// and not every one on a colour stock, else "Color".
std::pair<std::string_view, std::string_view> film_color_texts(const Edit& edit);

// "Applies to {some} of {all}" above rows that apply to only some photos;
// nothing when they apply to none or to all.
void applies_to(::window::Context& ctx, std::size_t some, std::size_t all);

// The entries of the film menu: every stock in menu order that is not
// hidden, or that a selected photo uses.
std::vector<film::stock::Stock> menu_stocks(const std::vector<film::stock::Stock>& hidden,
                                            const std::vector<film::stock::Stock>& in_use);

// What the stock menu reported this frame.
struct StockMenu {
    std::optional<film::stock::Stock> hovered;  // under the pointer in the open list
    std::optional<film::stock::Stock> chosen;   // chosen and different from the common film
};
// The stock menu: `labels` gives each stock's entry text (hidden ones
// marked), `in_use` the selected photos' stocks.
StockMenu stock_menu(::window::Context& ctx, std::optional<film::stock::Stock> common,
                     const std::vector<film::stock::Stock>& entries,
                     const std::function<std::string(const film::stock::Stock&)>& label);

// The Film section's rows after the stock menu.
void film_rows(::window::Context& ctx, Edit& edit, const Look& look);

// The Grain section's rows; `iso_steps` the ISO rail's arrow presses of
// this frame. Returns the ISO rail's id, whose arrows the body takes next.
std::uint64_t grain_controls(::window::Context& ctx, Edit& edit, const film::params::FilmParams& reference,
                             int iso_steps);
void grain_by_tone(::window::Context& ctx, Edit& edit, const film::params::FilmParams& reference);

// The whole Negative section.
void negative_section(::window::Context& ctx, Edit& edit, const Look& look,
                      std::optional<std::string_view> focus_key);

}  // namespace app::panel

namespace app::panel::print {

using film::params::FilmParams;
using mixed::Edit;

// The section's title key by the stocks of the edited photos: "Print",
// "Slide scan", "Black-and-white print" or "Color print".
std::string_view title_key(const Edit& edit);

// The write of grade `g` clicked in the grade row: a colour negative gets it
// within 1..3 (its paper has three grades), a black-and-white one as it is;
// a photo that is not graded is left alone.
mixed::Write grade_write(std::uint8_t g);

// The rows of one Output tab.
void tab_rows(::window::Context& ctx, Edit& edit, film::params::Output tab);

// The whole Print section: `first_look` gives the look of the first photo
// for the tones and silver rows (null while it is being made).
void print_section(::window::Context& ctx, Edit& edit, const Look& look, std::optional<std::string_view> focus_key,
                   const std::function<film::chain::cache::SharedLook(const film::params::FilmParams&)>& first_look);

}  // namespace app::panel::print
