#pragma once
// The reduced light source of a photo for halation: per cell of a grid at
// most n cells on its long side, how much highlight light that part holds.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image_buf/image_buf.hpp"

namespace film::halation {

inline constexpr float KNEE = 0.8f;

// v clamped to 0..1, a NaN taken as 0 so that one bad pixel cannot spread
// through the whole glow.
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 0 below KNEE, 1 at 1.0 and above, smooth in between (a squared smoothstep).
inline float knee(float v) {
    const float t = clamp01((v - KNEE) / (1.0f - KNEE));
    const float s = t * t * (3.0f - 2.0f * t);
    return s * s;
}

// The smaller of two values where a NaN operand yields the other one.
inline float min_ignoring_nan(float a, float b) {
    if (a != a) return b;
    if (b != b) return a;
    return a < b ? a : b;
}

}  // namespace film::halation

namespace film::halation::source {

// Values of a cell: means over the photo pixels it covers.
enum CellValue : std::size_t {
    RED_KNEE = 0,    // knee(r)
    GREEN_KNEE = 1,  // knee(g)
    RED_WHITE = 2,   // knee(r) · knee(min(r, g, b))
    GREEN_WHITE = 3, // knee(g) · knee(min(r, g, b))
    BRIGHT = 4,      // max(knee(r), knee(g))
    LUMA = 5,        // luminance of the pixel clamped to 0..1 per channel
};

struct Source {
    std::vector<std::array<float, 6>> cells;  // width × height, row-major
    std::size_t width = 0;                    // cells across
    std::size_t height = 0;                   // cells down
    std::size_t factor = 1;                   // photo pixels per cell side
    std::size_t longest = 0;                  // longest side of the photo, pixels
    std::uint64_t id = 0;                     // unique in the process (from 1)
    bool lit = false;                         // some cell has BRIGHT above 0

    // The source of `image` with at most n cells on its long side. Throws
    // std::bad_alloc when memory runs out (the render turns it into an error).
    static Source of_size(image_buf::RgbView image, std::size_t n);
};

// The same source made from a photo that arrives a few rows at a time, top
// to bottom: every cell sums its pixels in the order of_size does, so the
// result is the same to the bit however the rows are split.
struct SourceBuilder {
    SourceBuilder(std::size_t width, std::size_t height, std::size_t n);

    // The photo's next rows (width × 3 values each), following those added before.
    void add(image_buf::RgbView rows);
    // The source, once every row has been added.
    Source finish() &&;

private:
    Source m_out;
    std::size_t m_photo_width = 0;
    std::size_t m_photo_height = 0;
    std::size_t m_next_row = 0;  // the photo row the next add starts at
    // The sums of the cell row that the last add left unfinished.
    std::vector<std::array<double, 6>> m_sums;
    std::vector<std::size_t> m_counts;
};

}  // namespace film::halation::source
