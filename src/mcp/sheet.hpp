#pragma once
// The contact sheet as one image: its tiles in a grid on a dark background,
// each film's name under its tile in a 5 × 7 pixel font, written as an 8-bit
// PNG or JPEG that never replaces a file.
//
//   check_output (before any rendering) -> compose -> write
//
// Layout for n tiles of w × h, L = max(w, h), whole-number divisions:
//   cols = ceil(sqrt(n)), rows = ceil(n / cols), gap g = max(L / 32, 4),
//   label scale s = 1 below L 160, else min(L / 160, 4),
//   width = g + cols × (w + g), height = g + rows × (h + 2g + 7s).
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image_buf/image_buf.hpp"
#include "util/result.hpp"

namespace mcp::sheet {

// One tile: the film's display name and its render (display-encoded, 0..1).
// Every tile of a sheet has the first tile's size.
struct Tile {
    std::string name;
    image_buf::RgbImage image;
};

inline constexpr float BACKGROUND = 0.09f;  // written as byte 23
inline constexpr float LABEL = 0.86f;       // written as byte 219

// The sheet's path before anything is rendered, in this order: not the
// input; a .png, .jpg or .jpeg name (any case); absolute; in an existing
// folder; nothing there yet (a link counts, even a dangling one).
util::Result<void, std::string> check_output(const std::filesystem::path& output, const std::filesystem::path& input);

// The grid of the tiles (at least one), each labelled with its name; a label
// wider than its tile is drawn smaller, down to scale 1, and then in full
// over the gap beside it.
image_buf::RgbImage compose(std::span<const Tile> tiles);

// Encodes the sheet by the path's extension (PNG with the encoder's
// defaults, JPEG at quality 75), takes the name by creating the file
// exclusively, and writes it through a temporary beside it; the reserved
// empty file is removed again when writing fails.
util::Result<void, std::string> write(const std::filesystem::path& path, const image_buf::RgbImage& sheet);

}  // namespace mcp::sheet
