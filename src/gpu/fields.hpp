#pragma once
// The bookkeeping of the grain atlas: which 512 × 512 tiles of the rendered
// photo an area touches, how many slots the atlas needs for the last renders,
// which slot each tile gets, and the blocks in which missing tiles are made.
// No device here: the renderer (grain.cpp) makes and binds the buffers.
//
//   tiles_of(area) -> keys per index (2t + kind) -> assign (found: reused,
//   missing: a free slot or the oldest tile's) -> blocks of missing tiles
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "film/grain/grain.hpp"
#include "gpu/device.hpp"
#include "gpu/gpu.hpp"

namespace gpu::fields {

inline constexpr std::uint64_t TILE = 512;                          // tile side, px
inline constexpr std::uint64_t TILE_FLOATS = TILE * TILE * 3;       // one slot: 786,432 floats
inline constexpr std::uint64_t TILE_BYTES = TILE_FLOATS * 4;        // 3 MiB
inline constexpr std::size_t HISTORY = 8;                           // demands remembered
inline constexpr std::uint32_t LEAVE = 0xFFFFFFFFu;                 // a slot table's "not here"
inline constexpr std::pair<std::uint64_t, std::uint64_t> BLOCK_STEP{4, 2};  // tiles across, down

// The tiles an area of the rendered photo touches, the grid starting at the
// photo's top-left corner.
struct TileSpan {
    std::uint64_t first_x = 0;  // first tile column and row
    std::uint64_t first_y = 0;
    std::uint64_t across = 0;
    std::uint64_t down = 0;
    std::uint64_t count() const { return across * down; }
    friend bool operator==(const TileSpan&, const TileSpan&) = default;
};

// The tiles of the w × h area at (x, y) (w and h at least 1).
TileSpan tiles_of(std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h);

// Slots one render of the span needs: one per tile, two for a film.
std::uint64_t demand_of(const TileSpan& span, bool film);

struct Demand {
    Purpose purpose = Purpose::Main;
    std::uint64_t slots = 0;
};

// The atlas's memory, split so that no piece is bound over the device's
// limit: `per_page` slots in each buffer, the last one holding the rest.
struct Pages {
    std::vector<device::BufferRef> buffers;
    std::uint64_t per_page = 0;
    std::uint64_t page_of(std::uint32_t slot) const { return slot / per_page; }
    std::uint32_t local(std::uint32_t slot) const { return std::uint32_t(slot % per_page); }
};

struct Atlas {
    std::vector<std::pair<film::grain::FieldKey, std::uint32_t>> tiles;  // held, newest first
    std::vector<Demand> history;                                         // oldest first, at most 8
    std::uint64_t slots = 0;
    Pages pages;
};

// Adds a render's demand, the oldest going when 8 are already kept.
void note_demand(std::vector<Demand>& history, Purpose purpose, std::uint64_t demand);

// The slots a new atlas gets for these demands, when the one there (of
// `slots`, or none) is too small, or too large for what the last eight
// renders asked; none when it serves.
std::optional<std::uint64_t> resize(const std::vector<Demand>& history, std::optional<std::uint64_t> slots);

// What one render finds in the atlas: a slot per index (0 where there is no
// key), and the indices whose tiles have to be made.
struct Assignment {
    std::vector<std::uint32_t> table;
    std::vector<std::size_t> missing;  // in index order
};

// Gives every keyed index a slot: a tile already held keeps its own and
// moves to the front; a missing one takes a free slot, else the oldest
// tile's. The atlas must hold at least as many slots as there are keys.
Assignment assign(Atlas& atlas, const std::vector<std::optional<film::grain::FieldKey>>& keys);

// Tiles made in one go: the block step, or one at a time when a tile's plan
// reaches further than the margin it is made with.
std::pair<std::uint64_t, std::uint64_t> block_step(std::uint64_t tile_reach, std::uint64_t margin);

// One field to make: a rectangle of tiles (in photo tile coordinates) and a
// slot per tile in it, row by row, LEAVE for a tile already held.
struct Block {
    std::uint64_t tile_x = 0;
    std::uint64_t tile_y = 0;
    std::uint64_t across = 0;
    std::uint64_t down = 0;
    std::vector<std::uint32_t> slots;
};

// The span's missing tiles of one kind, cut into blocks of `step`, row by
// row of blocks; `missing[t]` tells whether tile t (row-major in the span)
// has to be made and `table[t]` is its slot. Blocks with nothing to make are
// left out.
std::vector<Block> blocks(const TileSpan& span, std::pair<std::uint64_t, std::uint64_t> step,
                          const std::vector<bool>& missing, const std::vector<std::uint32_t>& table);

}  // namespace gpu::fields
