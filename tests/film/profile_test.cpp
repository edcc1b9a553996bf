/*
 * Checks the constant data behind every film stock and the functions that read it. The first tests
 * walk the stock table, compare each profile with the stock functions, and then compare it with a
 * second, hand-written table of expected constants. The later ones cover lookup by push,
 * lightness, stops and grain position, and finally the spectral grids that give colour stocks a
 * correction. Which fields of a profile carry meaning depends on its kind: negatives use a curve,
 * slides use density lists, and Stock::None is checked against neither.
 */
#include "film/profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <string>

namespace {

using film::Kind;
using film::profile;
using film::stock::Stock;

// These are rules for all stocks, written against the stock functions instead of fixed numbers, so
// a new stock is tested as soon as it is listed in ALL.
TEST(Profiles, AgreeWithTheStockTable) {
    for (Stock s : film::stock::ALL) {
        const film::Profile& p = profile(s);
        SCOPED_TRACE(std::string(film::stock::slug(s)));
        EXPECT_EQ(p.stock, s);
        EXPECT_EQ(p.iso, float(film::stock::box_speed(s)));
        EXPECT_EQ(p.monochrome, film::stock::is_monochrome(s));
        EXPECT_EQ(p.is_film, s != Stock::None);
        EXPECT_EQ(p.kind == Kind::Slide, film::stock::is_slide(s));
        // The pointer is null for every stock that is not a colour one, so code has to test it
        // before following it.
        EXPECT_EQ(p.spectral != nullptr, film::stock::is_color(s));
        EXPECT_LE(p.hue_tweaks.size(), 16u);
        // An empty list is a normal state here and means that no hue is changed; lookups must cope
        // with it.
        if (p.monochrome || s == Stock::CineStill800T) {
            EXPECT_TRUE(p.hue_tweaks.empty());
        }
        // Positions must rise strictly. Two equal ones would leave a segment of zero width, and
        // interpolating across it would divide by zero.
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
            // Eighteen entries over the fifteen stops from -8 to 7 cannot be one stop apart. A
            // lookup has to search the stops field and must not compute an index from the
            // exposure.
            EXPECT_EQ(p.exposure_factors.size(), 18u);
            EXPECT_EQ(p.exposure_factors.front().stops, -8.0f);
            EXPECT_EQ(p.exposure_factors.back().stops, 7.0f);
            EXPECT_EQ(p.d_min, 0.08f);
            EXPECT_EQ(p.d_max, 2.3f);
            EXPECT_EQ(p.grain_split_stops, -1.5f);
            // The limits follow the extremes of the expected table further down: Ektar100 has
            // 0.00342 and Gold200 has 0.00642. A finer or coarser colour negative needs them
            // widened.
            EXPECT_GE(p.granularity, 0.0034f);
            EXPECT_LE(p.granularity, 0.00642f);
        }
        if (p.monochrome) {
            EXPECT_EQ(p.d_min, 0.06f);
            EXPECT_EQ(p.d_max, 2.05f);
            EXPECT_EQ(p.print_gamma, 0.18f);
            // Monochrome grain fades to nothing at both ends of the range. Colour stocks do not
            // share this rule; Portra400 starts at 0.1 and ends at 0.05.
            EXPECT_EQ(p.grain_response.front(), 0.0f);
            EXPECT_EQ(p.grain_response.back(), 0.0f);
            // Row 0 is the case without a filter and must repeat the stock's own weights, or
            // choosing no filter would change the picture. A monochrome stock uses only the first
            // matrix row, so the second is zero.
            EXPECT_EQ(p.filter_weights[0], p.matrix[0]);
            EXPECT_EQ(p.matrix[1], (film::Rgb{0, 0, 0}));
            for (const auto& w : p.filter_weights) {
                const float sum = w[0] + w[1] + w[2];
                // The weights are rounded to three decimals, which is why the sum may be slightly
                // off: 0.185 + 0.384 + 0.432 is 1.001. A sum of exactly 0 is also allowed, for a
                // filter that leaves the film no light.
                EXPECT_TRUE(sum == 0.0f || std::fabs(sum - 1.0f) < 2e-3f) << sum;
            }
        }
        const bool kodak_interimage = s == Stock::Portra400 || s == Stock::Ektar100 || s == Stock::Gold200;
        // The list goes by stock and not by kind: Pro400H, Vision250D and CineStill800T are colour
        // negatives too, and their entry must be 0.
        EXPECT_EQ(p.interimage[1][0] != 0.0f, kodak_interimage);
        // The diagonal is zero because the matrix describes only what one layer does to another.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p.interimage[i][i], 0.0f);
    }
    // Row 3 is the red filter in the BwFilter order. This stock has no red weight at all, its
    // unfiltered row being 0, 0.269, 0.731, so nothing is left behind a red filter and the weights
    // cannot be scaled to sum to 1.
    EXPECT_EQ(profile(Stock::OrthoPlus80).filter_weights[3], (film::Rgb{0, 0, 0}));
    // Equal data pointers show that two profiles view one list in memory, so a change to the
    // factors of Portra400 also changes Pro400H. Equal contents in two separate lists would fail
    // here.
    EXPECT_EQ(profile(Stock::Pro400H).exposure_factors.data(), profile(Stock::Portra400).exposure_factors.data());
    EXPECT_EQ(profile(Stock::Vision250D).exposure_factors.data(), profile(Stock::Gold200).exposure_factors.data());
    EXPECT_EQ(profile(Stock::None).matrix, profile(Stock::Portra400).matrix);
}

