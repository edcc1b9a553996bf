/*
 * These tests check when the settings call for an enlarger kernel and how wide it is, and that
 * blurring an interleaved RGB image in place gives the same values as blurring its channels one
 * plane at a time. The first builds its expected kernel with noise::kernel from a blur in
 * micrometres divided by the pixel pitch. The second compares for exact equality with
 * noise::convolve_separable, so both paths must do their float operations alike, however the work
 * is split among threads.
 */
#include "film/grain/optics.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "film/params.hpp"

namespace grain = film::grain;
namespace noise = film::grain::noise;
namespace params = film::params;
using film::stock::Stock;

TEST(GrainOptics, PrintKernel) {
    struct Case {
        const char* name;
        Stock stock;
        params::Output output;
        params::FilmFormat format;
        float sharpness;
        float blur_um;  // 0: no kernel
    };
    // The scan, cinema and slide rows keep sharpness at 0, the value that does give a kernel in
    // the enlarger rows. Their missing kernel therefore comes from the output or the stock, and
    // not from the sharpness.
    const Case cases[] = {
        {"sharp print", Stock::Portra400, params::Output::Print, params::FilmFormat::Mm35, 100, 0},
        {"scan", Stock::Portra400, params::Output::Scan, params::FilmFormat::Mm35, 0, 0},
        {"cinema", Stock::Portra400, params::Output::Cinema, params::FilmFormat::Mm35, 0, 0},
        {"slide", Stock::Velvia50, params::Output::Print, params::FilmFormat::Mm35, 0, 0},
        {"35 mm enlarger", Stock::Portra400, params::Output::Print, params::FilmFormat::Mm35, 0, 8.0f},
        {"4x5 enlarger", Stock::TriX400, params::Output::Print, params::FilmFormat::Large4x5, 0, 2.4f},
    };
    const std::uint64_t size = 6000;
    for (const auto& c : cases) {
        params::FilmParams p = params::FilmParams::defaults_for(c.stock);
        p.output = c.output;
        p.format = c.format;
        p.print_sharpness = c.sharpness;
        const auto k = grain::optics::print_kernel(p, size);
        if (c.blur_um == 0) {
            EXPECT_FALSE(k.has_value()) << c.name;
            continue;
        }
        ASSERT_TRUE(k.has_value()) << c.name;
        const float frame = params::frame_long_side_um(c.format);
        // The kernel is sized in pixels: a 36000 µm frame over 6000 pixels is 6 µm a pixel, so the
        // 8 µm blur of the 35 mm case becomes a sigma of 1.333 pixels.
        const noise::Kernel want = noise::kernel(c.blur_um / (frame / float(size)));
        ASSERT_EQ(k->size(), want.size()) << c.name;
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR((*k)[i], want[i], 1e-6) << c.name;
    }
}

// Each channel gets the values its own plane would, bit for bit: narrow
// images with clamped edges only, and rows wider than the blur's slices.
TEST(GrainOptics, BlurRgbBlursEachChannelApart) {
    struct Case {
        std::size_t w, h;
        float sigma;
    };
    // Small images in one piece; wide ones in strips for any thread count
    // (the strips' edges, with a narrow and a wide kernel); a kernel wider
    // than the image.
    for (const Case& c : {Case{13, 7, 1.5f}, Case{3, 4, 2.0f}, Case{230, 19, 1.1f}, Case{2600, 11, 1.3f},
                          Case{1500, 5, 7.0f}, Case{700, 6, 40.0f}})
    for (int threads : {1, 3, 8, 16}) {
        const std::size_t w = c.w, h = c.h;
        std::vector<float> rgb(w * h * 3);
        // The channels carry different patterns, so a wrong stride or a swapped channel changes
        // the result. The planes also keep the input, since the blur overwrites rgb.
        noise::Plane r(w * h), g(w * h, 0.25f), b(w * h);
        for (std::size_t i = 0; i < w * h; ++i) {
            r[i] = float(i % 5);
            b[i] = float((i * 3) % 7) - 3.0f;
            rgb[3 * i] = r[i];
            rgb[3 * i + 1] = g[i];
            rgb[3 * i + 2] = b[i];
        }
        const noise::Kernel k = noise::kernel(c.sigma);
        tbb::task_arena(threads).execute([&] { grain::optics::blur_rgb(rgb, w, h, k); });
        // The references run outside the arena, at the default thread count, so the exact match
        // also needs convolve_separable to give the same values for any split.
        const auto rb = noise::convolve_separable(r, w, h, k);
        const auto gb = noise::convolve_separable(g, w, h, k);
        const auto bb = noise::convolve_separable(b, w, h, k);
        for (std::size_t i = 0; i < w * h; ++i) {
            ASSERT_EQ(rgb[3 * i], rb[i]) << w << "x" << h << ", " << threads << " threads, at " << i;
            ASSERT_EQ(rgb[3 * i + 1], gb[i]) << w << "x" << h << " at " << i;
            ASSERT_NEAR(rgb[3 * i + 1], 0.25f, 1e-6);  // a constant channel stays constant
            ASSERT_EQ(rgb[3 * i + 2], bb[i]) << w << "x" << h << " at " << i;
        }
    }
}
