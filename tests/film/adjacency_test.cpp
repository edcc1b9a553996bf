#include "film/adjacency.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "film/chain/cache.hpp"
#include "film/color.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace {

namespace adjacency = film::adjacency;
using film::Matrix3;
using film::params::FilmFormat;
using film::params::FilmParams;
using film::stock::Stock;

film::View whole(std::uint64_t size) {
    film::View v;
    v.size = size;
    v.full = size;
    return v;
}

TEST(InterimageOverride, Parsing) {
    const Matrix3 six{{{0, 0.1f, 0.2f}, {0.3f, 0, 0.4f}, {0.5f, 0.6f, 0}}};
    struct Case {
        const char* text;
        bool override_;
    };
    const Case cases[] = {
        {"0.1,0.2,0.3,0.4,0.5,0.6", true},
        {"0.1 , 0.2,x,0.3,0.4,0.5,0.6", true},  // unreadable piece skipped
        {"0.1,0.2,0.3,0.4,0.5,0.6,", true},     // trailing comma: one empty piece
        {" +0.1,\t0.2,0.3,0.4,0.5,0.6 ", true},
        {"1e-1,2e-1,0.3,0.4,0.5,0.6", true},
        {"0.1,0.2,0.3", false},
        {"0.1,0.2,0.3,0.4,0.5,0.6,0.7", false},
        {"", false},
        {"0.1,0.2,0.3,0.4,0.5,nan", false},     // only finite numbers count
        {"0.1,0.2,0.3,0.4,0.5,inf", false},
        {"0.1,0.2,0.3,0.4,0.5,1e999", false},
        {"0.1,0.2,0.3,0.4,0.5,0.6x", false},
        {"0.1,0.2,0.3,0.4,0.5,++0.6", false},
        {"0.1,0.2,0.3,0.4,0.5,+-0.6", false},
        {"-0.1,0.2,0.3,0.4,0.5,0.6", true},
        {"0x1,0.1,0.2,0.3,0.4,0.5", false},
    };
    for (const auto& c : cases) {
        const auto m = adjacency::parse_override(c.text);
        EXPECT_EQ(m.has_value(), c.override_) << '"' << c.text << '"';
        if (m && std::string_view(c.text).find_first_of("e-") == std::string_view::npos) {
            EXPECT_EQ(*m, six) << '"' << c.text << '"';
        }
    }
}

TEST(InterimageMatrix, StockOwnOrZeroOnBlackAndWhite) {
    // The test environment leaves KAVRIK_INTERIMAGE unset.
    EXPECT_EQ(adjacency::interimage_matrix(film::profile(Stock::Portra400)), film::profile(Stock::Portra400).interimage);
    EXPECT_EQ(adjacency::interimage_matrix(film::profile(Stock::TriX400)), Matrix3{});
    EXPECT_EQ(adjacency::interimage_matrix(film::profile(Stock::Kodachrome64)), Matrix3{});
}

int override_in_child() {
    ::setenv("KAVRIK_INTERIMAGE", "0.1,0.2,0.3,0.4,0.5,0.6", 1);
    const Matrix3 want{{{0, 0.1f, 0.2f}, {0.3f, 0, 0.4f}, {0.5f, 0.6f, 0}}};
    bool ok = adjacency::interimage_matrix(film::profile(Stock::Kodachrome64)) == want &&
              adjacency::interimage_matrix(film::profile(Stock::Portra400)) == want &&
              adjacency::interimage_matrix(film::profile(Stock::TriX400)) == Matrix3{};
    ::setenv("KAVRIK_INTERIMAGE", "1,1,1,1,1,1", 1);  // read once: no effect now
    ok = ok && adjacency::interimage_matrix(film::profile(Stock::Portra400)) == want;
    return ok ? 42 : 1;
}

// The override is read once per process, so it is checked in a child process.
TEST(InterimageMatrixDeathTest, EnvironmentOverrideForColourStocksOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(override_in_child()), ::testing::ExitedWithCode(42), "");
}

TEST(InverseMatrix, InvertsLayerMatrixAndFlagsSingular) {
    for (Stock s : {Stock::Portra400, Stock::Kodachrome64, Stock::Velvia50}) {
        const Matrix3& m = film::profile(s).matrix;
        const Matrix3 inv = adjacency::inverse_matrix(m);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int k = 0; k < 3; ++k) v += double(inv[r][k]) * m[k][c];
                EXPECT_NEAR(v, r == c ? 1.0 : 0.0, 1e-5);
            }
    }
    const Matrix3 bw = adjacency::inverse_matrix(film::profile(Stock::TriX400).matrix);
    EXPECT_FALSE(std::isfinite(bw[0][0]));
}

