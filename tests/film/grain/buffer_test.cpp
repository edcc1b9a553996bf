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