// The telling constants of every stock, as the stock table fixes them.
TEST(Profiles, CarryEveryStocksTellingConstants) {
    using Form = film::NegativeCurve::Form;
    // One row holds the expected values of one stock, and some columns change their meaning with
    // the kind. Columns that do not apply hold fillers that the loop below never compares, such as
    // the Softplus form in the slide rows.
    struct Telling {
        Stock stock;
        Kind kind;
        // Softplus (gamma, base, toe, sharpness), or for a table: points, grey, slope, first and last x,
        // first and last density.
        Form form;
        // A table curve uses only the first two of these, for grey and slope; the other two stay
        // 0.
        float c0, c1, c2, c3;
        // The count and the four end values describe the curve table of a negative or the density
        // lists of a slide. Softplus rows leave them at 0.
        std::size_t points;
        float x_first, x_last, y_first, y_last;
        float print_gamma, film_blur, adjacency_amount, adjacency_radius;
        std::size_t hue_tweaks;
        float scan_black_base, grain_amplitude, grain_size, grain_sharpening;
        film::Rgb layer_grain;
        float granularity, last_column;  // grain_split_stops / grain_density_floor / slide_shift
    };
    const Telling table[] = {
        {Stock::None, Kind::None, Form::Softplus, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 3.6f, 0.18f, 42, 6, 0.6f, 0.74f, 5.0f, 0, {1, 1, 1}, 0, 0},
        {Stock::Portra400, Kind::ColorNegative, Form::Softplus, 0.6f, 0, -1.2f, 6, 0, 0, 0, 0, 0, 0.24f, 3.6f, 0.18f, 42, 6, 0.6f, 0.65f, 5.0f, 0, {1, 1, 1}, 0.006f, -1.5f},
        {Stock::Ektar100, Kind::ColorNegative, Form::Softplus, 0.63f, 0, -1.2f, 7, 0, 0, 0, 0, 0, 0.21f, 4.2f, 0.21f, 55, 7, 0.7f, 0.4f, 3.8f, 0, {1, 1, 1}, 0.00342f, -1.5f},
        {Stock::Kodachrome64, Kind::Slide, Form::Softplus, 0, 0, 0, 1, 16, -3.0f, 0.4f, 3.48f, 0.19f, 0, 5.7f, 0.24f, 65, 10, 0.8f, 0.46f, 3.5f, 0, {0.8f, 1, 1.4f}, 0.01f, -0.80618f},
        {Stock::TriX400, Kind::BwNegative, Form::Softplus, 0.6f, 0.3f, -1.45f, 8, 0, 0, 0, 0, 0, 0.18f, 3.8f, 0.16f, 42, 0, 0.6f, 2.1f, 4.0f, 1.5f, {1, 1, 1}, 0.017f, 0.2f},
        {Stock::Hp5Plus400, Kind::BwNegative, Form::Softplus, 0.63f, 0.28f, -1.2f, 4.5f, 0, 0, 0, 0, 0, 0.18f, 4.1f, 0.16f, 42, 0, 0.5f, 2.2f, 4.4f, 1.3f, {1, 1, 1}, 0.019f, 0.2f},
        {Stock::Acros100, Kind::BwNegative, Form::Table, -1.0969f, 0.76f, 0, 0, 16, -3.25f, 0.5f, 0.05f, 1.95f, 0.18f, 2.3f, 0.18f, 54, 0, 0.6f, 0.75f, 3.0f, 1.2f, {1, 1, 1}, 0.00749f, 0.04f},
        {Stock::Velvia50, Kind::Slide, Form::Softplus, 0, 0, 0, 1, 18, -3.0f, 0.6f, 3.72f, 0.15f, 0, 4.6f, 0.24f, 58, 12, 0.8f, 0.37f, 3.3f, 0, {0.8f, 1, 1.4f}, 0.0083f, -0.69897f},
        {Stock::Pro400H, Kind::ColorNegative, Form::Softplus, 0.58f, 0, -1.0f, 6, 0, 0, 0, 0, 0, 0.25f, 4.1f, 0.06f, 150, 7, 0.5f, 0.56f, 4.8f, 0, {1, 1, 1}, 0.0054f, -1.5f},
        {Stock::Gold200, Kind::ColorNegative, Form::Table, -1.14f, 0.32f, 0, 0, 16, -3.0f, 0.75f, 0.66f, 2.27f, 0.22f, 3.6f, 0.18f, 42, 7, 0.6f, 0.76f, 4.4f, 0, {1, 1, 1}, 0.00642f, -1.5f},
        {Stock::TMax400, Kind::BwNegative, Form::Table, -1.699f, 0.57f, 0, 0, 18, -3.4f, 0.3f, 0.22f, 2.01f, 0.18f, 2.7f, 0.18f, 54, 0, 0.6f, 0.91f, 3.2f, 1.2f, {1, 1, 1}, 0.01f, 0.2f},
        {Stock::Vision250D, Kind::ColorNegative, Form::Table, -1.29f, 0.2f, 0, 0, 17, -3.698f, 1.115f, 0.577f, 2.553f, 0.23f, 3.5f, 0, 0, 7, 0.5f, 0.58f, 4.6f, 0, {1, 1, 2}, 0.00516f, -1.5f},
        {Stock::OrthoPlus80, Kind::BwNegative, Form::Table, -1.0f, 0.28f, 0, 0, 14, -2.82f, 0.43f, 0.064f, 1.49f, 0.18f, 2.8f, 0.16f, 42, 0, 0.6f, 1.47f, 3.0f, 1.3f, {1, 1, 1}, 0.0127f, 0.05f},
        {Stock::DoubleX5222, Kind::BwNegative, Form::Table, -1.5051f, 0.58f, 0, 0, 14, -3.0f, -0.4f, 0.221f, 1.657f, 0.18f, 5.3f, 0.23f, 120, 0, 0.6f, 1.53f, 3.6f, 1.5f, {1, 1, 1}, 0.014f, 0.2f},
        {Stock::CineStill800T, Kind::ColorNegative, Form::Table, -1.795f, 0.24f, 0, 0, 17, -3.999f, 0.817f, 0.585f, 2.957f, 0.25f, 3.5f, 0, 0, 0, 0.5f, 0.64f, 5.7f, 0, {1, 1, 1}, 0.00618f, -1.5f},
    };
    // With the count checked, a stock added without a row here fails at once instead of going
    // untested. The comparison does not notice a stock that is listed twice.
    ASSERT_EQ(std::size(table), film::stock::COUNT);
    for (const Telling& t : table) {
        const film::Profile& p = profile(t.stock);
        SCOPED_TRACE(std::string(film::stock::slug(t.stock)));
        EXPECT_EQ(p.kind, t.kind);
        // Slides and Stock::None are left out because their curve and print_gamma columns are only
        // fillers.
        if (film::is_negative(t.kind)) {
            EXPECT_EQ(p.curve.form, t.form);
            EXPECT_EQ(p.print_gamma, t.print_gamma);
            if (t.form == Form::Softplus) {
                EXPECT_EQ(p.curve.softplus.gamma, t.c0);
                EXPECT_EQ(p.curve.softplus.base, t.c1);
                EXPECT_EQ(p.curve.softplus.toe, t.c2);
                EXPECT_EQ(p.curve.softplus.sharpness, t.c3);
            } else {
                EXPECT_EQ(p.curve.table.grey, t.c0);
                EXPECT_EQ(p.curve.table.slope, t.c1);
                // The sizes are asserted and not merely expected, because the reads of the ends
                // and the loop below would run outside a list that is too short.
                ASSERT_EQ(p.curve.table.xs.size(), t.points);
                ASSERT_EQ(p.curve.table.ys.size(), t.points);
                EXPECT_EQ(p.curve.table.xs.front(), t.x_first);
                EXPECT_EQ(p.curve.table.xs.back(), t.x_last);
                EXPECT_EQ(p.curve.table.ys.front(), t.y_first);
                EXPECT_EQ(p.curve.table.ys.back(), t.y_last);
                for (std::size_t i = 1; i < t.points; ++i) {
                    EXPECT_GT(p.curve.table.xs[i], p.curve.table.xs[i - 1]);
                    // Density may stay level while the exposure rises: Acros100 begins with 0.05
                    // twice. The x values may not repeat, since they are the positions that a
                    // lookup divides by.
                    EXPECT_GE(p.curve.table.ys[i], p.curve.table.ys[i - 1]);
                }
            }
        }
        // Slides store their density in two lists of equal length instead of a curve. The density
        // falls as exposure rises, the reverse of a negative: Kodachrome64 goes from 3.48 at -3.0
        // down to 0.19 at 0.4.
        if (t.kind == Kind::Slide) {
            ASSERT_EQ(p.density_log_exposure.size(), t.points);
            ASSERT_EQ(p.density_values.size(), t.points);
            EXPECT_EQ(p.density_log_exposure.front(), t.x_first);
            EXPECT_EQ(p.density_log_exposure.back(), t.x_last);
            EXPECT_EQ(p.density_values.front(), t.y_first);
            EXPECT_EQ(p.density_values.back(), t.y_last);
            for (std::size_t i = 1; i < t.points; ++i) {
                EXPECT_GT(p.density_log_exposure[i], p.density_log_exposure[i - 1]);
                EXPECT_LT(p.density_values[i], p.density_values[i - 1]);
            }
            EXPECT_EQ(p.slide_shift, t.last_column);
            EXPECT_EQ(p.slide_power, 0.83333f);
        }
        // The last column is read by kind, so each of these branches compares it with a different
        // field. Comparing it without the branch would test a field against another kind's number.
        if (t.kind == Kind::ColorNegative) {
            EXPECT_EQ(p.grain_split_stops, t.last_column);
        }
        if (t.kind == Kind::BwNegative) {
            EXPECT_EQ(p.grain_density_floor, t.last_column);
        }
        if (t.kind != Kind::None) {
            EXPECT_EQ(p.granularity, t.granularity);
        }
        EXPECT_EQ(p.film_blur_um, t.film_blur);
        EXPECT_EQ(p.adjacency_amount, t.adjacency_amount);
        EXPECT_EQ(p.adjacency_radius_um, t.adjacency_radius);
        EXPECT_EQ(p.hue_tweaks.size(), t.hue_tweaks);
        EXPECT_EQ(p.scan_black_base, t.scan_black_base);
        EXPECT_EQ(p.grain_amplitude, t.grain_amplitude);
        EXPECT_EQ(p.grain_size_um, t.grain_size);
        EXPECT_EQ(p.grain_sharpening, t.grain_sharpening);
        EXPECT_EQ(p.layer_grain, t.layer_grain);
        if (film::stock::is_color(t.stock)) {
            // Written as two comparisons, the check also fails for NaN, since both are false then.
            for (float v : p.grain_response) EXPECT_TRUE(v >= 0 && v <= 1) << v;
        }
    }

    // The example rows given in full.
    const film::Profile& portra = profile(Stock::Portra400);
    // The size is asserted first because entry 8 is read directly afterwards.
    ASSERT_EQ(portra.tint.size(), 13u);
    EXPECT_EQ(portra.tint[8].lstar, 88.6f);
    EXPECT_EQ(portra.tint[8].a, 0.93f);
    EXPECT_EQ(portra.tint[8].b, 0.62f);
    EXPECT_EQ(portra.hue_tweaks[1].hue, 50.0f);
    EXPECT_EQ(portra.hue_tweaks[1].shift, -3.0f);
    EXPECT_EQ(portra.hue_tweaks[1].scale, 1.08f);
    EXPECT_EQ(portra.exposure_factors[5].stops, -3.5f);
    EXPECT_EQ(portra.exposure_factors[5].factor, 1.72f);
    EXPECT_EQ(portra.matrix, (film::Matrix3{{{0.847f, 0.148f, 0.005f}, {0.024f, 0.84f, 0.136f}, {0.028f, 0.077f, 0.895f}}}));
    EXPECT_EQ(portra.grain_response,
              (std::array<float, 11>{0.1f, 0.25f, 0.7f, 0.9f, 1.0f, 0.99f, 0.9f, 0.74f, 0.58f, 0.35f, 0.05f}));
    EXPECT_EQ(portra.interimage, (film::Matrix3{{{0, 0.2f, 0}, {0.19f, 0, 0.04f}, {0.21f, 0.14f, 0}}}));
    // Index 0 is push -1, which lowers both contrast and grain to 0.93. Index 4 below is push +3,
    // where both rise to 1.45.
    const film::PushRow& minus = portra.push[0];
    EXPECT_EQ((std::array<float, 8>{minus.contrast, minus.speed, minus.fog, minus.gains[0], minus.gains[1], minus.gains[2],
                                    minus.grain_amplitude, minus.grain_size}),
              (std::array<float, 8>{0.93f, -0.25f, -0.01f, 0.986f, 0.997f, 1.017f, 0.93f, 0.98f}));
    const film::PushRow& three = portra.push[4];
    EXPECT_EQ((std::array<float, 8>{three.contrast, three.speed, three.fog, three.gains[0], three.gains[1], three.gains[2],
                                    three.grain_amplitude, three.grain_size}),
              (std::array<float, 8>{1.45f, 0.71f, 0.021f, 0.991f, 1.041f, 0.968f, 1.45f, 1.12f}));
    // Index 2 is push +1. Kodachrome64 loses contrast here, 0.94, while Portra400 gains at the
    // same push with 1.218, so code must not assume that a push always steepens the curve.
    const film::PushRow& k1 = profile(Stock::Kodachrome64).push[2];
    EXPECT_EQ((std::array<float, 8>{k1.contrast, k1.speed, k1.fog, k1.gains[0], k1.gains[1], k1.gains[2],
                                    k1.grain_amplitude, k1.grain_size}),
              (std::array<float, 8>{0.94f, 0.045f, 0, 1, 1, 1, 1.1f, 1}));
    EXPECT_EQ(profile(Stock::Kodachrome64).matrix,
              (film::Matrix3{{{1.0681f, -0.0563f, -0.0118f}, {-0.0137f, 0.9482f, 0.0654f}, {0.002f, -0.0654f, 1.0634f}}}));
    EXPECT_EQ(profile(Stock::Velvia50).matrix,
              (film::Matrix3{{{1.3375f, -0.3897f, 0.0522f}, {-0.0369f, 1.0543f, -0.0173f}, {0.0348f, -0.2978f, 1.263f}}}));
    const float kodachrome[] = {3.48f, 3.45f, 3.41f, 3.3f, 3.08f, 2.74f, 2.29f, 1.85f,
                                1.45f, 1.09f, 0.79f, 0.55f, 0.39f, 0.3f,  0.21f, 0.19f};
    const auto kd = profile(Stock::Kodachrome64).density_values;
    // The form of std::equal with four iterators compares the lengths as well; with three it would
    // read past the end of a shorter second list.
    EXPECT_TRUE(std::equal(kd.begin(), kd.end(), std::begin(kodachrome), std::end(kodachrome)));
    // The first step is 0.6 for Kodachrome64 and 0.4 for Velvia50. Sixteen evenly spaced points
    // from -3.0 to 0.4 would be about 0.23 apart, so the spacing is uneven and positions must be
    // looked up.
    EXPECT_EQ(profile(Stock::Kodachrome64).density_log_exposure[1], -2.4f);
    EXPECT_EQ(profile(Stock::Velvia50).density_log_exposure[1], -2.6f);
    const float acros[] = {0.05f, 0.05f, 0.06f, 0.08f, 0.14f, 0.24f, 0.35f, 0.46f,
                           0.58f, 0.73f, 0.89f, 1.07f, 1.32f, 1.54f, 1.76f, 1.95f};
    const auto ac = profile(Stock::Acros100).curve.table.ys;
    EXPECT_TRUE(std::equal(ac.begin(), ac.end(), std::begin(acros), std::end(acros)));
    EXPECT_EQ(profile(Stock::TMax400).curve.table.xs[2], -2.8f);
    EXPECT_EQ(profile(Stock::TMax400).curve.table.xs[16], 0.0f);

    // The rows follow the BwFilter order: none, yellow, orange, red, green, blue. The red row puts
    // 0.964 on red, and the blue row puts 0.882 on blue.
    const std::array<film::Rgb, 6> trix_filters = {{{0.185f, 0.384f, 0.432f}, {0.322f, 0.612f, 0.066f},
                                                    {0.63f, 0.362f, 0.008f},   {0.964f, 0.036f, 0.0f},
                                                    {0.088f, 0.755f, 0.157f},  {0.032f, 0.086f, 0.882f}}};
    EXPECT_EQ(profile(Stock::TriX400).filter_weights, trix_filters);
    EXPECT_EQ(profile(Stock::TriX400).grain_response,
              (std::array<float, 11>{0, 0.03f, 0.34f, 0.63f, 0.85f, 0.97f, 1.0f, 0.93f, 0.75f, 0.45f, 0}));
    // Unlike the monochrome stocks, this response keeps 0.6 at both ends, so grain does not vanish
    // in the deepest and brightest parts.
    EXPECT_EQ(profile(Stock::None).grain_response,
              (std::array<float, 11>{0.6f, 0.9f, 1, 1, 1, 1, 1, 0.97f, 0.9f, 0.8f, 0.6f}));
    const std::pair<Stock, film::Rgb> first_rows[] = {
        {Stock::TriX400, {0.185f, 0.384f, 0.432f}},   {Stock::Hp5Plus400, {0.15f, 0.33f, 0.52f}},
        {Stock::Acros100, {0.225f, 0.462f, 0.313f}},  {Stock::TMax400, {0.148f, 0.524f, 0.327f}},
        {Stock::OrthoPlus80, {0, 0.269f, 0.731f}},    {Stock::DoubleX5222, {0.123f, 0.317f, 0.56f}},
    };
    // Only the first matrix row is compared, as it is the one that holds a monochrome stock's
    // weights.
    for (const auto& [s, row] : first_rows) EXPECT_EQ(profile(s).matrix[0], row) << film::stock::slug(s);

    // Shared data: ravev borrows portra400's hue tweaks, adjacency and push rows; the push groups.
    EXPECT_EQ(profile(Stock::None).hue_tweaks.data(), portra.hue_tweaks.data());
    // Push rows are compared by value, so stocks may share a row set or own equal copies. The
    // offsets are not compared because an earlier test already requires them to be 0 in every row.
    auto same_push = [](Stock a, Stock b) {
        const auto& x = profile(a).push;
        const auto& y = profile(b).push;
        for (std::size_t i = 0; i < 5; ++i)
            if (x[i].contrast != y[i].contrast || x[i].speed != y[i].speed || x[i].fog != y[i].fog ||
                x[i].gains != y[i].gains || x[i].grain_amplitude != y[i].grain_amplitude ||
                x[i].grain_size != y[i].grain_size)
                return false;
        return true;
    };
    EXPECT_TRUE(same_push(Stock::None, Stock::Portra400));
    for (Stock s : {Stock::Pro400H, Stock::Gold200, Stock::Vision250D, Stock::CineStill800T})
        EXPECT_TRUE(same_push(s, Stock::Ektar100)) << film::stock::slug(s);
    EXPECT_TRUE(same_push(Stock::DoubleX5222, Stock::TriX400));
    // These two pairs must differ. Without them, giving every stock the same push rows would still
    // satisfy all the comparisons above.
    EXPECT_FALSE(same_push(Stock::Ektar100, Stock::Portra400));
    EXPECT_FALSE(same_push(Stock::Hp5Plus400, Stock::TriX400));
    EXPECT_EQ(profile(Stock::CineStill800T).exposure_factors.data(), portra.exposure_factors.data());
}

