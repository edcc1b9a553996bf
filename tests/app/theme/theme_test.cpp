/*
 * Checks the theme's plain values without opening a window: accent colours and labels, greys
 * computed from a lightness, font family lists, and conversion of premultiplied colours. The
 * current accent and the language are globals, so the accent test sets both back to fixed values
 * before it ends.
 */
#include "app/theme/theme.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace app::theme {
namespace {

TEST(Accent, ColoursLabelsAndTheCurrentOne) {
    EXPECT_EQ(color(Accent::Amber), (Color32{224, 168, 74, 255}));
    EXPECT_EQ(color(Accent::Blue), (Color32{148, 166, 228, 255}));
    // The index is a plain number, so it can hold a value with no matching accent; 9 must still
    // give a colour.
    CURRENT_ACCENT = 9;
    EXPECT_EQ(accent_color(), color(Accent::White)) << "out of range paints white";
    CURRENT_ACCENT = std::uint8_t(Accent::Green);
    EXPECT_EQ(accent_color(), (Color32{140, 197, 154, 255}));
    CURRENT_ACCENT = 0;
    i18n::set_language(i18n::Lang::English);
    EXPECT_EQ(label(Accent::Purple), "Grape");
    i18n::set_language(i18n::Lang::Spanish);
    EXPECT_EQ(label(Accent::Purple), "Uva");
    i18n::set_language(i18n::Lang::English);
}

TEST(GreyOfLightness, CieLightnessToSrgbGrey) {
    struct Case {
        float lightness;
        std::uint8_t level;
    };
    // Lightness is clamped to 0..100 first, so 150 gives 255 and -20 gives 0. For 50, luminance is
    // ((50 + 16) / 116)^3, about 0.184, which the sRGB curve turns into 0.466, or level 119. The 5
    // lies on the straight part of the lightness curve, below 8.
    const Case cases[] = {{0, 0}, {100, 255}, {150, 255}, {-20, 0}, {50, 119}, {5, 17}, {25, 59}};
    for (const Case& c : cases) {
        EXPECT_EQ(grey_of_lightness(c.lightness), (Color32{c.level, c.level, c.level, 255})) << c.lightness;
    }
    // NaN fails every ordered comparison, so it needs a defined result of its own: black.
    EXPECT_EQ(grey_of_lightness(std::nanf("")), (Color32{0, 0, 0, 255}));
}

TEST(Fonts, FamiliesFallBackToInterThenTheDefaults) {
    window::Fonts fonts;
    install_fonts(fonts);
    const auto& f = fonts.definitions().families;
    using Names = std::vector<std::string>;
    EXPECT_EQ(f.at(std::string(window::PROPORTIONAL)), (Names{"Inter", "DejaVu Sans"}));
    EXPECT_EQ(f.at(std::string(BOLD)), (Names{"Inter SemiBold", "Inter", "DejaVu Sans"}));
    EXPECT_EQ(f.at(std::string(DISPLAY)), (Names{"League Spartan Medium", "Inter", "DejaVu Sans"}));
    for (const char* name : {"Inter", "Inter SemiBold", "League Spartan Medium", "DejaVu Sans"}) {
        const auto* data = fonts.definitions().font(name);
        ASSERT_NE(data, nullptr) << name;
        EXPECT_GT(data->bytes.size(), 40000u) << name;
    }
}

TEST(Colours, PremultipliedToStraight) {
    // Undoing the premultiplication divides by alpha: 235 * 255 / 235 = 255. With alpha 0 there is
    // nothing to divide by, and the result stays all zero.
    EXPECT_EQ(straight({235, 235, 235, 235}), (Color32{255, 255, 255, 235}));
    EXPECT_EQ(straight({0, 0, 0, 160}), (Color32{0, 0, 0, 160}));
    EXPECT_EQ(straight({0, 0, 0, 0}), (Color32{0, 0, 0, 0}));
}

}  // namespace
}  // namespace app::theme
