/*
 * Checks the strip of film formats: how strip_layout turns the panel's width into a scale and five
 * cell widths, where frame_rect puts a format's frame, and the words texts gives for a format.
 */
#include "app/panel/develop/format_picker.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "i18n/i18n.hpp"

namespace {

using namespace app::panel::format;

// The first width, 169.44, is exactly the strip's own total, so a panel with nothing to spare
// still gets the full scale. The five widths add up to 145.44; the other 24 of the total lie
// outside them.
TEST(FormatStrip, WidePanelKeepsTheScale) {
    for (float a : {169.44f, 232.0f}) {
        const StripLayout l = strip_layout(a);
        EXPECT_FLOAT_EQ(l.scale, 0.44f);
        EXPECT_FLOAT_EQ(l.widths[0], 20.0f);
        EXPECT_FLOAT_EQ(l.widths[1], 20.0f);
        EXPECT_FLOAT_EQ(l.widths[2], 20.0f);
        EXPECT_FLOAT_EQ(l.widths[3], 28.64f);
        EXPECT_FLOAT_EQ(l.widths[4], 56.8f);
        EXPECT_FLOAT_EQ(l.total, 169.44f);
    }
}

TEST(FormatStrip, NarrowPanelShrinksTheScaleToJustUnderAFifth) {
    const StripLayout l = strip_layout(130.0f);
    EXPECT_LT(l.scale, 0.2f);
    EXPECT_GT(l.scale, 0.19f);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(l.widths[i], 20.0f) << i;
    EXPECT_GT(l.total, 130.0f) << "slightly wider than the room it has";
}

TEST(FormatStrip, FramesStandOnOneBaseline) {
    const window::Rect mm35 = frame_rect(2, 0.44f, 100.0f, 45.0f);
    EXPECT_EQ(mm35.max.y, 40.0f);
    // At 0.44 the frame is 15.84 by 10.56: the top, 29.44, rounds to 29 and the sides, 92.08 and
    // 107.92, to 92 and 108.
    EXPECT_EQ(mm35.min.y, std::round(40.0f - 0.44f * 24.0f));
    EXPECT_EQ(mm35.min.x, std::round(100.0f - 0.44f * 18.0f));
    EXPECT_EQ(mm35.max.x, std::round(100.0f + 0.44f * 18.0f));
    EXPECT_EQ(frame_rect(4, 0.44f, 100.0f, 45.0f).max.y, 44.0f);
    EXPECT_EQ(block_height(20, 5), 70.0f);
}

TEST(FormatStrip, Texts) {
    const i18n::Lang before = i18n::language();
    i18n::set_language(i18n::Lang::English);
    const Texts t = texts(film::params::FilmFormat::Mm35);
    EXPECT_EQ(t.short_text, "35");
    EXPECT_EQ(t.name, "35 mm");
    EXPECT_EQ(t.size, "36 × 24 mm");
    EXPECT_EQ(texts(film::params::FilmFormat::Large4x5).name, "4×5″");
    EXPECT_EQ(texts(film::params::FilmFormat::Pocket110).short_text, "110");
    i18n::set_language(before);
}

}  // namespace
