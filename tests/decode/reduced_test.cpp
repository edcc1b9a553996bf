// Decoding at a reduced DCT scale: the chosen scale, the whole photo's
// upright size, and formats that come whole.
#include <gtest/gtest.h>

#include "decode/decode.hpp"
#include "decode/fixtures.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;

fixtures::Jpeg flat_jpeg(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
    fixtures::Jpeg j;
    j.width = w;
    j.height = h;
    j.samples.assign(std::size_t(w) * h * 3, value);
    return j;
}

TEST(LoadReduced, TheSmallestScaleThatKeepsTheLongSide) {
    const fs::path dir = testing_support::fresh_dir("reduced-scale");
    fixtures::write_jpeg(dir / "a.jpg", flat_jpeg(200, 100, 128));
    struct Case {
        std::uint32_t at_least, width, height;
    } cases[] = {{0, 200, 100}, {200, 200, 100}, {101, 200, 100}, {100, 100, 50}, {50, 50, 25}, {26, 50, 25}, {25, 25, 13}, {1, 25, 13}};
    auto full = decode::load(dir / "a.jpg");
    ASSERT_TRUE(full);
    for (const Case& c : cases) {
        auto r = decode::load_reduced(dir / "a.jpg", c.at_least);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->image.width, c.width) << c.at_least;
        EXPECT_EQ(r->image.height, c.height) << c.at_least;
        EXPECT_EQ(r->width, 200u);
        EXPECT_EQ(r->height, 100u);
        EXPECT_NEAR(r->image.data[0], full->data[0], 1e-3) << "the same light, fewer pixels";
    }
}

TEST(LoadReduced, TheFullSizeIsUpright) {
    const fs::path dir = testing_support::fresh_dir("reduced-turned");
    fixtures::Jpeg turned = flat_jpeg(200, 100, 90);
    turned.orientation = 6;
    fixtures::write_jpeg(dir / "turned.jpg", turned);
    auto r = decode::load_reduced(dir / "turned.jpg", 50);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->image.width, 25u);
    EXPECT_EQ(r->image.height, 50u);
    EXPECT_EQ(r->width, 100u);
    EXPECT_EQ(r->height, 200u);
}

TEST(LoadReduced, OtherFormatsAndDamagedFiles) {
    const fs::path dir = testing_support::fresh_dir("reduced-other");
    fixtures::Png png;
    png.width = 64;
    png.height = 32;
    png.samples.assign(64 * 32 * 3, 1000);
    png.depth = 16;
    fixtures::write_png(dir / "a.png", png);
    auto r = decode::load_reduced(dir / "a.png", 8);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->image.width, 64u);
    EXPECT_EQ(r->width, 64u);

    fixtures::write_bytes(dir / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2});
    auto bad = decode::load_reduced(dir / "bad.jpg", 8);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), fixtures::text("decode.damaged"));
}

}  // namespace
