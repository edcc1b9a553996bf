#pragma once
// Two read-only drawings at the end of the Print section of a black-and-
// white print: the tone strip (the print's tones from black to paper white
// for a grey scale of scene exposures, five stops either side of middle
// grey) and the silver bands (what the print's silver has become after the
// toning baths, one stacked band per exposure, with a tooltip naming the
// shares under the pointer). Both are drawn from the look of the first
// photo; the sampling and the shares are pure.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "film/chain/chain.hpp"
#include "film/chain/toning.hpp"
#include "film/params.hpp"
#include "window/color_image.hpp"

namespace window {
class Context;
}

namespace app::panel::print {

using Baths = std::vector<std::pair<film::params::Toning, double>>;

inline constexpr std::size_t SPECIES = 6;
inline constexpr std::size_t TONE_CELLS = 64;

// The stops a cell or column at index i of n stands for: (i + 0.5) × 10 ÷ n − 5.
double stops_of(std::size_t i, std::size_t n);

// A look table read at `stops` (−7 to +10 over its entries, linearly
// between two entries); the position is limited to the table.
color_math::Rgb tone_at(const film::chain::Look& look, double stops);
double density_at(std::span<const float> table, double stops);

// The species' shares of one column: the baths of strength above 0 applied
// in order to untoned silver at the density there (all untoned without a
// density table), in the order untoned silver, sulphide (sepia), selenide,
// gold, gold over sulphide, iron blue.
std::array<double, SPECIES> shares_at(const film::chain::Look& look, const Baths& baths, double stops);

// A species' band colour, 8-bit sRGB.
::window::Color32 species_colour(std::size_t species);

// Linear light to 8-bit sRGB, halves away from zero.
::window::Color32 encoded(const color_math::Rgb& linear);

// The column under x in an area from `left` cut into n columns of width cw:
// never below 0 or above n − 1.
std::size_t column_under(float x, float left, float cw, std::size_t n);

// The tooltip's lines: one "{what}: {share} %" per species with a share of
// at least 0.005, in species order.
std::vector<std::string> share_lines(const std::array<double, SPECIES>& shares);

// The number of columns of an area `width` points wide: the nearest whole
// number, at least 1.
std::size_t column_count(float width);

// --- drawing, each into the rest of its row ---

void tone_strip(::window::Context& ctx, const film::chain::Look& look);
void silver_bands(::window::Context& ctx, const film::chain::Look& look, const Baths& baths);

}  // namespace app::panel::print
