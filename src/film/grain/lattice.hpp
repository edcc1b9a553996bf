#pragma once
// Hierarchical white noise anchored to the full-resolution photo.
//
// Cells of level L are 2^L full-resolution pixels wide; the root level 8 is
// hashed directly, every finer cell is its parent's value plus hashed detail,
// so a parent always equals (sum of its four children) / 2. A rendered pixel
// is the normalised average of the cells it covers at the lattice's level,
// whitened by a small 3 × 3 filter when pixels and cells do not line up.
// The value of a pixel depends only on (seed, full, size, x, y): never on the
// block it is asked in nor on how the work is split.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "film/grain/noise.hpp"

namespace film::grain::lattice {

inline constexpr int kRootLevel = 8;
inline constexpr int kFinestLevel = -4;

// A rectangle of cells at one level; x0, y0 signed cell coordinates.
struct Region {
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const Region&) const = default;
};

// Resample table of one direction onto parent cells (level + 1).
struct Parents {
    std::vector<std::int64_t> first;  // per pixel: offset of its first parent from start >> 1
    std::vector<float> pairs;         // per pixel: `taps` (weight, signed weight) pairs, zero-filled
    std::vector<std::uint32_t> used;  // per pixel: how many of its pairs are not (0, 0)
    std::size_t taps = 1;             // most parents any pixel touches
};

// One direction of a pixel block: which cells each pixel covers.
struct Axis {
    std::vector<std::int64_t> first;  // per pixel: offset of its first cell from `start`
    std::vector<float> weights;       // per pixel: `taps` normalised weights, zero-filled
    std::vector<float> gains;         // per block pixel: whitening gain
    std::int64_t start = 0;           // first cell
    std::uint64_t span = 0;           // cells the axis spans
    std::size_t taps = 1;             // most cells any pixel covers
    // The parent-cell (level + 1) tables of these pixels.
    Parents parents() const;
};

struct Lattice {
    std::uint64_t num = 1;  // length of one rendered pixel
    std::uint64_t den = 1;  // length of one cell at `level`, same unit
    double rho = 0.0;       // mean overlap of neighbouring pixels' weights; 0 when num == den
    int level = 0;          // level of the cells a pixel is made from, -4..8

    // The lattice of a render whose long side is `size` of a photo whose full
    // long side is `full` (0 counts as 1).
    static Lattice new_(std::uint64_t full, std::uint64_t size);

    // Cells covered by pixel i along one direction: first cell and weights
    // normalised to unit Euclidean norm.
    std::pair<std::int64_t, std::vector<double>> cover(std::int64_t i) const;

    // Tables for pixels start .. start + count - 1 (with one neighbour on each
    // side when the pixels are not cells).
    Axis axis(std::int64_t start, std::uint64_t count) const;

    bool operator==(const Lattice&) const = default;
};

// The PCG hash (RXS-M-XS) with wrap-around.
std::uint32_t pcg(std::uint32_t v);
std::uint32_t cell_hash(std::int64_t x, std::int64_t y, std::uint32_t seed);
std::uint32_t level_seed(std::uint32_t seed, int level);

// From the root down to `level`: (level, region) per level, root first.
std::vector<std::pair<int, Region>> levels(int level, const Region& region);

// The values of the cells of `region` at `level`, row-major.
noise::Buffer cells(int level, const Region& region, std::uint32_t seed);

// Unit-variance white noise for rendered pixels x .. x + width - 1,
// y .. y + height - 1 (x, y may be negative), row-major.
noise::Buffer white(const Lattice& lattice, std::int64_t x, std::int64_t y,
                         std::uint64_t width, std::uint64_t height, std::uint32_t seed);

// The first half of the cell hash of each column of `region`, pcg(seed ^ x):
// cell_hash(x, y, seed) is pcg(that ^ y), so a refinement draws one hash per
// cell from it instead of two.
std::vector<std::uint32_t> column_hashes(const Region& region, std::uint32_t seed);

// The block white() makes for an aligned lattice (pixels are cells) below the
// root level, its last refinement left to be made a row pair at a time by
// last_level_pair, with the same values.
struct LastLevel {
    noise::Buffer parent;    // the cells of `pr`, one level up
    Region pr;               // parent cells
    Region cr;               // the block's cells, one per pixel
    std::uint32_t seed = 0;  // the last refinement's detail seed
    std::vector<std::uint32_t> columns;  // column_hashes(pr, seed)
};

// The pending form of white(lattice, x, y, width, height, seed), or none when
// pixels are not cells, the cells are the root's or the area is empty.
std::optional<LastLevel> white_last_level(const Lattice& lattice, std::int64_t x, std::int64_t y,
                                          std::uint64_t width, std::uint64_t height, std::uint32_t seed);

// Row pair m of a LastLevel's block (`last` points to it), block columns
// [c0, c1): the children of parent row m, block rows 2m − (cr.y0 & 1) into
// `top` and the next into `bottom` (c1 − c0 values each); a null row is
// skipped, and must be where the row lies outside the block.
void last_level_pair(const void* last, std::size_t m, std::size_t c0, std::size_t c1, float* top, float* bottom);

}  // namespace film::grain::lattice