// The push is limited to -1 through 3 before it becomes an index, so 7 gives the last row and -5
// the first. Comparing addresses shows that the function returns a reference into the profile,
// which stays valid only as long as the profile does.
TEST(Profiles, PushRowsClampToTheirRange) {
    const film::Profile& p = profile(Stock::Portra400);
    EXPECT_EQ(&film::push_row(p, 7), &p.push[4]);
    EXPECT_EQ(&film::push_row(p, -5), &p.push[0]);
    EXPECT_EQ(film::push_row(p, 1).contrast, 1.218f);
}

// Outside a list the nearest end value is held and never extrapolated, so those results are exact
// and can be compared with EXPECT_EQ. Values between two entries are blended and need a tolerance.
TEST(Profiles, ListLookupsInterpolateAndHoldTheEnds) {
    const film::Profile& p = profile(Stock::Portra400);
    EXPECT_EQ(film::tint_at(p.tint, -5), (std::array<float, 2>{-0.5f, -1.5f}));
    EXPECT_EQ(film::tint_at(p.tint, 120), (std::array<float, 2>{0, 0}));
    const auto mid = film::tint_at(p.tint, 32.5f);  // halfway from 25 to 40
    EXPECT_NEAR(mid[0], -0.35f, 1e-5);
    EXPECT_NEAR(mid[1], 0.1f, 1e-5);
    EXPECT_NEAR(film::exposure_factor_at(p.exposure_factors, -4.25f), 1.45f, 1e-5);
    EXPECT_EQ(film::exposure_factor_at(p.exposure_factors, -20), 0.93f);
    // The eleven nodes are 0.1 apart, so 0.45 lies halfway between node 4 with 1.0 and node 5 with
    // 0.99, which gives 0.995. An input of 2.0 is past the last node and gets its 0.05.
    EXPECT_NEAR(film::grain_response_at(p.grain_response, 0.45f), 0.995f, 1e-5);
    EXPECT_EQ(film::grain_response_at(p.grain_response, 2.0f), 0.05f);
}

