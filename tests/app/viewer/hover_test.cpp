/*
 * Checks which settings the viewer shows while the pointer rests on a film, a picker value or a
 * style. One Hover object gathers the sources step by step, so each check relies on the fields set
 * before it.
 */
#include "app/viewer/hover.hpp"

#include <gtest/gtest.h>


namespace app::hover {
namespace {

using film::params::FilmParams;
using film::stock::Stock;

TEST(Hover, FilmThenPreviewThenStyleThenTheSettings) {
    preferences::Defaults defaults;
    FilmParams photo = FilmParams::defaults_for(Stock::Portra400);
    FilmParams grainy = photo;
    grainy.amount = 90;
    // Captures the grain group alone, so the amount of 90 is the difference it brings to the
    // photo.
    style::Style hovered = style::Style::capture(grainy, "Grainy", std::array{style::Group::Grain});

    Hover h;
    EXPECT_EQ(h.shown(photo, defaults, nullptr), photo);
    EXPECT_EQ(h.shown(photo, defaults, &hovered).amount, 90) << "a hovered style, with nothing else hovered";
    h.preview = [](FilmParams p) {
        p.amount = 10;
        return p;
    };
    EXPECT_EQ(h.shown(photo, defaults, &hovered).amount, 10) << "the picker's value wins over the style";
    h.stock = Stock::Portra400;
    EXPECT_EQ(h.shown(photo, defaults, &hovered).amount, 10) << "the photo's own film is no change";
    h.stock = Stock::Velvia50;
    FilmParams shown = h.shown(photo, defaults, &hovered);
    // The whole result is compared, which also shows that neither the preview's 10 nor the style's
    // 90 is mixed in.
    EXPECT_EQ(shown, defaults.with_film(photo, Stock::Velvia50)) << "another film wins over everything";
    h.clear();
    EXPECT_TRUE(h.empty());
}

}  // namespace
}  // namespace app::hover
