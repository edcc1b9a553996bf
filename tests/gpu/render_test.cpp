// GPU renders against the processor's on small fixtures: whole images,
// bands, window textures and crops, and the faults that send a render back
// to the processor.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color_math/color_math.hpp"
#include "film/bands.hpp"
#include "film/film.hpp"
#include "film/stock.hpp"
#include "gpu/device.hpp"
#include "gpu/faults.hpp"
#include "gpu/gpu_fixture.hpp"
#include "gpu/renderer.hpp"
#include "gpu/shaders.hpp"

namespace {

using film::stock::Stock;
using gpu_test::max_step_difference;
using gpu_test::on_processor;
using gpu_test::no_grain;
using gpu_test::whole_view;

// The name only labels a failure; it is printed beside the stock's slug, so the same name can
// serve several stocks.
struct Setting {
    const char* name;
    film::params::FilmParams params;
};

// Two settings for each stock, then single cases for parameters the loop does not set: colour and
// curve amounts, bleach bypass, the scanner, toning, and a small format with a soft print.
std::vector<Setting> settings() {
    std::vector<Setting> out;
    for (Stock s : film::stock::ALL) {
        out.push_back({"factory", no_grain(s)});
        out.push_back({"halation 100", no_grain(s, 100)});
    }
    // p is copied into the list and then rebuilt from no_grain for the next case, so no value
    // carries over from one case to another.
    auto p = no_grain(Stock::Portra400, 80);
    p.film_color = 50;
    p.curve = 30;
    out.push_back({"portra400 colour 50 curve 30", p});
    p = no_grain(Stock::Portra400);
    p.film_color = 0;
    p.curve = 0;
    out.push_back({"portra400 film off", p});
    p = no_grain(Stock::Vision250D);
    p.output = film::params::Output::Cinema;
    p.bleach_bypass = 80;
    out.push_back({"vision250d bleach bypass", p});
    p = no_grain(Stock::Ektar100);
    p.output = film::params::Output::Scan;
    p.scanner = film::params::Scanner::Frontier;
    out.push_back({"ektar100 frontier scan", p});
    p = no_grain(Stock::TriX400);
    p.toning = film::params::Toning::Sepia;
    p.toning_strength = 70;
    out.push_back({"trix400 sepia", p});
    p = no_grain(Stock::Gold200);
    p.format = film::params::FilmFormat::Pocket110;
    p.output = film::params::Output::Print;
    p.print_sharpness = 0;
    out.push_back({"gold200 110 soft print", p});
    return out;
}

class GpuRender : public gpu_test::GpuTest {};

TEST_F(GpuRender, EveryStockMatchesTheProcessorWithinOneStep) {
    const auto img = gpu_test::highlights_photo(96, 64);
    const film::View view = whole_view(*img);
    for (const Setting& s : settings()) {
        const auto cpu = on_processor(*img, s.params, view);
        auto gpu_out = gpu().render_to_vec(img, s.params, view);
        // A fault stops the test at once, as there is nothing to compare, while a mismatch lets
        // the other settings run, so one pass shows all that differ.
        ASSERT_TRUE(gpu_out) << film::stock::slug(s.params.stock) << " " << s.name << ": " << gpu_out.error().text;
        EXPECT_LE(max_step_difference(cpu, *gpu_out), 1.0) << film::stock::slug(s.params.stock) << " " << s.name;
    }
}

// Matching the processor would also hold if both left the glow out, so this compares two GPU
// renders that differ in halation strength alone.
TEST_F(GpuRender, HalationReachesTheGpuRenderToo) {
    const auto img = gpu_test::highlights_photo(96, 64);
    const film::View view = whole_view(*img);
    auto with = gpu().render_to_vec(img, no_grain(Stock::CineStill800T, 100), view);
    auto without = gpu().render_to_vec(img, no_grain(Stock::CineStill800T, 0), view);
    ASSERT_TRUE(with && without);
    EXPECT_GT(max_step_difference(*with, *without), 5.0) << "the glow around the lamp";
}

TEST_F(GpuRender, BandsMatchOneWholeRender) {
    // A lower binding limit makes bands of a few hundred rows out of a small
    // photo; it is tall enough for its halation field to be reduced.
    gpu::Gpu& small_bands = own(gpu_test::make_gpu({.binding_limit = 320 * 1024}));
    // A row is 64 × 12 = 768 bytes, so a binding of 327,680 bytes takes at most 426 rows, margins
    // included, against the photo's 3,000.
    const auto img = gpu_test::highlights_photo(64, 3000);
    const film::View view = whole_view(*img);
    const auto params = no_grain(Stock::Portra400, 100);
    const std::uint64_t margin = film::bands::margin(params, view);
    const auto rows = small_bands.renderer().band_rows(img->width, img->height, margin);
    ASSERT_TRUE(rows);
    // Without this guard a change to the band size could leave a single band, and the comparison
    // would pass without crossing a seam.
    ASSERT_LT(*rows * 3, img->height) << "at least three bands";
    auto banded = small_bands.render_bands(img, params, view);
    ASSERT_TRUE(banded) << banded.error().text;
    EXPECT_LE(max_step_difference(on_processor(*img, params, view), *banded), 1.0);
    EXPECT_EQ(small_bands.renderer().uploads_cached(), 0u) << "nothing of the photo stays";
}

// The one large render of the suite: a 24-megapixel photo through bands of
// about a megapixel, its halation field built once from the whole photo.
TEST_F(GpuRender, ALargePhotoThroughTheBandsMatchesTheProcessor) {
    const auto img = gpu_test::highlights_photo(6000, 4000);
    const film::View view = whole_view(*img);
    const auto params = no_grain(Stock::Portra400, 100);
    auto banded = gpu().render_bands(img, params, view);
    ASSERT_TRUE(banded) << banded.error().text;
    // The processor goes through its own bands here, so two banded renders are compared, not a
    // banded one with a whole one.
    auto cpu = film::bands::render_bands(*img, params, view);
    ASSERT_TRUE(cpu);
    EXPECT_LE(max_step_difference(*cpu, *banded), 1.0);
}

TEST_F(GpuRender, BandRowsFollowTheWidthAndTheMargin) {
    auto& r = gpu().renderer();
    // Rows come from a budget of 1,048,576 pixels divided by the width and rounded down, but are
    // raised to eight margins where that is more. Width 0 counts as 1, and the answer is not
    // capped at the photo's height: a height of 10 still gives 1,048,576.
    EXPECT_EQ(r.band_rows(4000, 100000, 20), 262u);     // 1,048,576 / 4,000
    EXPECT_EQ(r.band_rows(100000, 100000, 5), 40u);     // 8 margins beat 10 rows
    EXPECT_EQ(r.band_rows(0, 10, 0), 1048576u);
    // On Mesa's device a binding holds 128 MiB: a band 200,000 wide with 20
    // rows of margin would be 200 rows of 2.4 MB, so it is made smaller.
    const std::uint64_t limit = r.binding_limit();
    // The pixel budget alone gives 5 rows and eight margins raise that to 160. At 128 MiB only 55
    // rows of 2,400,000 bytes fit, so after a margin on either side 15 are left.
    const auto rows = r.band_rows(200000, 100000, 20);
    ASSERT_TRUE(rows);
    EXPECT_LT(*rows, 160u);
    EXPECT_LE((*rows + 40) * 200000 * 12, limit);
    // One row of this width fills the binding by itself, and a margin of 1 makes it three rows, so
    // the answer is empty rather than 0.
    EXPECT_FALSE(r.band_rows(limit / 12, 100, 1)) << "not even one row with its margins fits";
}

TEST_F(GpuRender, WindowTexturesHoldTheRenderAsEightBits) {
    const auto img = gpu_test::highlights_photo(40, 30);
    const film::View view = whole_view(*img);
    const auto params = no_grain(Stock::Velvia50);
    const auto cpu = on_processor(*img, params, view);
    // render hands back textures rather than a result, so a fault shows up in wait_idle, whose
    // empty answer means there was none. The true asks for the source texture as well.
    const gpu::Textures textures = gpu().render(img, std::nullopt, params, view, true, gpu::Purpose::Main, nullptr);
    EXPECT_FALSE(gpu().wait_idle());
    ASSERT_TRUE(textures.film && textures.source);
    auto film_px = gpu().read_texture(*textures.film);
    auto source_px = gpu().read_texture(*textures.source);
    ASSERT_TRUE(film_px && source_px);
    ASSERT_EQ(film_px->size(), img->pixel_count() * 4);
    int worst_film = 0, worst_source = 0;
    for (std::size_t p = 0; p < img->pixel_count(); ++p) {
        EXPECT_EQ((*film_px)[4 * p + 3], 255);
        for (int c = 0; c < 3; ++c) {
            // The film values are display-encoded already and are just clamped and scaled. The
            // source is linear light, so it is clamped and then sRGB-encoded to match what its
            // texture holds.
            const int want = int(std::lround(std::clamp(cpu[3 * p + c], 0.0f, 1.0f) * 255.0f));
            worst_film = std::max(worst_film, std::abs(int((*film_px)[4 * p + c]) - want));
            const float linear = img->data[3 * p + c];
            const int source_want = int(std::lround(color_math::linear_to_srgb_exact(std::clamp(linear, 0.0f, 1.0f)) * 255.0f));
            worst_source = std::max(worst_source, std::abs(int((*source_px)[4 * p + c]) - source_want));
        }
    }
    EXPECT_LE(worst_film, 1);
    EXPECT_LE(worst_source, 1);
}

TEST_F(GpuRender, ACropIsResampledAsTheProcessorResamplesIt) {
    const auto img = gpu_test::highlights_photo(120, 80);
    // The output size comes first, then the corner and the size of the part read: 60 × 40 shrinks
    // to 48 × 32, while 25 × 20 grows to 50 × 40.
    const gpu::Crop crop{48, 32, 30.5f, 20.0f, 60.0f, 40.0f};  // shrinking: an area average
    const gpu::Crop zoom{50, 40, 10.0f, 12.0f, 25.0f, 20.0f};  // enlarging: the nearest pixel
    for (const gpu::Crop& c : {crop, zoom}) {
        film::View view;
        view.x = std::uint64_t(c.x);
        view.y = std::uint64_t(c.y);
        view.size = view.full = 120;
        view.seed = 7;
        const auto params = no_grain(Stock::Portra400);
        // The processor resamples first and then renders the result as an image of its own, so a
        // difference in either the resampling or the film shows below.
        const image_buf::RgbImage region =
            img->region(std::uint32_t(c.width), std::uint32_t(c.height), c.x, c.y, c.w, c.h);
        const auto cpu = on_processor(region, params, view);
        const auto textures = gpu().render(img, c, params, view, false, gpu::Purpose::Loupe, nullptr);
        auto px = gpu().read_texture(*textures.film);
        ASSERT_TRUE(px);
        int worst = 0;
        for (std::size_t p = 0; p < region.pixel_count(); ++p)
            for (int ch = 0; ch < 3; ++ch)
                worst = std::max(worst, std::abs(int((*px)[4 * p + ch]) -
                                                 int(std::lround(std::clamp(cpu[3 * p + ch], 0.0f, 1.0f) * 255.0f))));
        EXPECT_LE(worst, 1) << c.width << "x" << c.height;
    }
}

TEST_F(GpuRender, ACropUploadsOnlyThePixelsItReads) {
    // The whole photo (1.08 MB) is over this binding limit; the crops are not.
    gpu::Gpu& tight = own(gpu_test::make_gpu({.binding_limit = 600 * 1024}));
    const auto img = gpu_test::highlights_photo(300, 300);
    const auto params = no_grain(Stock::Portra400);
    struct Case {
        gpu::Crop crop;
        const char* what;
    };
    // The limit is 614,400 bytes. The first crop reads about 100 × 80 pixels, some 96,000 bytes;
    // the second ends exactly on the right and lower edges at 300. The third needs the whole
    // 1,080,000 bytes, so it must be shrunk to 60 × 60 before it is uploaded.
    const Case cases[] = {
        {{100, 80, 120.5f, 90.25f, 100.0f, 80.0f}, "at full size, between pixels"},
        {{40, 30, 200.0f, 210.0f, 100.0f, 90.0f}, "reaching the photo's lower edge"},
        {{60, 60, 0.0f, 0.0f, 300.0f, 300.0f}, "the whole photo shrunk: resampled on the processor"},
    };
    for (const Case& c : cases) {
        film::View view = whole_view(*img);
        view.x = std::uint64_t(c.crop.x);
        view.y = std::uint64_t(c.crop.y);
        const image_buf::RgbImage region = img->region(std::uint32_t(c.crop.width), std::uint32_t(c.crop.height), c.crop.x,
                                                       c.crop.y, c.crop.w, c.crop.h);
        const auto cpu = on_processor(region, params, view);
        const auto textures = tight.render(img, c.crop, params, view, false, gpu::Purpose::Loupe, nullptr);
        auto px = tight.read_texture(*textures.film);
        ASSERT_TRUE(px) << c.what << ": " << px.error().text;
        int worst = 0;
        for (std::size_t p = 0; p < region.pixel_count(); ++p)
            for (int ch = 0; ch < 3; ++ch)
                worst = std::max(worst, std::abs(int((*px)[4 * p + ch]) -
                                                 int(std::lround(std::clamp(cpu[3 * p + ch], 0.0f, 1.0f) * 255.0f))));
        EXPECT_LE(worst, 1) << c.what;
        EXPECT_EQ(tight.renderer().uploads_cached(), 0u) << c.what << ": crops are not kept";
    }
}

TEST_F(GpuRender, AKernelTooLongForOneDispatchFailsTheRender) {
    const auto img = gpu_test::highlights_photo(32, 24);
    film::View view = whole_view(*img);
    // The blur grows with view.size, not with the image, so 32 × 24 pixels are enough to need more
    // than the 512 taps an Op holds.
    view.size = 400000;  // a small part of a very large print: the print blur is too wide
    auto p = no_grain(Stock::Gold200);
    p.output = film::params::Output::Print;
    p.print_sharpness = 0;
    auto out = gpu().render_to_vec(img, p, view);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, gpu::Fault::Kind::Error);
    EXPECT_NE(out.error().text.find("kernel of "), std::string::npos) << out.error().text;
    // An error is used up when it is reported, so it does not spoil a later render whose kernels
    // fit.
    EXPECT_TRUE(gpu().render_to_vec(img, no_grain(Stock::Gold200), whole_view(*img))) << "the next render is fine";
}

