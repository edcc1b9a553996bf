#include "film/bands.hpp"

#include <malloc.h>

#include <cstdio>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <span>
#include <cstdlib>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "color_math/color_math.hpp"
#include "film/film.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "image_buf/image_buf.hpp"
#include "support/address_space.hpp"

namespace {

using film::params::FilmFormat;
using film::params::FilmParams;
using film::stock::Stock;

film::View whole_view(const image_buf::RgbImage& img, std::uint32_t seed = 7) {
    film::View v;
    v.size = std::max(img.width, img.height);
    v.full = v.size;
    v.seed = seed;
    return v;
}

// Smooth gradients with a few small clipped lights and a bright window, as a
// photo in linear light (some values above 1).
image_buf::RgbImage photo(std::uint32_t w, std::uint32_t h) {
    image_buf::RgbImage img(w, h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const float u = float(x) / float(w), v = float(y) / float(h);
            float* px = img.row(y) + 3 * x;
            px[0] = 0.02f + 0.5f * u * u + 0.1f * std::sin(9.0f * v);
            px[1] = 0.03f + 0.35f * v + 0.05f * std::cos(7.0f * u);
            px[2] = 0.05f + 0.3f * (1.0f - u) * v;
            const float dx = u - 0.7f, dy = v - 0.3f;
            if (dx * dx + dy * dy < 0.002f) px[0] = px[1] = px[2] = 3.0f;
            if (u > 0.15f && u < 0.25f && v > 0.55f && v < 0.8f) px[0] = px[1] = px[2] = 1.4f;
        }
    }
    return img;
}

TEST(Bands, RowsPerBand) {
    EXPECT_EQ(film::bands::band_rows(4000, 30), 786u);   // 4 bands for 3000 rows
    EXPECT_EQ(film::bands::band_rows(6000, 100), 800u);  // never fewer rows than 8 margins
    EXPECT_EQ(film::bands::band_rows(0, 0), 3145728u);
    EXPECT_EQ(film::bands::band_rows(5000000, 0), 1u);
}

