#include "film/profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using film::Kind;
using film::profile;
using film::stock::Stock;

TEST(Profiles, AgreeWithTheStockTable) {
    for (Stock s : film::stock::ALL) {
        const film::Profile& p = profile(s);
        SCOPED_TRACE(std::string(film::stock::slug(s)));
        EXPECT_EQ(p.stock, s);
        EXPECT_EQ(p.iso, float(film::stock::box_speed(s)));
        EXPECT_EQ(p.monochrome, film::stock::is_monochrome(s));
        EXPECT_EQ(p.is_film, s != Stock::None);
        EXPECT_EQ(p.kind == Kind::Slide, film::stock::is_slide(s));
        EXPECT_EQ(p.spectral != nullptr, film::stock::is_color(s));
        EXPECT_LE(p.hue_tweaks.size(), 16u);
        if (p.monochrome || s == Stock::CineStill800T) {
            EXPECT_TRUE(p.hue_tweaks.empty());
        }
        for (std::size_t i = 1; i < p.hue_tweaks.size(); ++i) EXPECT_GT(p.hue_tweaks[i].hue, p.hue_tweaks[i - 1].hue);
        for (std::size_t i = 1; i < p.tint.size(); ++i) EXPECT_GT(p.tint[i].lstar, p.tint[i - 1].lstar);

        // The push-0 row leaves the curve alone; per-layer offsets are always 0.
        const film::PushRow& zero = p.push[1];
        EXPECT_EQ(zero.contrast, 1.0f);
        EXPECT_EQ(zero.speed, 0.0f);
        EXPECT_EQ(zero.fog, 0.0f);
        EXPECT_EQ(zero.gains, (film::Rgb{1, 1, 1}));
        EXPECT_EQ(zero.grain_amplitude, 1.0f);
        EXPECT_EQ(zero.grain_size, 1.0f);
        for (const auto& row : p.push) EXPECT_EQ(row.offsets, (film::Rgb{0, 0, 0}));

        if (p.kind == Kind::ColorNegative) {
            EXPECT_EQ(p.exposure_factors.size(), 18u);
            EXPECT_EQ(p.exposure_factors.front().stops, -8.0f);
            EXPECT_EQ(p.exposure_factors.back().stops, 7.0f);
            EXPECT_EQ(p.d_min, 0.08f);
            EXPECT_EQ(p.d_max, 2.3f);
            EXPECT_EQ(p.grain_split_stops, -1.5f);
            EXPECT_GE(p.granularity, 0.0034f);
            EXPECT_LE(p.granularity, 0.00642f);
        }
        if (p.monochrome) {
            EXPECT_EQ(p.d_min, 0.06f);
            EXPECT_EQ(p.d_max, 2.05f);
            EXPECT_EQ(p.print_gamma, 0.18f);
            EXPECT_EQ(p.grain_response.front(), 0.0f);
            EXPECT_EQ(p.grain_response.back(), 0.0f);
            EXPECT_EQ(p.filter_weights[0], p.matrix[0]);
            EXPECT_EQ(p.matrix[1], (film::Rgb{0, 0, 0}));
            for (const auto& w : p.filter_weights) {
                const float sum = w[0] + w[1] + w[2];
                EXPECT_TRUE(sum == 0.0f || std::fabs(sum - 1.0f) < 2e-3f) << sum;
            }
        }
        const bool kodak_interimage = s == Stock::Portra400 || s == Stock::Ektar100 || s == Stock::Gold200;
        EXPECT_EQ(p.interimage[1][0] != 0.0f, kodak_interimage);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p.interimage[i][i], 0.0f);
    }
    EXPECT_EQ(profile(Stock::OrthoPlus80).filter_weights[3], (film::Rgb{0, 0, 0}));
    EXPECT_EQ(profile(Stock::Pro400H).exposure_factors.data(), profile(Stock::Portra400).exposure_factors.data());
    EXPECT_EQ(profile(Stock::Vision250D).exposure_factors.data(), profile(Stock::Gold200).exposure_factors.data());
    EXPECT_EQ(profile(Stock::None).matrix, profile(Stock::Portra400).matrix);
}

