/*
 * Checks how a photo is placed on an Instagram canvas and how the canvas is then filled.
 * Layout::make turns a canvas, a photo size and a border percentage into whole-pixel sizes and
 * offsets, compared against a table of worked results. Its layout then drives compose, whose
 * output is walked pixel by pixel. The last test covers the text names of canvases and
 * backgrounds.
 */
#include "export/instagram.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using export_::instagram::Background;
using export_::instagram::Canvas;
using export_::instagram::Layout;

// expected lists canvas width and height, photo width and height, then the photo's x and y. For
// 6000x4000 with border 4, the margin is 4% of 1080, 43 pixels, leaving 994; the height is 994 *
// 4000 / 6000 = 663, and y is (1440 - 663) / 2 = 388, rounded down.
struct Case {
    const char* name;
    Canvas canvas;
    std::uint32_t w, h;
    float border;
    Layout expected;
};

TEST(InstagramLayout, PlacesThePhotoWithoutCroppingOrEnlarging) {
    const Case cases[] = {
        {"landscape 3:4", Canvas::Portrait3x4, 6000, 4000, 4, {1080, 1440, 994, 663, 43, 388}},
        {"portrait 3:4", Canvas::Portrait3x4, 4000, 6000, 4, {1080, 1440, 903, 1354, 88, 43}},
        {"portrait 4:5", Canvas::Portrait4x5, 4000, 6000, 4, {1080, 1350, 843, 1264, 118, 43}},
        {"no border reaches the edge", Canvas::Portrait3x4, 4000, 6000, 0, {1080, 1440, 960, 1440, 60, 0}},
        {"widest border", Canvas::Portrait4x5, 6000, 4000, 15, {1080, 1350, 756, 504, 162, 423}},
        {"small photo not enlarged", Canvas::Portrait3x4, 800, 600, 4, {1080, 1440, 800, 600, 140, 420}},
        {"exact fit fills the canvas", Canvas::Portrait3x4, 3000, 4000, 0, {1080, 1440, 1080, 1440, 0, 0}},
        {"one pixel", Canvas::Portrait3x4, 1, 1, 4, {1080, 1440, 1, 1, 539, 719}},
        {"negative border is 0", Canvas::Portrait3x4, 4000, 6000, -5, {1080, 1440, 960, 1440, 60, 0}},
        {"border above 15 is 15", Canvas::Portrait4x5, 6000, 4000, 40, {1080, 1350, 756, 504, 162, 423}},
        {"NaN border is 0", Canvas::Portrait3x4, 4000, 6000, std::numeric_limits<float>::quiet_NaN(),
         {1080, 1440, 960, 1440, 60, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Layout::make(c.canvas, c.w, c.h, c.border), c.expected) << c.name;
    }
}

TEST(InstagramLayout, ComposeFillsTheBorderWithPureWhiteOrBlack) {
    const Layout layout = Layout::make(Canvas::Portrait4x5, 2, 1, 4);
    // The samples 2.0 and -1.0 lie outside 0 to 1 on purpose: compose must copy them unchanged,
    // not clamp them.
    const std::vector<float> photo = {0.25f, 0.5f, 0.75f, 2.0f, -1.0f, 0.5f};
    for (auto [bg, fill] : {std::pair{Background::White, 1.0f}, std::pair{Background::Black, 0.0f}}) {
        const auto canvas = layout.compose(photo, bg);
        ASSERT_EQ(canvas.size(), std::size_t(1080) * 1350 * 3);
        std::size_t photo_values = 0;
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            for (std::uint32_t x = 0; x < layout.width; ++x) {
                const float* p = &canvas[(std::size_t(y) * layout.width + x) * 3];
                const bool inside = y == layout.y && x >= layout.x && x < layout.x + 2;
                if (inside) {
                    const float* src = &photo[(x - layout.x) * 3];
                    EXPECT_EQ(p[0], src[0]);
                    EXPECT_EQ(p[1], src[1]);
                    EXPECT_EQ(p[2], src[2]);
                    photo_values += 3;
                } else if (p[0] != fill || p[1] != fill || p[2] != fill) {
                    FAIL() << "border pixel " << x << "," << y << " is not the background";
                }
            }
        }
        // Six values must have been met, or a photo placed off the canvas would pass as plain
        // background.
        EXPECT_EQ(photo_values, photo.size());
    }
}

TEST(InstagramLayout, StoredNamesAreExact) {
    EXPECT_EQ(export_::instagram::canvas_from_text("portrait4x5"), Canvas::Portrait4x5);
    EXPECT_EQ(export_::instagram::canvas_from_text("Portrait4x5"), std::nullopt);
    EXPECT_EQ(export_::instagram::background_from_text("black"), Background::Black);
    EXPECT_EQ(export_::instagram::background_from_text("0"), std::nullopt);
}

}  // namespace