TEST(Bands, StreamedRowsPerBandLeaveNoShortLastBand) {
    using film::bands::Heap;
    using film::bands::Output;
    using film::bands::streamed_band_rows;
    struct Case {
        std::uint64_t width, height, margin;
        Output output;
        std::uint64_t rows;
        Heap heap = Heap::Warm;
    };
    const Case cases[] = {
        {6000, 4000, 25, Output::OverSource, 200, Heap::Fresh},  // 196 a band, under 8 margins: 20 of 200
        {6000, 4000, 20, Output::OverSource, 200, Heap::Fresh},  // 196 would leave 80: 20 of 200
        {6000, 4000, 25, Output::OwnBuffer, 267, Heap::Fresh},   // no samples of its own to save on
        {6000, 4000, 25, Output::OverSource, 334},   // 327 a band would leave 76 rows: 12 of 334
        {6000, 4000, 25, Output::OwnBuffer, 267},    // 262 would leave 70: 15 of 267
        {6000, 3924, 25, Output::OverSource, 327},   // already whole bands
        {6000, 620, 25, Output::OverSource, 327},    // one band of 620 would be far taller: 327 and 293
        {1000, 1000, 25, Output::OverSource, 1000},  // one band: the photo's rows
        {6000, 2000, 100, Output::OverSource, 800},  // 8 margins; 2 bands of 1000 would be too tall
        {6000, 1700, 100, Output::OverSource, 850},  // ... 2 of 850 are not
        {1, 0, 0, Output::OwnBuffer, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamed_band_rows(c.width, c.height, c.margin, c.output, c.heap), c.rows)
            << c.width << " x " << c.height << ", margin " << c.margin;
}

// The tasks that start the pool wait for each other, so none of them may
// keep a worker once all have come in: work that needs every thread at once
// must still get them all, started twice over or not.
TEST(Bands, StartedPoolHasEveryThreadFreeForWork) {
    film::bands::start_pool();
    film::bands::start_pool();
    const int threads = tbb::this_task_arena::max_concurrency();
    std::atomic<int> arrived{0};
    std::atomic<int> met{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    tbb::parallel_for(0, threads, 1, [&](int) {
        arrived.fetch_add(1);
        while (arrived.load() < threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (arrived.load() == threads) met.fetch_add(1);
    }, tbb::simple_partitioner());
    EXPECT_EQ(met.load(), threads);
}

TEST(Bands, MarginCoversBlursAndGrain) {
    film::View view;
    view.size = 6000;
    view.full = 6000;
    FilmParams portra = FilmParams::defaults_for(Stock::Portra400);
    EXPECT_GE(film::bands::margin(portra, view), 25u);
    portra.amount = 0;
    EXPECT_EQ(film::bands::margin(portra, view), 25u);
    FilmParams none = FilmParams::defaults_for(Stock::None);
    none.amount = 0;
    EXPECT_EQ(film::bands::margin(none, view), 0u);
}

TEST(Bands, EveryStockGivesAFiniteImageOfTheRightSize) {
    const auto img = photo(96, 64);
    for (Stock s : film::stock::ALL) {
        FilmParams params = FilmParams::defaults_for(s);
        params.halation = 50;
        const auto out = film::bands::render_bands(img, params, whole_view(img));
        ASSERT_TRUE(out) << film::stock::slug(s);
        ASSERT_EQ(out->size(), img.data.size()) << film::stock::slug(s);
        EXPECT_TRUE(std::all_of(out->begin(), out->end(), [](float v) { return std::isfinite(v); }))
            << film::stock::slug(s);
    }
}

// Whole photo rendered in one call and in bands: no seam from grain,
// halation or adjacency. 16000 x 700 on 4x5 has 196 rows a band: 4 bands.
TEST(Bands, BandedRenderEqualsOneCall) {
    const auto img = photo(16000, 700);
    const film::View view = whole_view(img, 1234);
    for (Stock s : {Stock::Portra400}) {
        FilmParams params = FilmParams::defaults_for(s);
        params.format = FilmFormat::Large4x5;
        params.halation = 80;
        const std::uint64_t m = film::bands::margin(params, view);
        ASSERT_GT(img.height, 3 * film::bands::band_rows(img.width, m)) << "fewer than 4 bands";

        const auto banded = film::bands::render_bands(img, params, view);
        film::RenderCache cache;
        const auto single = film::render_part(img, params, view, 0, img.height, cache);
        ASSERT_TRUE(banded && single);
        ASSERT_EQ(banded->size(), single->size());
        float worst = 0;
        for (std::size_t i = 0; i < single->size(); ++i) worst = std::max(worst, std::fabs((*banded)[i] - (*single)[i]));
        EXPECT_EQ(worst, 0.0f) << film::stock::slug(s);
    }
}

// A black-and-white print: the grey halo, adjacency and the enlarger's blur
// across one band seam.
TEST(Bands, BandedPrintEqualsOneCall) {
    const auto img = photo(8000, 500);
    const film::View view = whole_view(img, 99);
    FilmParams params = FilmParams::defaults_for(Stock::TriX400);
    params.format = FilmFormat::Medium;
    params.output = film::params::Output::Print;
    params.print_sharpness = 0;
    params.halation = 100;
    ASSERT_GT(img.height, film::bands::band_rows(img.width, film::bands::margin(params, view)));
    const auto banded = film::bands::render_bands(img, params, view);
    film::RenderCache cache;
    const auto single = film::render_part(img, params, view, 0, img.height, cache);
    ASSERT_TRUE(banded && single);
    float worst = 0;
    for (std::size_t i = 0; i < single->size(); ++i) worst = std::max(worst, std::fabs((*banded)[i] - (*single)[i]));
    EXPECT_EQ(worst, 0.0f);
}

// The same bits on one thread and on many: every pass sums in a fixed order
// and draws its noise from positions, never from which thread got which rows.
TEST(Bands, SameBitsForAnyThreadCount) {
    const auto img = photo(640, 400);
    const film::View view = whole_view(img, 31);
    FilmParams portra = FilmParams::defaults_for(Stock::Portra400);
    portra.format = FilmFormat::Pocket110;
    portra.halation = 80;
    FilmParams print = FilmParams::defaults_for(Stock::TriX400);
    print.format = FilmFormat::Pocket110;
    print.output = film::params::Output::Print;
    print.print_sharpness = 0;
    for (const FilmParams& params : {portra, print, FilmParams::defaults_for(Stock::CineStill800T)}) {
        std::vector<std::vector<float>> outs;
        for (int threads : {1, 3, 8}) {
            tbb::task_arena arena(threads);
            arena.execute([&] {
                auto out = film::bands::render_bands(img, params, view);
                ASSERT_TRUE(out);
                outs.push_back(std::move(*out));
            });
        }
        ASSERT_EQ(outs.size(), 3u);
        EXPECT_TRUE(outs[0] == outs[1]) << film::stock::slug(params.stock);
        EXPECT_TRUE(outs[0] == outs[2]) << film::stock::slug(params.stock);
    }
}

// The streamed render (linear rows asked for band by band, halation source
// from a first pass over them, or the film stages on the rows in place
// without it) gives render_bands' values to the bit, its
// rows handed on once each, top to bottom. 6000 x 900 is two bands for
// render_bands and more streamed.
TEST(Bands, StreamedRenderEqualsBandedRender) {
    const auto img = photo(6000, 900);
    const film::View view = whole_view(img, 4321);
    FilmParams portra = FilmParams::defaults_for(Stock::Portra400);
    portra.halation = 100;
    FilmParams print = FilmParams::defaults_for(Stock::TriX400);
    print.output = film::params::Output::Print;
    print.halation = 60;
    // Without halation the film stages run on the band's own rows in place.
    FilmParams plain = FilmParams::defaults_for(Stock::Ektar100);
    plain.halation = 0;
    for (const FilmParams& params : {portra, print, plain}) {
        ASSERT_GT(img.height, film::bands::band_rows(img.width, film::bands::margin(params, view)));
        const auto banded = film::bands::render_bands(img, params, view);
        ASSERT_TRUE(banded);
        std::vector<float> streamed(img.data.size(), -7.0f);
        std::size_t next_row = 0, bands = 0;
        film::bands::Rows rows{img.width, img.height, [&](std::size_t first, std::size_t end, std::span<float> out) {
                                   EXPECT_GE(out.size(), (end - first) * img.width * 3);
                                   const float* from = img.row(std::uint32_t(first));
                                   std::copy(from, from + (end - first) * img.width * 3, out.begin());
                                   return true;
                               }, {}};
        const auto done = film::bands::render_streamed(rows, params, view, [&](std::size_t top, std::span<const float> v) {
            EXPECT_EQ(top, next_row);
            next_row = top + v.size() / (img.width * 3);
            ++bands;
            std::copy(v.begin(), v.end(), streamed.begin() + std::ptrdiff_t(top * img.width * 3));
        });
        ASSERT_TRUE(done);
        EXPECT_EQ(next_row, img.height);
        EXPECT_GT(bands, 2u);
        EXPECT_TRUE(streamed == *banded) << film::stock::slug(params.stock);

        // Run by run: the same values, and no fill after a band reads above
        // the row that band said a later band still reads.
        std::vector<float> by_runs(img.data.size(), -7.0f);
        std::size_t band_top = 0, kept = 0, lowest_read = 0;
        film::bands::Rows watched = rows;
        watched.fill = [&](std::size_t first, std::size_t end, std::span<float> out) {
            EXPECT_GE(first, kept) << "a row given up is read again";
            lowest_read = first;
            return rows.fill(first, end, out);
        };
        film::bands::BandRuns runs;
        runs.begin = [&](std::size_t top, std::size_t bottom, std::size_t kept_from) {
            EXPECT_EQ(top, band_top);
            EXPECT_GE(kept_from, top);
            EXPECT_LE(kept_from, bottom == img.height ? img.height : bottom);
            EXPECT_GE(top, lowest_read);
            kept = kept_from;
        };
        runs.run = [&](std::size_t p0, std::size_t p1, const float* values) {
            std::copy(values, values + 3 * (p1 - p0), by_runs.begin() + std::ptrdiff_t((band_top * img.width + p0) * 3));
        };
        runs.end = [&](std::size_t top, std::size_t bottom) {
            EXPECT_EQ(top, band_top);
            band_top = bottom;
        };
        ASSERT_TRUE(film::bands::render_streamed(watched, params, view, runs, film::bands::Output::OverSource));
        EXPECT_EQ(band_top, img.height);
        EXPECT_EQ(kept, img.height);
        EXPECT_TRUE(by_runs == *banded) << film::stock::slug(params.stock);
    }
}

// Rows that cannot be had (a photo whose decoding failed half-way) end the
// render with RowsMissing, in the halation source's pass or in a band, and
// no band past them is handed on.
TEST(Bands, StreamedRenderStopsWhereRowsCannotBeHad) {
    const auto img = photo(6000, 900);
    const film::View view = whole_view(img, 4321);
    struct Case {
        const char* what;
        float halation;
        std::size_t readable;  // rows that can be had, from the top
    };
    const Case cases[] = {
        {"no row, no halation", 0, 0},
        {"half, no halation", 0, 450},
        {"half, halation source pass", 100, 450},
        {"all but the last row", 0, 899},
    };
    for (const Case& c : cases) {
        FilmParams params = FilmParams::defaults_for(Stock::Portra400);
        params.halation = c.halation;
        film::bands::Rows rows{img.width, img.height, [&](std::size_t first, std::size_t end, std::span<float> out) {
                                   if (end > c.readable) return false;
                                   const float* from = img.row(std::uint32_t(first));
                                   std::copy(from, from + (end - first) * img.width * 3, out.begin());
                                   return true;
                               }, {}};
        std::size_t handed = 0;
        const auto done = film::bands::render_streamed(rows, params, view, [&](std::size_t top, std::span<const float> v) {
            handed = top + v.size() / (img.width * 3);
        });
        ASSERT_FALSE(done) << c.what;
        EXPECT_EQ(done.error().kind, film::RenderError::Kind::RowsMissing) << c.what;
        EXPECT_LE(handed, c.readable) << c.what;
        if (c.halation > 0) {
            EXPECT_EQ(handed, 0u) << c.what;
        }
    }
}

// A caller that names its source keeps the stages a change of settings
// leaves alone; every render in a run of edits still equals a fresh one, and
// a new source number (other pixels) takes nothing from the last.
TEST(RenderPart, KeptStagesGiveWhatAFreshRenderGives) {
    const auto img = photo(300, 200);
    auto other = img;
    for (float& v : other.data) v *= 0.8f;
    const film::View view = whole_view(img, 77);
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    p.format = FilmFormat::Pocket110;
    p.halation = 60;
    struct Step {
        const char* what;
        void (*edit)(FilmParams&);
        bool other_source;
    };
    const Step steps[] = {
        {"first", [](FilmParams&) {}, false},
        {"amount", [](FilmParams& q) { q.amount = 80; }, false},
        {"film colour", [](FilmParams& q) { q.film_color = 40; }, false},
        {"amount off", [](FilmParams& q) { q.amount = 0; }, false},
        {"curve off, film colour off", [](FilmParams& q) { q.curve = 0, q.film_color = 0; }, false},
        {"film colour back", [](FilmParams& q) { q.film_color = 70; }, false},
        {"curve", [](FilmParams& q) { q.curve = 55; }, false},
        {"exposure", [](FilmParams& q) { q.shot_ev = 0.5f; }, false},
        {"halation", [](FilmParams& q) { q.halation = 0; }, false},
        {"another photo", [](FilmParams&) {}, true},
        {"amount on it", [](FilmParams& q) { q.amount = 30; }, true},
        {"no film", [](FilmParams& q) { q = q.with_stock(Stock::None); }, true},
    };
    film::RenderCache kept;
    for (const Step& step : steps) {
        step.edit(p);
        const image_buf::RgbImage& source = step.other_source ? other : img;
        kept.source_id = step.other_source ? 2 : 1;
        const auto again = film::render_part(source, p, view, 0, source.height, kept);
        film::RenderCache fresh;
        const auto alone = film::render_part(source, p, view, 0, source.height, fresh);
        ASSERT_TRUE(again && alone);
        EXPECT_TRUE(*again == *alone) << step.what;
    }
}

// A render handed over a run at a time (the window's) has the values of one
// written out, to the bit: with and without grain, kept stages and film
// stages, for part of the rows too. Every pixel comes exactly once.
TEST(RenderPart, RunsHandOverTheValuesOfTheWrittenRender) {
    const auto img = photo(523, 71);
    film::View view = whole_view(img, 5);
    view.full = 3 * view.size + 1;  // a view smaller than the photo: its grain is resampled
    struct Case {
        const char* what;
        Stock stock;
        void (*edit)(FilmParams&);
        std::size_t first, end;
        bool kept;
    };
    const Case cases[] = {
        {"film with grain", Stock::Portra400, [](FilmParams&) {}, 0, 71, false},
        {"film with grain, kept stages", Stock::Portra400, [](FilmParams&) {}, 0, 71, true},
        {"some rows", Stock::Portra400, [](FilmParams&) {}, 9, 40, false},
        {"no grain", Stock::Portra400, [](FilmParams& q) { q.amount = 0; }, 0, 71, false},
        {"film off", Stock::Velvia50, [](FilmParams& q) { q.film_color = 0, q.curve = 0; }, 0, 71, true},
        {"no film", Stock::None, [](FilmParams&) {}, 3, 70, false},
        {"black and white", Stock::TriX400, [](FilmParams&) {}, 0, 71, true},
    };
    for (const Case& c : cases) {
        FilmParams p = FilmParams::defaults_for(c.stock);
        c.edit(p);
        film::RenderCache written_cache, runs_cache;
        if (c.kept) written_cache.source_id = runs_cache.source_id = 1;
        const auto written = film::render_part(img, p, view, c.first, c.end, written_cache);
        ASSERT_TRUE(written) << c.what;
        std::vector<float> runs(written->size(), -7.0f);
        std::vector<std::atomic<int>> seen(written->size() / 3);
        const auto made = film::render_runs(img, p, view, c.first, c.end, runs_cache,
                                            [&](std::size_t p0, std::size_t p1, const float* values) {
                                                std::copy(values, values + 3 * (p1 - p0), runs.begin() + 3 * p0);
                                                for (std::size_t q = p0; q < p1; ++q) seen[q]++;
                                            });
        ASSERT_TRUE(made) << c.what;
        EXPECT_TRUE(runs == *written) << c.what;
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& n) { return n == 1; })) << c.what;
    }
}

