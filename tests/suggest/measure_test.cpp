// Photo measurements on small images whose statistics are known.
#include "suggest/measure.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "color_math/color_math.hpp"

namespace {

using suggest::measure::Hue;
using suggest::measure::measure;

// With every pixel the same, all percentiles fall on one value, so the expected statistics can be
// worked out by hand.
image_buf::RgbImage uniform(std::uint32_t w, std::uint32_t h, float r, float g, float b) {
    image_buf::RgbImage image(w, h);
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
        image.data[i * 3] = r;
        image.data[i * 3 + 1] = g;
        image.data[i * 3 + 2] = b;
    }
    return image;
}

TEST(Measure, AUniformGreyHasNoRangeNoColourAndNoClipping) {
    const auto m = measure(uniform(40, 30, 0.18f, 0.18f, 0.18f));
    EXPECT_EQ(m.range, 0.0f);
    EXPECT_EQ(m.lightness_p5, m.lightness_median);
    EXPECT_EQ(m.lightness_median, m.lightness_p95);
    // From the L* formula: 116 times the cube root of 0.18, less 16, is about 49.496. That is why
    // the whole number in the JSON below is 49 and not 50.
    EXPECT_NEAR(m.lightness_median, 49.5f, 0.01f);  // 18 % grey is L* 49.5
    EXPECT_EQ(m.black, 0.0f);
    EXPECT_EQ(m.white, 0.0f);
    EXPECT_EQ(m.colour_mean, 0.0f);
    for (float share : m.hues) EXPECT_EQ(share, 0.0f);
    EXPECT_TRUE(m.monochrome);
    const nlohmann::json json = m.to_json();
    EXPECT_EQ(json["range_stops"], 0.0);
    EXPECT_EQ(json["lightness"]["median"], 49.0);
    EXPECT_EQ(json["hues"]["magenta"], 0.0);
}

