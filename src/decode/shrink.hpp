#pragma once
// Downscaled loading for thumbnails: one decode gives every requested copy,
// converted and linearised band by band so the full-size float image never
// exists at once. Photos the fast path cannot take (alpha, float samples, the
// CMYK reader, profiles that need Little CMS, non-sRGB coding) go through the
// full conversion and RgbImage::downscaled; both give copies of the same sizes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/decode.hpp"

namespace decode::shrink {

// Pixels per band on the fast path (24 MiB of floats).
inline constexpr std::size_t band_budget = 2'097'152;

// Half-open range of source pixels one output pixel averages.
struct Span {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// One requested copy on the fast path.
struct Shrink {
    std::vector<Span> cols;   // per output column
    std::vector<Span> rows;   // per output row
    std::vector<float> sums;  // width_out × height_out × 3, from 0
    std::uint32_t width_out = 0;
    std::uint32_t height_out = 0;

    // None when n is not below the photo's longest side.
    static std::optional<Shrink> new_(std::uint32_t n, std::uint32_t width, std::uint32_t height);
    // Adds rows y0..y1 of linear RGB (width × 3 values a row) into every
    // output pixel whose spans meet them.
    void add(std::span<const float> band, std::uint32_t width, std::uint32_t y0, std::uint32_t y1);
    // Where a band of rows lies in the photo: its pixel k of row r is column
    // x0 + k × dx of row first + r × dy (an interlaced photo's passes).
    struct Grid {
        std::uint32_t first = 0;
        std::uint32_t dy = 1;
        std::uint32_t x0 = 0;
        std::uint32_t dx = 1;
    };
    // Adds `rows` rows of `width` pixels of linear RGB lying on that grid,
    // each into the output pixel whose spans hold it; whole rows as add().
    void add_placed(std::span<const float> band, std::uint32_t width, std::uint32_t rows, const Grid& at);
    // The sums divided by each output pixel's span area.
    image_buf::RgbImage finish() const;
};

// Output size of a copy of side n: round(n / max(W, H) × W) by the same for H,
// each at least 1 (32-bit floats, half away from zero).
std::pair<std::uint32_t, std::uint32_t> copy_size(std::uint32_t n, std::uint32_t width, std::uint32_t height);

struct Copies {
    std::uint32_t width = 0;   // full size, after orientation
    std::uint32_t height = 0;
    std::vector<image_buf::RgbImage> copies;  // one per requested side, in order
};

// Reads the photo (never stopped) and makes the copies. Run it inside
// decode::guarded.
util::Result<Copies, std::string> load_downscaled(const std::filesystem::path& path,
                                                  const std::vector<std::uint32_t>& sides);

// The copies of a read stage.
util::Result<Copies, std::string> shrink(Stage stage, const std::filesystem::path& path,
                                         const std::vector<std::uint32_t>& sides, std::size_t budget = band_budget);

}  // namespace decode::shrink