TEST(RenderPart, RowsMatchTheWholeRender) {
    const auto img = photo(120, 90);
    const film::View view = whole_view(img);
    FilmParams params = FilmParams::defaults_for(Stock::CineStill800T);
    film::RenderCache cache;
    const auto all = film::render_part(img, params, view, 0, img.height, cache);
    const auto some = film::render_part(img, params, view, 30, 41, cache);
    const auto none = film::render_part(img, params, view, 5, 5, cache);
    ASSERT_TRUE(all && some && none);
    ASSERT_EQ(some->size(), 11u * 120 * 3);
    EXPECT_TRUE(none->empty());
    for (std::size_t i = 0; i < some->size(); ++i) EXPECT_FLOAT_EQ((*some)[i], (*all)[30 * 120 * 3 + i]);
}

// With no film colour, curve or grain, a film stock (even with halation) and
// ravev both give the photo's own values, encoded but not clamped.
TEST(RenderPart, FilmOffKeepsThePhotoOutOfRange) {
    image_buf::RgbImage img(2, 2, {-0.5f, 0.25f, 2.0f, 0.18f, 0.18f, 0.18f, 5.0f, 1.0f, 0.0f, 0.9f, 0.01f, 0.5f});
    const film::View view = whole_view(img);
    FilmParams cine = FilmParams::defaults_for(Stock::CineStill800T);
    cine.film_color = 0;
    cine.curve = 0;
    cine.amount = 0;
    FilmParams none = FilmParams::defaults_for(Stock::None);
    none.amount = 0;
    for (const FilmParams& params : {cine, none}) {
        const auto out = film::bands::render_bands(img, params, view);
        ASSERT_TRUE(out);
        for (std::size_t i = 0; i < img.data.size(); ++i)
            EXPECT_NEAR((*out)[i], color_math::linear_to_srgb_unclamped(img.data[i]), 1e-6f) << i;
    }
}