TEST(Measure, PureRedIsAllRedWarmAndColourful) {
    const auto m = measure(uniform(16, 16, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.hues[Hue::Red], 1.0f);
    // Hue values serve as indexes into the shares. Starting at Yellow covers all the others
    // because Red comes first.
    for (std::size_t h = Hue::Yellow; h < Hue::HUES; ++h) EXPECT_EQ(m.hues[h], 0.0f);
    EXPECT_NEAR(m.colour_p90, 1.0f, 1e-6f);  // the encoding table's last entry
    EXPECT_NEAR(m.warmth, 1.0f, 1e-6f);
    EXPECT_FALSE(m.monochrome);
    EXPECT_EQ(m.to_json()["colour"]["p90"], 1.0);
    EXPECT_EQ(m.to_json()["warmth"], 1.0);
}

TEST(Measure, RangeCountsDarkerThanATenthOfAPercentAsThat) {
    // 3 % black, 3 % white (linear 1.0 and above), the rest grey.
    image_buf::RgbImage image = uniform(10, 10, 0.2f, 0.2f, 0.2f);
    // Pixels are three floats in a row, so pixel i starts at i * 3 and filling three values sets
    // all its channels.
    for (int i = 0; i < 3; ++i) std::fill_n(image.data.begin() + i * 3, 3, 0.0f);
    for (int i = 97; i < 100; ++i) std::fill_n(image.data.begin() + i * 3, 3, i == 99 ? 5.0f : 1.0f);
    const auto m = measure(image);
    // The dark end is raised to 0.001 and the bright end counts as 1.0, not the single 5.0, which
    // gives log2(1.0 / 0.001), about 9.97 stops, or 10.0 in the JSON.
    EXPECT_NEAR(m.range, std::log2(1000.0f), 1e-4f);
    EXPECT_EQ(m.to_json()["range_stops"], 10.0);
    EXPECT_FLOAT_EQ(m.black, 0.03f);
    EXPECT_FLOAT_EQ(m.white, 0.03f);

    // Values above 1 count fully in the luminance, only as white in display.
    const auto bright = measure(uniform(8, 8, 4.0f, 4.0f, 4.0f));
    // Lightness is not capped at 100: a luminance of 4 gives 116 times the cube root of 4, less
    // 16, about 168.
    EXPECT_NEAR(bright.lightness_p5, 100.0f * color_math::y_to_lstar(4.0f), 1e-3f);
    EXPECT_GT(bright.lightness_p5, 160.0f);
    EXPECT_EQ(bright.white, 1.0f);
    EXPECT_EQ(bright.colour_mean, 0.0f);
}

TEST(Measure, HueSectorsAndTheirBoundaries) {
    // Each sector is 60 degrees wide, centred on its pure hue, and includes its lower edge. A
    // green of 0.49 gives 29.4 degrees, still red, and 0.5 gives 30, already yellow. On the other
    // side a blue of 0.5 gives 330 degrees, red again, and 0.51 gives 329.4, magenta.
    const struct {
        float r, g, b;
        Hue hue;
    } cases[] = {
        {1.0f, 0.0f, 0.0f, Hue::Red},      {1.0f, 0.49f, 0.0f, Hue::Red},     {1.0f, 0.5f, 0.0f, Hue::Yellow},
        {1.0f, 1.0f, 0.0f, Hue::Yellow},   {0.0f, 1.0f, 0.0f, Hue::Green},    {0.0f, 1.0f, 0.5f, Hue::Cyan},
        {0.0f, 0.0f, 1.0f, Hue::Blue},     {1.0f, 0.0f, 1.0f, Hue::Magenta},  {1.0f, 0.0f, 0.5f, Hue::Red},
        {1.0f, 0.0f, 0.51f, Hue::Magenta}, {0.5f, 0.0f, 1.0f, Hue::Magenta},  {0.0f, 0.5f, 1.0f, Hue::Blue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggest::measure::hue_sector(c.r, c.g, c.b), c.hue) << c.r << " " << c.g << " " << c.b;
}

TEST(Measure, ALargeImageMeasuresAsItsReduction) {
    image_buf::RgbImage image(1200, 700);
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            float* p = image.row(y) + x * 3;
            // The channels vary independently, red by column, green by row and blue in a fine
            // pattern, so a different way of reducing the image would show in the numbers.
            p[0] = float(x) / 1200.0f;
            p[1] = float(y) / 700.0f * 0.6f;
            p[2] = float((x * 7 + y * 3) % 100) / 100.0f;
        }
    // The results must match exactly, without a tolerance, so measure has to reduce a large image
    // the same way as downscaled(512) does.
    const auto whole = measure(image), reduced = measure(image.downscaled(512));
    EXPECT_EQ(whole.to_json(), reduced.to_json());
    EXPECT_EQ(whole.range, reduced.range);
    EXPECT_EQ(whole.hues, reduced.hues);
    EXPECT_EQ(measure(image).to_json(), whole.to_json());  // and again, the same
}

TEST(Measure, ToJsonRoundsEachFieldAndWritesNullForWhatIsNotANumber) {
    // Many values sit on a rounding boundary: halves go away from zero, so 12.5 becomes 13, 6.25
    // becomes 6.3 and -0.025 becomes -0.03. The number of decimals differs by field: none for
    // lightness, one for the range, three for clipping and two for the rest.
    suggest::measure::Measurements m;
    m.range = 6.25f;
    m.lightness_p5 = 12.5f;
    m.lightness_median = std::nanf("");
    m.lightness_p95 = 97.49f;
    m.black = 0.0125f;
    m.white = 0.00049f;
    m.colour_mean = 0.125f;
    m.colour_p90 = 0.456f;
    m.warmth = -0.025f;
    m.hues = {0.5f, 0.25f, 0.125f, 0.125f, 0.0f, 0.0f};
    m.monochrome = false;
    // The keys appear in alphabetical order because nlohmann::json sorts its objects, so the hues
    // are not in the order of the array above.
    EXPECT_EQ(m.to_json().dump(),
              "{\"clipped\":{\"black\":0.013,\"white\":0.0},\"colour\":{\"mean\":0.13,\"p90\":0.46},"
              "\"hues\":{\"blue\":0.0,\"cyan\":0.13,\"green\":0.13,\"magenta\":0.0,\"red\":0.5,\"yellow\":0.25},"
              "\"lightness\":{\"median\":null,\"p5\":13.0,\"p95\":97.0},\"monochrome\":false,\"range_stops\":6.3,"
              "\"warmth\":-0.03}");
}

}  // namespace
