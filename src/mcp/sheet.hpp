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
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image_buf/image_buf.hpp"
#include "util/uninit.hpp"
#include "util/result.hpp"

namespace mcp::sheet {

// One tile: the film's display name and its render (display-encoded, 0..1).
// Every tile of a sheet has the first tile's size.
struct Tile {
    std::string name;
    image_buf::RgbImage image;
};

inline constexpr std::uint8_t BACKGROUND = 23;  // 0.09 of white
inline constexpr std::uint8_t LABEL = 219;      // 0.86 of white

// The sheet as it is written: 8-bit RGB samples, rows top to bottom.
struct Sheet {
    util::UninitVector<std::uint8_t> data;  // width × height × 3
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::size_t pixel_count() const { return std::size_t(width) * height; }
    std::uint8_t* row(std::uint32_t y) { return data.data() + std::size_t(y) * width * 3; }
    const std::uint8_t* row(std::uint32_t y) const { return data.data() + std::size_t(y) * width * 3; }

    friend bool operator==(const Sheet&, const Sheet&) = default;
};

// The sheet's path before anything is rendered, in this order: not the
// input; a .png, .jpg or .jpeg name (any case); absolute; in an existing
// folder; nothing there yet (a link counts, even a dangling one).
util::Result<void, std::string> check_output(const std::filesystem::path& output, const std::filesystem::path& input);

// The grid of the tiles (at least one), each labelled with its name; a label
// wider than its tile is drawn smaller, down to scale 1, and then in full
// over the gap beside it. The tiles' values become bytes as the export
// writer makes them (clamped, NaN as 0, halves up); the rows are made in parallel.
Sheet compose(std::span<const Tile> tiles);

// Encodes the sheet by the path's extension (PNG, JPEG at quality 75), takes
// the name by creating the file exclusively, and writes it through a
// temporary beside it; the reserved empty file is removed again when
// writing fails.
util::Result<void, std::string> write(const std::filesystem::path& path, const Sheet& sheet);

}  // namespace mcp::sheet