TEST(RenderPart, RavevGrainKeepsOutOfRangeParts) {
    image_buf::RgbImage img(16, 16);
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        img.data[3 * i] = 2.0f;
        img.data[3 * i + 1] = 0.3f;
        img.data[3 * i + 2] = -0.25f;
    }
    const auto out = film::bands::render_bands(img, FilmParams::defaults_for(Stock::None), whole_view(img));
    ASSERT_TRUE(out);
    bool grainy = false;
    for (std::size_t i = 0; i < img.pixel_count(); ++i) {
        // The grain clamps to 0..1; what lay above 1 and below 0 comes back.
        EXPECT_GT((*out)[3 * i], 1.3f);
        EXPECT_LT((*out)[3 * i + 2], -0.5f);
        grainy = grainy || std::fabs((*out)[3 * i + 1] - color_math::linear_to_srgb(0.3f)) > 1e-4f;
    }
    EXPECT_TRUE(grainy);
}

// Running out of memory fails the render with a message; the process lives.
TEST(BandsDeathTest, OutOfMemoryIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator aborts when memory runs out";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Start every pool thread first: a thread cannot start under the limit.
            std::atomic<int> busy{0};
            tbb::parallel_for(0, 256, [&](int) {
                ++busy;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            });
            const auto small = photo(64, 64);
            (void)film::bands::render_bands(small, FilmParams::defaults_for(Stock::Portra400), whole_view(small));
            const auto img = photo(2000, 1500);
            // The heap keeps free room of its own, mapped at start: take it
            // (untouched, so it costs nothing) so the render must ask the system.
            std::vector<void*> room;
            while (mallinfo2().keepcost > (std::size_t(32) << 20)) room.push_back(std::malloc(std::size_t(16) << 20));
            // Room for the output image, not for the render's working buffers.
            testing_support::limit_address_space(std::uint64_t(60) << 20);
            const auto out = film::bands::render_bands(img, FilmParams::defaults_for(Stock::Portra400), whole_view(img));
            std::_Exit(!out && out.error().kind == film::RenderError::Kind::OutOfMemory &&
                               out.error().message == "not enough memory to render a 2000 × 1500 photo"
                           ? 42
                           : 1);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace

// A render split in tiles as well as bands, under any plan, gives one
// call's values to the bit: render_bands, the streamed render into a sink
// and run by run (over the source, with the rows a band gives up checked).
// The tiles are narrow next to the margin and uneven at the right edge.
TEST(Bands, TiledRenderEqualsOneCall) {
    const auto img = photo(3000, 160);
    const film::View view = whole_view(img, 77);
    FilmParams portra = FilmParams::defaults_for(Stock::Portra400);
    portra.halation = 80;
    FilmParams print = FilmParams::defaults_for(Stock::TriX400);
    print.output = film::params::Output::Print;
    print.print_sharpness = 0;
    print.halation = 60;
    FilmParams plain = FilmParams::defaults_for(Stock::Ektar100);
    plain.halation = 0;
    const film::bands::Plan plans[] = {{160, 700}, {45, 700}, {50, 37}, {160, 2999}};
    for (const FilmParams& params : {portra, print, plain, FilmParams::defaults_for(Stock::None)}) {
        const char* slug = film::stock::slug(params.stock).data();
        film::RenderCache cache;
        const auto single = film::render_part(img, params, view, 0, img.height, cache);
        ASSERT_TRUE(single);
        film::bands::Rows rows{img.width, img.height, [&](std::size_t first, std::size_t end, std::span<float> out) {
                                   const float* from = img.row(std::uint32_t(first));
                                   std::copy(from, from + (end - first) * img.width * 3, out.begin());
                                   return true;
                               }, {}};
        for (const auto& plan : plans) {
            const auto banded = film::bands::render_bands(img, params, view, plan);
            ASSERT_TRUE(banded);
            EXPECT_TRUE(*banded == *single) << slug << ", " << plan.rows << " rows, " << plan.columns << " columns";

            std::vector<float> sunk(single->size(), -7.0f);
            ASSERT_TRUE(film::bands::render_streamed(
                rows, params, view,
                [&](std::size_t top, std::span<const float> v) {
                    std::copy(v.begin(), v.end(), sunk.begin() + std::ptrdiff_t(top * img.width * 3));
                },
                film::bands::Output::OwnBuffer, plan));
            EXPECT_TRUE(sunk == *single) << slug << ", streamed, " << plan.rows << " rows, " << plan.columns << " columns";

            std::vector<float> by_runs(single->size(), -7.0f);
            std::vector<std::atomic<int>> seen(single->size() / 3);
            std::size_t band_top = 0, kept = 0;
            film::bands::Rows watched = rows;
            watched.fill = [&](std::size_t first, std::size_t end, std::span<float> out) {
                EXPECT_GE(first, kept) << "a row given up is read again";
                return rows.fill(first, end, out);
            };
            film::bands::BandRuns runs;
            runs.begin = [&](std::size_t top, std::size_t, std::size_t kept_from) {
                band_top = top;
                kept = kept_from;
            };
            runs.run = [&](std::size_t p0, std::size_t p1, const float* values) {
                const std::size_t at = band_top * img.width + p0;
                std::copy(values, values + 3 * (p1 - p0), by_runs.begin() + std::ptrdiff_t(at * 3));
                for (std::size_t q = at; q < at + (p1 - p0); ++q) seen[q]++;
            };
            runs.end = [](std::size_t, std::size_t) {};
            ASSERT_TRUE(film::bands::render_streamed(watched, params, view, runs, film::bands::Output::OverSource, plan));
            EXPECT_TRUE(by_runs == *single) << slug << ", by runs, " << plan.rows << " rows, " << plan.columns
                                            << " columns";
            EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& n) { return n == 1; })) << slug;

            // Tiles read alone, into an output of its own: the same values,
            // and no row read across the whole width but by the halation's
            // pass before the first band.
            std::vector<float> alone(single->size(), -7.0f);
            for (auto& n : seen) n = 0;
            bool in_bands = false, whole_rows_in_bands = false;
            film::bands::Rows columns = rows;
            columns.fill = [&](std::size_t first, std::size_t end, std::span<float> out) {
                whole_rows_in_bands = whole_rows_in_bands || in_bands;
                return rows.fill(first, end, out);
            };
            columns.fill_columns = [&](std::size_t first, std::size_t end, std::size_t x0, std::size_t x1,
                                       std::span<float> out) {
                EXPECT_LT(x0, x1);
                EXPECT_LE(x1, img.width);
                EXPECT_GE(out.size(), (end - first) * (x1 - x0) * 3);
                for (std::size_t y = first; y < end; ++y) {
                    const float* from = img.row(std::uint32_t(y)) + x0 * 3;
                    std::copy(from, from + (x1 - x0) * 3, out.begin() + std::ptrdiff_t((y - first) * (x1 - x0) * 3));
                }
                return true;
            };
            film::bands::BandRuns own = runs;
            own.begin = [&](std::size_t top, std::size_t, std::size_t) {
                band_top = top;
                in_bands = true;
            };
            own.run = [&](std::size_t p0, std::size_t p1, const float* values) {
                const std::size_t at = band_top * img.width + p0;
                std::copy(values, values + 3 * (p1 - p0), alone.begin() + std::ptrdiff_t(at * 3));
                for (std::size_t q = at; q < at + (p1 - p0); ++q) seen[q]++;
            };
            ASSERT_TRUE(film::bands::render_streamed(columns, params, view, own, film::bands::Output::OwnBuffer, plan));
            EXPECT_TRUE(alone == *single) << slug << ", tiles alone, " << plan.rows << " rows, " << plan.columns
                                          << " columns";
            EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& n) { return n == 1; })) << slug;
            if (plan.columns < img.width) {
                EXPECT_FALSE(whole_rows_in_bands) << slug << ", " << plan.rows << " rows, " << plan.columns << " columns";
            }
        }
    }
}

