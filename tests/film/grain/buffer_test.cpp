#include "film/grain/buffer.hpp"

#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace buffer = film::grain::buffer;

// Kept blocks are handed out again, but never one that is still in use.
TEST(GrainBuffer, PooledPlanesNeverOverlapWhileAlive) {
    const std::size_t n = 600 * 500;  // above the pooling threshold
    std::vector<buffer::Buffer> live;
    for (int round = 0; round < 3; ++round) {
        const std::size_t base = live.size();
        for (std::size_t k = 0; k < 8; ++k) {
            live.emplace_back(n + k * 7);  // neighbouring sizes share a size class
            live.back().back() = float(k);
        }
        std::set<const float*> seen;
        for (const auto& b : live) EXPECT_TRUE(seen.insert(b.data()).second);
        for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(live[base + k].back(), float(k));
        live.erase(live.begin(), live.begin() + 5);  // released blocks go back to the pool
        for (auto& b : live) b.resize(b.size() + 1, 0.0f);  // growth moves into fresh blocks
    }
    buffer::Buffer small(10, 2.0f);  // small planes bypass the pool
    EXPECT_EQ(small[9], 2.0f);
}

// A kept block serves a somewhat smaller plane, never a larger one nor one
// that would leave most of it idle, and goes back to the pool with its own
// size: the full-size plane after it gets the same block again. A plane no
// kept block holds frees the kept blocks smaller than it first (the heap may
// then hand their memory out again, so its address says nothing).
TEST(GrainBuffer, KeptBlocksServeSmallerPlanesAndKeepTheirSize) {
    buffer::release_kept();
    const std::size_t n = 1 << 20;  // 4 MB of floats
    const float* block = nullptr;
    {
        buffer::Buffer whole(n);
        block = whole.data();
    }
    enum class Block { Same, Other, Fresh };
    struct Case {
        const char* what;
        std::size_t floats;
        Block block;
    };
    const Case cases[] = {
        {"a tenth smaller", n - n / 10, Block::Same},
        {"the full size after the smaller one", n, Block::Same},
        {"less than three quarters", n / 2, Block::Other},
        {"larger", n + n / 4, Block::Fresh},
    };
    for (const Case& c : cases) {
        buffer::Buffer plane(c.floats);
        plane.back() = 1.0f;
        switch (c.block) {
            case Block::Same: EXPECT_EQ(plane.data(), block) << c.what; break;
            case Block::Other: EXPECT_NE(plane.data(), block) << c.what; break;
            case Block::Fresh: EXPECT_EQ(buffer::kept_bytes(), 0u) << c.what << ": smaller kept blocks freed"; break;
        }
    }
    buffer::release_kept();
}