TEST(Profiles, PushRowsClampToTheirRange) {
    const film::Profile& p = profile(Stock::Portra400);
    EXPECT_EQ(&film::push_row(p, 7), &p.push[4]);
    EXPECT_EQ(&film::push_row(p, -5), &p.push[0]);
    EXPECT_EQ(film::push_row(p, 1).contrast, 1.218f);
}

TEST(Profiles, ListLookupsInterpolateAndHoldTheEnds) {
    const film::Profile& p = profile(Stock::Portra400);
    EXPECT_EQ(film::tint_at(p.tint, -5), (std::array<float, 2>{-0.5f, -1.5f}));
    EXPECT_EQ(film::tint_at(p.tint, 120), (std::array<float, 2>{0, 0}));
    const auto mid = film::tint_at(p.tint, 32.5f);  // halfway from 25 to 40
    EXPECT_NEAR(mid[0], -0.35f, 1e-5);
    EXPECT_NEAR(mid[1], 0.1f, 1e-5);
    EXPECT_NEAR(film::exposure_factor_at(p.exposure_factors, -4.25f), 1.45f, 1e-5);
    EXPECT_EQ(film::exposure_factor_at(p.exposure_factors, -20), 0.93f);
    EXPECT_NEAR(film::grain_response_at(p.grain_response, 0.45f), 0.995f, 1e-5);
    EXPECT_EQ(film::grain_response_at(p.grain_response, 2.0f), 0.05f);
}

TEST(SpectralGrids, AreZeroAtNeutralSmoothAndBounded) {
    using namespace film::spectral;
    const Id ids[] = {Id::PORTRA_400, Id::EKTAR_100, Id::KODACHROME_64, Id::VELVIA_50,
                      Id::PRO_400H,   Id::GOLD_200,  Id::VISION3_250D,  Id::CINESTILL_800T};
    float widest = 0, narrowest = 1;
    for (Id id : ids) {
        const Grid& g = grid(id);
        EXPECT_EQ(g.at(NEUTRAL, NEUTRAL), (film::Rgb{0, 0, 0}));
        float lo = 0, hi = 0;
        for (const auto& n : g.nodes)
            for (float v : n) {
                ASSERT_TRUE(std::isfinite(v));
                lo = std::fmin(lo, v);
                hi = std::fmax(hi, v);
            }
        EXPECT_GE(lo, -0.5f);
        EXPECT_LE(hi, 0.5f);
        widest = std::fmax(widest, hi - lo);
        narrowest = std::fmin(narrowest, hi - lo);
        // Neighbouring nodes near neutral differ little: the grid is smooth there.
        for (std::size_t j = 18; j < 28; ++j)
            for (std::size_t i = 18; i < 28; ++i)
                for (int c = 0; c < 3; ++c) EXPECT_LT(std::fabs(g.at(i + 1, j)[c] - g.at(i, j)[c]), 0.02f);
    }
    EXPECT_NEAR(widest, 0.4997f + 0.3122f, 1e-3);
    EXPECT_NEAR(narrowest, 0.1333f + 0.0693f, 1e-3);
    // A grey gets no correction; the correction scales with the light.
    EXPECT_EQ(correction(grid(Id::VELVIA_50), {0.3f, 0.3f, 0.3f}), (film::Rgb{0, 0, 0}));
    const auto a = correction(grid(Id::VELVIA_50), {0.2f, 0.5f, 0.1f});
    const auto b = correction(grid(Id::VELVIA_50), {0.4f, 1.0f, 0.2f});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(b[c], 2 * a[c], 1e-6);
    EXPECT_EQ(correction(grid(Id::VELVIA_50), {0, 0, 0}), (film::Rgb{0, 0, 0}));
    // An infinite channel makes a NaN chromaticity, which must still land inside the grid.
    EXPECT_NO_FATAL_FAILURE(correction(grid(Id::VELVIA_50), {INFINITY, 0, 0}));
}

}  // namespace
