// The grain atlas's bookkeeping: tiles of an area, sizing by the last
// renders' demands, slots kept and given up, blocks of missing tiles. No
// device needed.
#include <vector>

#include <gtest/gtest.h>

#include "film/grain/grain.hpp"
#include "gpu/fields.hpp"

namespace {

using gpu::Purpose;
using gpu::fields::Atlas;
using gpu::fields::LEAVE;
using gpu::fields::TileSpan;

film::grain::FieldKey key_at(std::uint64_t x, std::uint64_t y, std::uint32_t seed = 1) {
    film::grain::FieldKey k;
    k.x = x;
    k.y = y;
    k.width = k.height = 512;
    k.seed = seed;
    return k;
}

std::vector<std::optional<film::grain::FieldKey>> keys(std::uint64_t count, std::uint32_t seed = 1) {
    std::vector<std::optional<film::grain::FieldKey>> out;
    for (std::uint64_t i = 0; i < count; ++i) out.push_back(key_at(i * 512, 0, seed));
    return out;
}

TEST(AtlasTiles, AnAreaTouchesTheTilesItsPixelsLieIn) {
    struct Case {
        std::uint64_t x, y, w, h;
        TileSpan span;
    };
    const Case cases[] = {
        {511, 0, 1, 1, {0, 0, 1, 1}},        // the last pixel of the first tile
        {511, 0, 2, 1, {0, 0, 2, 1}},        // one more reaches the next tile
        {512, 512, 512, 512, {1, 1, 1, 1}},  // exactly one tile
        {100, 300, 1000, 800, {0, 0, 3, 3}},
        {0, 0, 0, 0, {0, 0, 1, 1}},          // an empty area still names its tile
    };
    for (const Case& c : cases) EXPECT_EQ(gpu::fields::tiles_of(c.x, c.y, c.w, c.h), c.span) << c.x << "," << c.y;
    EXPECT_EQ(gpu::fields::demand_of({0, 0, 3, 2}, true), 12u);
    EXPECT_EQ(gpu::fields::demand_of({0, 0, 3, 2}, false), 6u);
}

TEST(AtlasTiles, TheAtlasGrowsToTheDemandsAndShrinksAfterEightSmallOnes) {
    std::vector<gpu::fields::Demand> history;
    gpu::fields::note_demand(history, Purpose::Main, 12);  // a film needing 3 × 2 tiles
    EXPECT_EQ(gpu::fields::resize(history, std::nullopt), 18u) << "12 + 12 / 2";
    EXPECT_EQ(gpu::fields::resize(history, 18u), std::nullopt) << "it serves";
    EXPECT_EQ(gpu::fields::resize(history, 11u), 18u) << "too small";
    // Seven small renders: the large one is still among the last eight.
    for (int i = 0; i < 7; ++i) gpu::fields::note_demand(history, Purpose::Main, 2);
    EXPECT_EQ(gpu::fields::resize(history, 18u), std::nullopt);
    // The ninth drops it: the eight left ask for less than half.
    gpu::fields::note_demand(history, Purpose::Main, 2);
    ASSERT_EQ(history.size(), gpu::fields::HISTORY);
    EXPECT_EQ(gpu::fields::resize(history, 18u), 3u) << "made anew, smaller: 2 + 2 / 2";
    EXPECT_EQ(gpu::fields::resize(history, 4u), std::nullopt) << "2 × 2 is not below 4";

    // The view, the loupe and the tiles each keep their own largest demand.
    std::vector<gpu::fields::Demand> mixed;
    gpu::fields::note_demand(mixed, Purpose::Main, 12);
    gpu::fields::note_demand(mixed, Purpose::Loupe, 4);
    gpu::fields::note_demand(mixed, Purpose::Tiles, 2);
    gpu::fields::note_demand(mixed, Purpose::Main, 6);
    EXPECT_EQ(gpu::fields::resize(mixed, 17u), 24u) << "12 + 4 + 2, and 12 / 2 more";
    EXPECT_EQ(gpu::fields::resize(mixed, 18u), std::nullopt);
}

TEST(AtlasTiles, ARerenderReusesEverySlotAndNewTilesTakeTheOldestSlots) {
    Atlas atlas;
    atlas.slots = 6;
    const auto first = gpu::fields::assign(atlas, keys(4));
    EXPECT_EQ(first.table, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(first.missing, (std::vector<std::size_t>{0, 1, 2, 3}));
    const auto again = gpu::fields::assign(atlas, keys(4));
    EXPECT_EQ(again.table, first.table);
    EXPECT_TRUE(again.missing.empty()) << "every tile is found";

    // New grain settings: every key differs. Two free slots, then the oldest tiles give theirs up.
    const auto other = gpu::fields::assign(atlas, keys(4, 2));
    EXPECT_EQ(other.table, (std::vector<std::uint32_t>{4, 5, 0, 1}));
    EXPECT_EQ(other.missing.size(), 4u);
    ASSERT_EQ(atlas.tiles.size(), 6u);
    EXPECT_EQ(atlas.tiles.front().second, 1u) << "newest first";

    // Indices without a key (a stock with no fast field) get slot 0 and no tile.
    std::vector<std::optional<film::grain::FieldKey>> sparse = {key_at(0, 512, 3), std::nullopt};
    const auto one = gpu::fields::assign(atlas, sparse);
    EXPECT_EQ(one.table[1], 0u);
    EXPECT_EQ(one.missing, (std::vector<std::size_t>{0}));
    EXPECT_EQ(atlas.tiles.size(), 6u);
}

TEST(AtlasTiles, MissingTilesAreMadeInBlocksOfTheirBoundingRectangles) {
    EXPECT_EQ(gpu::fields::block_step(7, 7), (std::pair<std::uint64_t, std::uint64_t>{4, 2}));
    EXPECT_EQ(gpu::fields::block_step(8, 7), (std::pair<std::uint64_t, std::uint64_t>{1, 1})) << "the reach grew";

    // A span of 5 × 3 tiles from tile (2, 1); slots 100 + t.
    const TileSpan span{2, 1, 5, 3};
    std::vector<std::uint32_t> table;
    for (std::uint32_t t = 0; t < 15; ++t) table.push_back(100 + t);
    std::vector<bool> missing(15, false);
    missing[1] = missing[7] = true;  // (1, 0) and (2, 1): one block, a 2 × 2 rectangle
    missing[14] = true;              // (4, 2): the next row of blocks, the second block
    const auto made = gpu::fields::blocks(span, {4, 2}, missing, table);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].tile_x, 3u);
    EXPECT_EQ(made[0].tile_y, 1u);
    EXPECT_EQ(made[0].across, 2u);
    EXPECT_EQ(made[0].down, 2u);
    EXPECT_EQ(made[0].slots, (std::vector<std::uint32_t>{101, LEAVE, LEAVE, 107})) << "held tiles are left alone";
    EXPECT_EQ(made[1].tile_x, 6u);
    EXPECT_EQ(made[1].tile_y, 3u);
    EXPECT_EQ(made[1].slots, (std::vector<std::uint32_t>{114}));
    EXPECT_TRUE(gpu::fields::blocks(span, {4, 2}, std::vector<bool>(15, false), table).empty());
    EXPECT_EQ(gpu::fields::blocks(span, {1, 1}, std::vector<bool>(15, true), table).size(), 15u);
}

}  // namespace