TEST_F(GpuRender, AFailedPipelineIsReportedByTheFirstRender) {
    std::vector<gpu::shaders::Module> modules = gpu::shaders::embedded();
    static const std::uint32_t garbage[] = {0xDEADBEEF, 1, 2, 3, 4, 5};
    for (auto& m : modules)
        if (m.name == "color") m.words = garbage;
    // One module is spoiled, so the fault can be traced to its pipeline by name. The creation
    // error waits in the Gpu until the first render takes it.
    gpu::Gpu& broken = own(gpu_test::make_gpu({.shaders = &modules}));
    const auto img = gpu_test::highlights_photo(16, 16);
    auto first = broken.render_to_vec(img, no_grain(Stock::Portra400), whole_view(*img));
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().kind, gpu::Fault::Kind::Error);
    EXPECT_NE(first.error().text.find("color"), std::string::npos) << first.error().text;
    auto second = broken.render_to_vec(img, no_grain(Stock::Portra400), whole_view(*img));
    ASSERT_FALSE(second) << "every render that needs the pipeline fails";
    // The creation error went out with the first render, so the second is stopped by the missing
    // pipeline and carries a different text.
    EXPECT_EQ(second.error().text, "film: pipeline color was not made");
}

TEST_F(GpuRender, ABindingOverTheLimitIsAnErrorNotARender) {
    gpu::Gpu& tight = own(gpu_test::make_gpu({.binding_limit = 64 * 1024}));  // the look alone is 109,392 bytes
    // The photo needs just 16 × 16 × 12 = 3,072 bytes, so it is the look that goes over the
    // 65,536.
    const auto img = gpu_test::highlights_photo(16, 16);
    auto out = tight.render_to_vec(img, no_grain(Stock::Portra400), whole_view(*img));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind, gpu::Fault::Kind::Error);
    EXPECT_NE(out.error().text.find("over the device's limit"), std::string::npos) << out.error().text;
}

TEST_F(GpuRender, ALostDeviceIsReportedByEveryRender) {
    gpu::Gpu& doomed = own(gpu_test::make_gpu());
    const auto img = gpu_test::highlights_photo(16, 16);
    // The loss is set by hand on a fresh Gpu. Asking twice tells it from an error, which the first
    // render would use up.
    doomed.faults().lost("DeviceLost: the driver reset");
    for (int i = 0; i < 2; ++i) {
        auto out = doomed.render_bands(img, no_grain(Stock::Portra400), whole_view(*img));
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().kind, gpu::Fault::Kind::Lost);
        EXPECT_EQ(out.error().text, "DeviceLost: the driver reset");
    }
}

TEST_F(GpuRender, ReadingNothingGivesAnEmptyList) {
    auto& r = gpu().renderer();
    gpu::Encoder enc = r.encoder();
    const gpu::BufferRef buf = r.scratch("out", 12);
    // 5 to 5 is an empty range, which counts as success with no values, not as a fault. The
    // encoder is moved in and is not used again here.
    auto out = r.read(std::move(enc), buf, 5, 5);
    ASSERT_TRUE(out);
    EXPECT_TRUE(out->empty());
}

}  // namespace
