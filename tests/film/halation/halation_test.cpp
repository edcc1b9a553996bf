/*
 * Follows halation from the film settings to the finished pixels. The first test pins the
 * constants derived from stock and setting. The cache tests cover when a field may be built, which
 * requests share one and which entry is dropped when room runs out. The apply tests run the whole
 * chain of source, field and glow on small synthetic photos and compare the pixels before and
 * after.
 */
#include "film/halation/halation.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "film/adjacency.hpp"
#include "film/profile.hpp"

namespace {

namespace halation = film::halation;
using film::params::FilmFormat;
using film::params::FilmParams;
using film::stock::Stock;

// The 4 x 4 light is centred: a 64 x 48 image has it in columns 30 to 33 and rows 22 to 25. Both
// sides must be at least 4, since h / 2 - 2 is unsigned and would wrap.
image_buf::RgbImage dark_with_light(std::uint32_t w, std::uint32_t h, float light) {
    image_buf::RgbImage img(w, h);
    for (float& v : img.data) v = 0.03f;
    for (std::uint32_t y = h / 2 - 2; y < h / 2 + 2; ++y)
        for (std::uint32_t x = w / 2 - 2; x < w / 2 + 2; ++x)
            for (int c = 0; c < 3; ++c) img.row(y)[3 * x + c] = light;
    return img;
}

// Setting size and full to the longer side describes an uncropped photo at its own scale. Tests
// change y or size afterwards to get a partial view.
film::View whole(const image_buf::RgbImage& img) {
    film::View v;
    v.size = std::max(img.width, img.height);
    v.full = v.size;
    return v;
}

TEST(HalationConstants, RedShareByStock) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    p.halation = 50;
    EXPECT_FLOAT_EQ(halation::constants_for(p).red_amount, 0.05f);
    // The green share is three tenths of the red one: 0.3 * 0.05 = 0.015.
    EXPECT_FLOAT_EQ(halation::constants_for(p).green_amount, 0.015f);
    const auto cine = halation::constants_for(FilmParams::defaults_for(Stock::CineStill800T));
    EXPECT_FLOAT_EQ(cine.red_amount, 0.6f);
    EXPECT_FLOAT_EQ(cine.thickness, 130.0f);
    EXPECT_FLOAT_EQ(cine.index, 1.48f);
}

TEST(HalationCache, WithoutSourceOnlyTheWholePhotoGlows) {
    const auto img = dark_with_light(64, 48, 3.0f);
    halation::Cache cache;
    const halation::HalationConstants k;
    // With no stored source the field comes from the image passed in, and it is handed out without
    // being kept.
    EXPECT_TRUE(cache.field(k, FilmFormat::Mm35, img, whole(img)));
    EXPECT_TRUE(cache.fields.empty());
    film::View crop = whole(img);
    // A view that starts below the top may have lights outside it that the image does not show, so
    // no field is returned.
    crop.y = 4;
    EXPECT_FALSE(cache.field(k, FilmFormat::Mm35, img, crop));
    crop = whole(img);
    // The view claims a longer side of 128 while the image has only 64, so the image cannot be the
    // whole photo.
    crop.size = 128;
    EXPECT_FALSE(cache.field(k, FilmFormat::Mm35, img, crop));
}

TEST(HalationCache, StoredSourceReusesAndEvicts) {
    const auto img = dark_with_light(64, 48, 3.0f);
    halation::Cache cache;
    cache.set_source(std::make_shared<const halation::source::Source>(halation::source::Source::of_size(img, 1024)));
    halation::HalationConstants k;
    const auto first = cache.field(k, FilmFormat::Mm35, img, whole(img));
    ASSERT_TRUE(first);
    k.red_amount = 0.8f;  // amounts are not in the key
    // Comparing pointers proves that the entry was reused; equal contents would not tell it from a
    // rebuilt one.
    EXPECT_EQ(cache.field(k, FilmFormat::Mm35, img, whole(img)).get(), first.get());
    // Another format is another field; band views of the same photo share it.
    film::View band = whole(img);
    band.y = 20;
    const auto medium = cache.field(k, FilmFormat::Medium, img, band);
    EXPECT_NE(medium.get(), first.get());
    EXPECT_EQ(cache.fields.size(), 2u);

    // Together with Mm35 and Medium these make five formats, one more than the cache holds.
    for (FilmFormat f : {FilmFormat::Pocket110, FilmFormat::Half, FilmFormat::Large4x5}) (void)cache.field(k, f, img, band);
    EXPECT_EQ(cache.fields.size(), 4u);  // 35mm, the least recently used, went
    // The test still holds first, so its memory cannot be reused and a different pointer means a
    // new field. Adding it pushes out Medium, by now the least recently used.
    EXPECT_NE(cache.field(k, FilmFormat::Mm35, img, band).get(), first.get());
    EXPECT_EQ(cache.fields.front().first.format, FilmFormat::Mm35);
    const auto large = cache.field(k, FilmFormat::Large4x5, img, band);  // a hit moves to the front
    EXPECT_EQ(cache.fields.front().second.get(), large.get());

    // The same source again keeps the fields; another source drops them.
    cache.set_source(cache.source);
    EXPECT_EQ(cache.fields.size(), 4u);
    // The pixels are the same but the object is new, and that alone empties the cache: sources are
    // told apart by identity, not by content.
    cache.set_source(std::make_shared<const halation::source::Source>(halation::source::Source::of_size(img, 1024)));
    EXPECT_TRUE(cache.fields.empty());
}

