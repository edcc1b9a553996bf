/*
 * Checks the content items a tool answers with: plain text, indented JSON and JPEG previews.
 * Previews make a full round trip, from a float image through the encoder and back through the
 * fixture's decoder, so size and brightness are judged on what a client would receive.
 */
#include "mcp/content.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "color_math/color_math.hpp"
#include "fixtures.hpp"

namespace {

using mcp::Json;

TEST(Content, TextAndPrettyItems) {
    EXPECT_EQ(mcp::content::text("hi \"you\""), Json::parse("{\"type\":\"text\",\"text\":\"hi \\\"you\\\"\"}"));
    EXPECT_EQ(mcp::content::pretty(Json::object())["text"], "{}");
    EXPECT_EQ(mcp::content::pretty(Json::array())["text"], "[]");
    // Keys are sorted, the indent is two spaces and 70.0 keeps its decimal point; empty containers
    // stay on one line.
    EXPECT_EQ(mcp::content::pretty(Json{{"b", 1.5}, {"a", {true, 70.0}}})["text"],
              "{\n  \"a\": [\n    true,\n    70.0\n  ],\n  \"b\": 1.5\n}");
}

TEST(Content, PreviewIsReducedNeverEnlargedAndDecodesToItsSize) {
    struct Case {
        // `side` limits the longer side. 4000 × 3000 shrinks by 1024/4000 to 1024 × 768, and 3000
        // × 1 keeps a height of 1 where scaling alone would give about 0.34.
        std::uint32_t width, height, side, out_width, out_height;
    } cases[] = {{600, 400, 1024, 600, 400}, {4000, 3000, 1024, 1024, 768}, {3000, 1, 1024, 1024, 1}, {1024, 1024, 1024, 1024, 1024}};
    for (const Case& c : cases) {
        image_buf::RgbImage image(c.width, c.height);
        for (std::size_t i = 0; i < image.data.size(); ++i) image.data[i] = float(i % 97) / 96.0f;
        auto preview = mcp::content::preview(image, c.side);
        ASSERT_TRUE(preview) << preview.error();
        EXPECT_EQ(preview->width, c.out_width);
        EXPECT_EQ(preview->height, c.out_height);
        EXPECT_EQ(preview->item.size(), 3u);
        image_buf::RgbImage decoded = mcp_fixtures::decode_item(preview->item);
        EXPECT_EQ(decoded.width, c.out_width);
        EXPECT_EQ(decoded.height, c.out_height);
    }
}

TEST(Content, PreviewBytesAreClampedAndRounded) {
    // A flat field survives JPEG compression to within a step.
    struct Case {
        // 0.5 × 255 = 127.5 rounds up to 128; values outside 0 to 1 go to the nearest end, and NaN
        // becomes 0.
        float value;
        int byte;
    } cases[] = {{-0.2f, 0}, {0.5f, 128}, {1.7f, 255}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        image_buf::RgbImage image(16, 16, std::vector<float>(16 * 16 * 3, c.value));
        auto preview = mcp::content::preview(image, 1024);
        ASSERT_TRUE(preview);
        image_buf::RgbImage decoded = mcp_fixtures::decode_item(preview->item);
        // The decoder gives linear light; back to the display byte.
        const float linear = decoded.data[0];
        const int byte = int(std::lround(255.0 * color_math::linear_to_srgb_exact(linear)));
        EXPECT_NEAR(byte, c.byte, 1) << c.value;
    }
}

}  // namespace
