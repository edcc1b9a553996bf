#include "app/workers/display_image.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "color_math/color_math.hpp"

namespace app {
namespace {

TEST(ToColorImage, EncodesThroughTheSrgbTable) {
    // One row of telling samples, three per pixel.
    image_buf::RgbImage image(4, 1, {-1.0f, 0.0f, 2.0f,                // clipped to 0 and 255
                                     0.5f, 0.18f, 1.0f,                 // mid grey, 18 % grey, white
                                     std::nanf(""), 1e-6f, 0.0031308f,  // NaN counts as 0
                                     0.999f, 0.25f, 0.75f});
    window::ColorImage out = to_color_image(image);
    ASSERT_EQ(out.width, 4u);
    ASSERT_EQ(out.height, 1u);
    ASSERT_EQ(out.rgba.size(), 16u);
    EXPECT_EQ(out.pixel(0, 0)[0], 0);
    EXPECT_EQ(out.pixel(0, 0)[2], 255);
    EXPECT_EQ(out.pixel(2, 0)[0], 0);
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out.pixel(x, 0)[3], 255) << "opaque";
    // Within one step of the exact curve everywhere inside 0..1.
    for (std::size_t i = 3; i < 12; ++i) {
        float v = image.data[i];
        if (std::isnan(v)) continue;
        float exact = color_math::linear_to_srgb_exact(std::clamp(v, 0.0f, 1.0f)) * 255.0f;
        EXPECT_NEAR(out.rgba[(i / 3) * 4 + i % 3], exact, 1.0) << v;
    }
    EXPECT_NEAR(out.pixel(1, 0)[0], 188, 1);
}

TEST(ToColorImage, SizesAndTheSplitIntoRows) {
    image_buf::RgbImage one(1, 1, {0.5f, 0.5f, 0.5f});
    auto small = to_color_image(one);
    EXPECT_EQ(small.rgba.size(), 4u);
    EXPECT_TRUE(to_color_image(image_buf::RgbImage{}).empty());
    // Tall enough to be cut into several bands: every row is its own.
    image_buf::RgbImage tall(3, 20000);
    for (std::uint32_t y = 0; y < tall.height; ++y) {
        for (std::uint32_t i = 0; i < 9; ++i) tall.row(y)[i] = float(y % 256) / 255.0f;
    }
    auto out = to_color_image(tall);
    for (std::uint32_t y : {0u, 1u, 5000u, 19999u}) {
        std::uint8_t expect = to_color_image(image_buf::RgbImage(1, 1, {tall.row(y)[0], 0, 0})).rgba[0];
        EXPECT_EQ(out.pixel(2, y)[0], expect) << y;
    }
}

}  // namespace
}  // namespace app