TEST(HalationCache, UnlitSourceIsRecordedAsNone) {
    const auto img = dark_with_light(32, 32, 0.5f);
    halation::Cache cache;
    cache.set_source(std::make_shared<const halation::source::Source>(halation::source::Source::of_size(img, 1024)));
    EXPECT_FALSE(cache.field({}, FilmFormat::Mm35, img, whole(img)));
    // The null result takes an entry of its own, so a photo without highlights is remembered too,
    // and asking again adds no second entry.
    ASSERT_EQ(cache.fields.size(), 1u);
    EXPECT_FALSE(cache.fields.front().second);
    EXPECT_FALSE(cache.field({}, FilmFormat::Mm35, img, whole(img)));
    EXPECT_EQ(cache.fields.size(), 1u);
}

struct Applied {
    std::vector<float> before, after;
};

Applied glow_on(Stock stock, float halation_setting, const image_buf::RgbImage& img) {
    FilmParams p = FilmParams::defaults_for(stock);
    p.halation = halation_setting;
    const auto k = halation::constants_for(p);
    const auto src = halation::source::Source::of_size(img, 1024);
    const auto f = halation::field::Field::build(src, k, p.format);
    // Both start as the same pixels. If no field is built, after stays equal to before and the
    // difference checks pass trivially, which is why the tests also demand a visible glow
    // somewhere.
    Applied a{img.data, img.data};
    if (f) halation::apply(a.after, img.data, img.width, whole(img), *f, k, film::profile(stock));
    return a;
}

TEST(HalationApply, BlackAndWhiteGlowIsGrey) {
    const auto img = dark_with_light(96, 96, 3.0f);
    const Applied a = glow_on(Stock::TriX400, 100, img);
    bool glowed = false;
    for (std::size_t i = 0; i < a.after.size(); i += 3) {
        // The change in red serves as the reference that green and blue must match.
        const float d = a.after[i] - a.before[i];
        EXPECT_NEAR(a.after[i + 1] - a.before[i + 1], d, 1e-6f);
        EXPECT_NEAR(a.after[i + 2] - a.before[i + 2], d, 1e-6f);
        EXPECT_GE(d, 0.0f);
        glowed = glowed || d > 1e-4f;
    }
    EXPECT_TRUE(glowed);
}

TEST(HalationApply, InsideALargeClippedAreaNoOwnGlow) {
    image_buf::RgbImage img(96, 96);
    for (float& v : img.data) v = 0.03f;
    for (std::uint32_t y = 20; y < 76; ++y)
        for (std::uint32_t x = 20; x < 76; ++x)
            for (int c = 0; c < 3; ++c) img.row(y)[3 * x + c] = 3.0f;
    const Applied a = glow_on(Stock::TriX400, 100, img);
    // The bright block covers 20 to 75 on both axes, so this pixel is deep inside it, while column
    // 17 below is three pixels beyond its left edge.
    const std::size_t centre = (48 * 96 + 48) * 3;
    EXPECT_NEAR(a.after[centre], a.before[centre], 1e-4f);
    const std::size_t outside = (48 * 96 + 17) * 3;
    EXPECT_GT(a.after[outside] - a.before[outside], 1e-3f);
}

TEST(HalationApply, ScalesWithTheSettingAndHoldsBlueBack) {
    const auto img = dark_with_light(96, 96, 3.0f);
    const Applied half = glow_on(Stock::Portra400, 40, img);
    const Applied full = glow_on(Stock::Portra400, 80, img);
    const auto& profile = film::profile(Stock::Portra400);
    const auto& m = profile.matrix;
    // Applies one row of the stock's matrix to an RGB pixel, giving the exposure of one film
    // layer: row 0 red, row 2 blue. The proportional growth and the blue limit are checked on
    // these layer values, not on RGB.
    auto layer = [&](const std::vector<float>& v, std::size_t p, int row) {
        return m[row][0] * v[p] + m[row][1] * v[p + 1] + m[row][2] * v[p + 2];
    };
    bool red_glow = false;
    for (std::size_t p = 0; p < img.data.size(); p += 3) {
        const float red_half = layer(half.after, p, 0) - layer(half.before, p, 0);
        const float red_full = layer(full.after, p, 0) - layer(full.before, p, 0);
        // Doubling the setting from 40 to 80 must double the red glow. The tolerance has a fixed
        // part for tiny glows and 0.1 % for large ones.
        EXPECT_NEAR(red_full, 2.0f * red_half, 1e-5f + 1e-3f * red_full);
        // At least 40 % of the blue layer stays.
        EXPECT_GE(layer(full.after, p, 2), 0.4f * layer(full.before, p, 2) - 1e-6f);
        red_glow = red_glow || red_full > 1e-3f;
    }
    EXPECT_TRUE(red_glow);
}

}  // namespace