// The band plans of wide photos: what a render holds at its peak (the
// photo as decoded, 8-bit, and an output of its own when it has one; a
// band's planes with its margins, or a tile's, and the band's rows across
// the whole width beside it when the tiles are cut from them) stays within
// 1.5 times a square photo's of as many pixels, however the margin grows
// with the width: flat strips a few margins tall included, where the render
// over the photo's own samples would hold all its rows in floats and takes
// an output of its own instead. The plans of ordinary photos are as they
// were. Margins are portra400's at each photo's long side.
TEST(Bands, WidePhotosPlanBandsWithinTheSquaresMemory) {
    using film::bands::Heap;
    using film::bands::Output;
    using film::bands::TileRows;
    struct Shape {
        std::uint64_t width, height;
    };
    const Shape shapes[] = {{65000, 3000},  {65000, 7876},  {65000, 2000},  {65000, 1000}, {65000, 800},
                            {65000, 300},   {40000, 2000},  {40000, 600},   {30000, 17066}, {22627, 22627},
                            {13964, 13964}, {10000, 10000}, {6000, 4000},   {4000, 6000},  {12000, 4000},
                            {3000, 65000},  {800, 65000}};
    const FilmParams params = FilmParams::defaults_for(Stock::Portra400);
    auto margin_at = [&](std::uint64_t long_side) {
        film::View v;
        v.size = long_side;
        v.full = long_side;
        return film::bands::margin(params, v);
    };
    // Bytes at the peak: 3 a pixel of the photo (6 with an output of its
    // own), 80 a pixel of the largest band or tile with its margins, 12 a
    // pixel of a band's rows that tiles are cut from.
    auto peak = [](const Shape& s, std::uint64_t m, const film::bands::Plan& p, Output output, TileRows from) {
        const std::uint64_t rows = std::min(p.rows + 2 * m, s.height);
        const bool tiled = p.columns < s.width;
        const std::uint64_t cols = tiled ? std::min(p.columns + 2 * m, s.width) : s.width;
        const bool cut = tiled && from == TileRows::FromBand;
        return (output == Output::OwnBuffer ? 6 : 3) * s.width * s.height + 80 * rows * cols +
               (cut ? 12 * rows * s.width : 0);
    };
    for (const Shape& s : shapes) {
        const std::uint64_t m = margin_at(std::max(s.width, s.height));
        const auto side = std::uint64_t(std::sqrt(double(s.width) * double(s.height)));
        const Shape square{side, side};
        const std::uint64_t sm = margin_at(side);
        const auto where = [&](const film::bands::Plan& p) {
            return std::to_string(s.width) + " x " + std::to_string(s.height) + ": " + std::to_string(p.rows) +
                   " rows, " + std::to_string(p.columns) + " columns, margin " + std::to_string(m);
        };
        for (Heap heap : {Heap::Warm, Heap::Fresh}) {
            // The square renders over its own samples; the photo where output_for puts it.
            const auto square_plan = film::bands::streamed_plan(side, side, sm, Output::OverSource, heap, TileRows::Alone);
            const std::uint64_t square_peak = peak(square, sm, square_plan, Output::OverSource, TileRows::Alone);
            EXPECT_EQ(square_plan.columns, side);
            // Over the source, tiles are cut from their band's rows.
            const Output output = film::bands::output_for(s.width, s.height, m, heap);
            const TileRows from = output == Output::OverSource ? TileRows::FromBand : TileRows::Alone;
            const auto plan = film::bands::streamed_plan(s.width, s.height, m, output, heap, TileRows::Alone);
            EXPECT_LE(peak(s, m, plan, output, from), square_peak * 3 / 2)
                << where(plan) << (output == Output::OwnBuffer ? ", an output of its own" : ", over the source");
            if (std::max(s.width, s.height) <= 2 * std::min(s.width, s.height)) {
                EXPECT_EQ(output, Output::OverSource) << where(plan);
            }
            // Rows read only whole (a sink, or rows without columns of their own).
            const auto whole = film::bands::streamed_plan(s.width, s.height, m, Output::OwnBuffer, heap,
                                                          TileRows::FromBand);
            for (const auto& p : {plan, whole}) {
                EXPECT_GE(p.rows, std::min<std::uint64_t>(m, s.height)) << "fewer rows than a margin, " << where(p);
                EXPECT_GE(p.columns, std::min<std::uint64_t>(2 * m, s.width)) << "fewer columns than 2 margins, "
                                                                               << where(p);
            }
        }
        const auto plan = film::bands::plan(s.width, s.height, m);
        const auto square_plan = film::bands::plan(side, side, sm);
        EXPECT_LE(peak(s, m, plan, Output::OverSource, TileRows::Alone),
                  peak(square, sm, square_plan, Output::OverSource, TileRows::Alone) * 3 / 2)
            << where(plan);
        // Photos of ordinary shapes are not cut in tiles.
        if (s.width <= 2 * s.height) {
            EXPECT_EQ(plan.columns, s.width) << s.width << " x " << s.height;
        }
    }
    // A flat strip is one band of tiles as tall as the photo: no margin rows
    // rendered twice.
    const std::uint64_t m = margin_at(65000);
    for (Heap heap : {Heap::Warm, Heap::Fresh}) {
        const auto strip = film::bands::streamed_plan(65000, 1000, m, Output::OwnBuffer, heap, TileRows::Alone);
        EXPECT_EQ(strip.rows, 1000u);
        EXPECT_LT(strip.columns, 65000u);
        EXPECT_EQ(film::bands::output_for(65000, 1000, m, heap), Output::OwnBuffer);
    }
    // The 24 MP photo's plans stay as tuned.
    for (TileRows from : {TileRows::FromBand, TileRows::Alone}) {
        EXPECT_EQ(film::bands::streamed_plan(6000, 4000, 25, Output::OverSource, Heap::Fresh, from).rows, 200u);
        EXPECT_EQ(film::bands::streamed_plan(6000, 4000, 25, Output::OverSource, Heap::Fresh, from).columns, 6000u);
    }
}
