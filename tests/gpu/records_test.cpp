// The records shared with the shaders, the dispatch grid, the readback's
// encoding and the fault watch: no device needed.
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "color_math/color_math.hpp"
#include "gpu/faults.hpp"
#include "gpu/look.hpp"
#include "gpu/op.hpp"
#include "gpu/renderer.hpp"

namespace {

// The name is there for the failure message, since all rows go through one loop.
struct Offset {
    const char* field;
    std::size_t actual;
    std::size_t expected;
};

TEST(Records, OpAndLookLieWhereTheShadersReadThem) {
    // The gaps are padding to 16-byte vectors: taps_down ends at 56 but s starts at 64. Op.k fills
    // the last 2,048 bytes, which is 512 floats, the kernel limit tested below. Adding or resizing
    // a field can shift the ones after it, so the shaders' declarations must change along with it.
    const Offset offsets[] = {
        {"Op.w", offsetof(gpu::Op, w), 0},
        {"Op.h", offsetof(gpu::Op, h), 4},
        {"Op.channels", offsetof(gpu::Op, channels), 8},
        {"Op.mode", offsetof(gpu::Op, mode), 12},
        {"Op.ox", offsetof(gpu::Op, ox), 16},
        {"Op.oy", offsetof(gpu::Op, oy), 20},
        {"Op.seed", offsetof(gpu::Op, seed), 24},
        {"Op.radius", offsetof(gpu::Op, radius), 28},
        {"Op.taps", offsetof(gpu::Op, taps), 32},
        {"Op.src_w", offsetof(gpu::Op, src_w), 36},
        {"Op.margin", offsetof(gpu::Op, margin), 40},
        {"Op.tile", offsetof(gpu::Op, tile), 44},
        {"Op.tiles_x", offsetof(gpu::Op, tiles_x), 48},
        {"Op.taps_down", offsetof(gpu::Op, taps_down), 52},
        {"Op.s", offsetof(gpu::Op, s), 64},
        {"Op.m", offsetof(gpu::Op, m), 80},
        {"Op.k", offsetof(gpu::Op, k), 128},
        {"Op size", sizeof(gpu::Op), 2176},
        {"Look.matrix", offsetof(gpu::Look, matrix), 0},
        {"Look.mono_weights", offsetof(gpu::Look, mono_weights), 48},
        {"Look.neutral_weights", offsetof(gpu::Look, neutral_weights), 64},
        {"Look.tint", offsetof(gpu::Look, tint), 80},
        {"Look.top", offsetof(gpu::Look, top), 96},
        {"Look.flags", offsetof(gpu::Look, flags), 112},
        {"Look.flags2", offsetof(gpu::Look, flags2), 128},
        {"Look.colour", offsetof(gpu::Look, colour), 144},
        {"Look.ranges", offsetof(gpu::Look, ranges), 160},
        {"Look.consts", offsetof(gpu::Look, consts), 176},
        {"Look.consts2", offsetof(gpu::Look, consts2), 192},
        {"Look.grain", offsetof(gpu::Look, grain), 208},
        {"Look.bands", offsetof(gpu::Look, bands), 224},
        {"Look.tweaks", offsetof(gpu::Look, tweaks), 240},
        {"Look.inverse", offsetof(gpu::Look, inverse), 496},
        {"Look.interimage", offsetof(gpu::Look, interimage), 544},
        {"Look.adjacency", offsetof(gpu::Look, adjacency), 592},
        {"Look.adjacency_gain", offsetof(gpu::Look, adjacency_gain), 608},
        {"Look.floor", offsetof(gpu::Look, floor), 624},
        {"Look.lut", offsetof(gpu::Look, lut), 640},
        {"Look.lut_lstar", offsetof(gpu::Look, lut_lstar), 17024},
        {"Look.density", offsetof(gpu::Look, density), 33408},
        {"Look.response", offsetof(gpu::Look, response), 49792},
        {"Look.spectral_range", offsetof(gpu::Look, spectral_range), 49840},
        {"Look.spectral", offsetof(gpu::Look, spectral), 49856},
        {"Look size", sizeof(gpu::Look), 109392},
    };
    for (const Offset& o : offsets) EXPECT_EQ(o.actual, o.expected) << o.field;
}

TEST(Records, TheKernelFillsTapByTapAndRefusesMoreThanFitsOneDispatch) {
    std::vector<float> taps(483);
    // Each tap holds its index plus one, so a misplaced tap shows by its value and no filled tap
    // can be mistaken for the zero behind the end.
    for (std::size_t j = 0; j < taps.size(); ++j) taps[j] = float(j + 1);
    gpu::Op op = gpu::Op::plain(10, 4);
    EXPECT_EQ(op.src_w, 10u);
    EXPECT_EQ(op.channels, 1u);
    ASSERT_TRUE(op.set_kernel(taps));
    // The radius is the number of taps on either side of the middle one: (483 - 1) / 2 = 241. 483
    // is not a multiple of four, so the last vector has one lane left over, and that lane, tap
    // 483, reads as zero.
    EXPECT_EQ(op.taps, 483u);
    EXPECT_EQ(op.radius, 241u);
    EXPECT_EQ(op.k[1][2], 7.0f);  // tap 6 sits at vector 1, lane 2
    EXPECT_EQ(op.tap(482), 483.0f);
    EXPECT_EQ(op.tap(483), 0.0f);
    EXPECT_TRUE(op.set_kernel(std::vector<float>(512, 1.0f)));
    // 512 taps fill the record exactly; 513 are turned down before the count is touched, so taps
    // still belongs to the accepted kernel.
    EXPECT_FALSE(op.set_kernel(std::vector<float>(513, 1.0f)));
    EXPECT_EQ(op.taps, 512u) << "a refused kernel changes nothing";
}

TEST(Records, TheGridSpillsIntoRowsPastTheLargestWidth) {
    struct Case {
        std::uint64_t n;
        gpu::Grid grid;
    };
    // A group runs 256 threads and one axis takes 65,535 groups, so the count is rounded up to
    // groups first and then to rows. For 72,000,000 values that is 281,250 groups, or 4.3 rows,
    // hence 5; the surplus threads have no value to work on.
    const Case cases[] = {
        {0, {1, 1, 1}},  // one group whose threads all return at once
        {1, {1, 1, 1}},
        {256, {1, 1, 1}},
        {257, {2, 1, 1}},
        {256ull * 65535, {65535, 1, 1}},
        {256ull * 65535 + 1, {65535, 2, 1}},
        {6000ull * 4000 * 3, {65535, 5, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(gpu::grid_for(c.n), c.grid) << c.n;
}

TEST(Records, ReadbackEncodesLikeTheProcessorAndKeepsWhatLiesOutside) {
    // Outside 0..1 the exact curve on |v| with v's sign: 1.5 is not clipped to 1.
    EXPECT_FLOAT_EQ(gpu::readback_encode(1.5f), 1.055f * std::pow(1.5f, 1.0f / 2.4f) - 0.055f);
    EXPECT_GT(gpu::readback_encode(1.5f), 1.0f);
    EXPECT_FLOAT_EQ(gpu::readback_encode(-0.5f), -(1.055f * std::pow(0.5f, 1.0f / 2.4f) - 0.055f));
    EXPECT_FLOAT_EQ(gpu::readback_encode(-0.001f), -12.92f * 0.001f);
    // NaN must come back as NaN, not turn into a valid-looking colour.
    EXPECT_TRUE(std::isnan(gpu::readback_encode(std::numeric_limits<float>::quiet_NaN())));
    // Inside, the shared table at √v × 4096, interpolated.
    const auto& table = color_math::ENCODE();
    for (float v : {0.0f, 0.25f, 0.5f, 0.7f, 1.0f}) {
        const float t = std::sqrt(v) * 4096.0f;
        // At v = 1, t is 4096 and the cap makes i 4095, so the line runs to table[4096] with a
        // fraction of 1; without the cap table[4097] would be read. At 0.25, t is exactly 2048 and
        // the fraction is 0.
        const std::size_t i = std::min<std::size_t>(std::size_t(t), 4095);
        EXPECT_FLOAT_EQ(gpu::readback_encode(v), table[i] + (t - float(i)) * (table[i + 1] - table[i])) << v;
    }
}

TEST(Faults, OnlyTheFirstErrorIsKeptAndALossSticks) {
    const auto faults = gpu::faults::Faults::watch();
    EXPECT_FALSE(faults.take());
    // take empties the slot, so the first error is handed out once and the second is not found
    // behind it.
    faults.error("first");
    faults.error("second");
    auto taken = faults.take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, gpu::Fault::Kind::Error);
    EXPECT_EQ(taken->text, "first");
    EXPECT_FALSE(faults.take()) << "the second was logged, not kept";

    // A loss overrides the error already waiting, and a second loss does not replace its text.
    // Unlike an error it survives take, so later callers learn that the device is gone too.
    faults.error("behind");
    faults.lost("DeviceLost: gone");
    faults.lost("again");
    for (int i = 0; i < 3; ++i) {
        taken = faults.take();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->kind, gpu::Fault::Kind::Lost);
        EXPECT_EQ(taken->text, "DeviceLost: gone");
    }
    EXPECT_TRUE(faults.any());
}

TEST(Faults, DebugTextQuotesAndEscapes) {
    EXPECT_EQ(gpu::debug_text({gpu::Fault::Kind::Error, "kernel of 600 taps"}), "Error(\"kernel of 600 taps\")");
    // Quotes and the newline come out as backslash sequences, so the text stays on one line.
    EXPECT_EQ(gpu::debug_text({gpu::Fault::Kind::Lost, "say \"no\"\n"}), "Lost(\"say \\\"no\\\"\\n\")");
}

}  // namespace