TEST(ViewMargin, WorkedExamples) {
    FilmParams portra = FilmParams::defaults_for(Stock::Portra400);
    EXPECT_EQ(adjacency::view_margin(portra, whole(6000)), 25u);  // film blur 3 + adjacency 22
    EXPECT_EQ(adjacency::view_margin(FilmParams::defaults_for(Stock::None), whole(6000)), 0u);

    // Adjacency sigma: 0.35 px at 120 µm per pixel applies, 0.233 does not.
    EXPECT_NEAR(adjacency::sigma_px(film::profile(Stock::Portra400), portra, whole(300)), 0.35f, 1e-6f);
    EXPECT_NEAR(adjacency::sigma_px(film::profile(Stock::Portra400), portra, whole(200)), 0.2333f, 1e-4f);
    EXPECT_EQ(adjacency::sigma_px(film::profile(Stock::Vision250D), FilmParams::defaults_for(Stock::Vision250D),
                                  whole(6000)),
              0.0f);

    // pro400h at 1.5 µm per pixel would need sigma 100: it stops at 80.
    const FilmParams pro = FilmParams::defaults_for(Stock::Pro400H);
    EXPECT_EQ(adjacency::sigma_px(film::profile(Stock::Pro400H), pro, whole(24000)), 80.0f);
    const std::uint64_t film_blur = std::uint64_t(std::ceil(3.0f * 4.1f / 1.5f + 0.5f));
    EXPECT_EQ(adjacency::view_margin(pro, whole(24000)), film_blur + 241u);

    // A print adds the enlarger's kernel.
    FilmParams printed = portra;
    printed.output = film::params::Output::Print;
    printed.print_sharpness = 0;
    EXPECT_GT(adjacency::view_margin(printed, whole(6000)), 25u);
}

std::vector<float> edge_image(std::size_t w, std::size_t h, float left, float right) {
    std::vector<float> img(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img[(y * w + x) * 3 + c] = (x < w / 2 ? left : right) * (c == 0 ? 1.0f : c == 1 ? 0.8f : 0.6f);
    return img;
}

TEST(Adjacency, FlatAreaUnchangedEdgeBoundedBySaturation) {
    for (Stock s : {Stock::Portra400, Stock::TriX400}) {
        const FilmParams params = FilmParams::defaults_for(s);
        const auto& profile = film::profile(s);
        const auto look = film::chain::cache::look(params);
        const std::size_t w = 80, h = 6;
        const film::View view = whole(600);  // 60 µm per pixel: sigma 0.7 px

        std::vector<float> flat(w * h * 3, 0.3f);
        const auto flat_before = flat;
        adjacency::apply(flat, w, h, profile, *look, params, view);
        for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_NEAR(flat[i], flat_before[i], 1e-6f);

        auto img = edge_image(w, h, 0.02f, 2.0f);
        const auto before = img;
        adjacency::apply(img, w, h, profile, *look, params, view);
        bool moved = false;
        for (std::size_t i = 0; i < img.size(); ++i) {
            const auto lb = film::color::layer_exposures(profile, *look, {before[i / 3 * 3], before[i / 3 * 3 + 1], before[i / 3 * 3 + 2]});
            const auto la = film::color::layer_exposures(profile, *look, {img[i / 3 * 3], img[i / 3 * 3 + 1], img[i / 3 * 3 + 2]});
            for (int ch = 0; ch < 3; ++ch) {
                if (lb[ch] <= 0) continue;
                const float ratio = la[ch] / lb[ch];
                EXPECT_LE(ratio, std::exp2(0.08f) * 1.0001f);
                EXPECT_GE(ratio, std::exp2(-0.08f) / 1.0001f);
                moved = moved || std::fabs(ratio - 1.0f) > 1e-3f;
            }
        }
        EXPECT_TRUE(moved) << "the edge gained no contrast";
    }
}

TEST(Interimage, GreyUntouchedColourChanged) {
    const FilmParams params = FilmParams::defaults_for(Stock::Portra400);
    const auto& profile = film::profile(Stock::Portra400);
    const auto look = film::chain::cache::look(params);
    const Matrix3 inter = adjacency::interimage_matrix(profile);
    const Matrix3 inv = adjacency::inverse_matrix(profile.matrix);
    std::vector<float> px = {0.18f, 0.18f, 0.18f, 0.9f, 0.9f, 0.9f, 0.6f, 0.1f, 0.05f};
    const auto before = px;
    adjacency::apply_interimage(px, profile, *look, inter, inv);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(px[i], before[i], 1e-5f);
    EXPECT_GT(std::fabs(px[6] - before[6]) + std::fabs(px[7] - before[7]) + std::fabs(px[8] - before[8]), 1e-4f);

    auto same = before;
    adjacency::apply_interimage(same, profile, *look, Matrix3{}, inv);
    EXPECT_EQ(same, before);
}

}  // namespace