// A grid holds one correction for each chromaticity, with the neutral node at zero so that greys
// keep their colour. The test checks the nodes themselves first and then the correction function
// that reads them.
TEST(SpectralGrids, AreZeroAtNeutralSmoothAndBounded) {
    using namespace film::spectral;
    const Id ids[] = {Id::PORTRA_400, Id::EKTAR_100, Id::KODACHROME_64, Id::VELVIA_50,
                      Id::PRO_400H,   Id::GOLD_200,  Id::VISION3_250D,  Id::CINESTILL_800T};
    // The range starts at opposite extremes so that the first grid replaces both. Node values are
    // limited to 0.5 either way, so no grid can span more than the 1 that narrowest starts with.
    float widest = 0, narrowest = 1;
    for (Id id : ids) {
        const Grid& g = grid(id);
        EXPECT_EQ(g.at(NEUTRAL, NEUTRAL), (film::Rgb{0, 0, 0}));
        // Starting both at 0 does not distort the result, because the neutral node is exactly 0
        // and belongs to every grid.
        float lo = 0, hi = 0;
        for (const auto& n : g.nodes)
            for (float v : n) {
                // This has to come before the minimum and maximum: std::fmin and std::fmax skip a
                // NaN operand, so a NaN node would leave no trace in lo or hi.
                ASSERT_TRUE(std::isfinite(v));
                lo = std::fmin(lo, v);
                hi = std::fmax(hi, v);
            }
        EXPECT_GE(lo, -0.5f);
        EXPECT_LE(hi, 0.5f);
        if (id == Id::VELVIA_50) {
            EXPECT_NEAR(lo, -0.4997f, 1e-3);
            EXPECT_NEAR(hi, 0.3122f, 1e-3);
        }
        if (id == Id::PRO_400H) {
            EXPECT_NEAR(lo, -0.1333f, 1e-3);
            EXPECT_NEAR(hi, 0.0693f, 1e-3);
        }
        // Together with the sums checked after the loop, this shows that VELVIA_50 has the widest
        // span, about 0.81, and PRO_400H the narrowest, about 0.20, with the other grids in
        // between.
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
    // The second light is twice the first, so both have the same chromaticity and read the same
    // place in the grid. Only the scaling by the amount of light differs, which must double the
    // result.
    const auto a = correction(grid(Id::VELVIA_50), {0.2f, 0.5f, 0.1f});
    const auto b = correction(grid(Id::VELVIA_50), {0.4f, 1.0f, 0.2f});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(b[c], 2 * a[c], 1e-6);
    // Black has no chromaticity, since its channels sum to zero and the division would give NaN.
    // The result has to be zero.
    EXPECT_EQ(correction(grid(Id::VELVIA_50), {0, 0, 0}), (film::Rgb{0, 0, 0}));
    // An infinite channel makes a NaN chromaticity, which must still land inside the grid.
    EXPECT_NO_FATAL_FAILURE(correction(grid(Id::VELVIA_50), {INFINITY, 0, 0}));
}

}  // namespace
