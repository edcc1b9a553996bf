// The export renderer on a real GPU: it renders there when it can, and falls
// back to the processor after an error (keeping the GPU) or a lost device
// (dropping it), naming the device that really rendered each photo.
#include <gtest/gtest.h>

#include "export/engine.hpp"
#include "film/bands.hpp"
#include "gpu/faults.hpp"
#include "gpu/gpu_fixture.hpp"
#include "gpu/shaders.hpp"

namespace {

using film::stock::Stock;
using gpu_test::no_grain;
using gpu_test::whole_view;

class ExportRenderer : public gpu_test::GpuTest {};

// The fallback tests compare with exact equality, so both sides must get the same settings and the
// same whole view. A failed render is reported here and gives an empty vector, which no real
// render matches in size.
std::vector<float> on_processor(const image_buf::SharedImage& img, const film::params::FilmParams& p) {
    auto out = film::bands::render_bands(*img, p, whole_view(*img));
    EXPECT_TRUE(out);
    return out ? *out : std::vector<float>{};
}

TEST_F(ExportRenderer, RendersOnTheGpuWithinOneStepOfTheProcessor) {
    export_::engine::Renderer r;
    r.gpu = gpu_test::make_gpu();
    ASSERT_TRUE(r.gpu);
    EXPECT_FALSE(r.last_on_gpu()) << "before any render";
    const auto img = gpu_test::highlights_photo(64, 48);
    // Halation at 100 replaces the stock's own value, so the photo's lamps, brighter than white,
    // spread strongly.
    const auto p = no_grain(Stock::Kodachrome64, 100);
    const auto out = r.render(img, p, whole_view(*img));
    EXPECT_TRUE(r.last_on_gpu());
    // One step is 1/255. The two devices round their arithmetic differently, so only a fallback
    // render is held to exact equality.
    EXPECT_LE(gpu_test::max_step_difference(out, on_processor(img, p)), 1.0);
    gpu_test::expect_quiet(*r.gpu);
}

TEST_F(ExportRenderer, AnErrorFallsBackForOnePhotoAndKeepsTheGpu) {
    export_::engine::Renderer r;
    // The 64 KiB binding limit provokes an error during the render while the device itself stays
    // usable.
    r.gpu = gpu_test::make_gpu({.binding_limit = 64 * 1024});
    ASSERT_TRUE(r.gpu);
    const auto img = gpu_test::highlights_photo(32, 24);
    const auto p = no_grain(Stock::Portra400);
    EXPECT_EQ(r.render(img, p, whole_view(*img)), on_processor(img, p));
    EXPECT_FALSE(r.last_on_gpu());
    ASSERT_NE(r.gpu, nullptr) << "an error keeps the GPU for the next photo";
    EXPECT_EQ(r.gpu->held_bytes(), 0u) << "its caches were dropped";
    gpu_test::expect_quiet(*r.gpu);
}

TEST_F(ExportRenderer, AFailedPipelineFallsBack) {
    // Declared before the renderer and so destroyed after it, since the GPU options take only a
    // pointer to this list.
    std::vector<gpu::shaders::Module> modules = gpu::shaders::embedded();
    // Static storage keeps these words valid however long a module refers to them.
    static const std::uint32_t garbage[] = {1, 2, 3};
    for (auto& m : modules)
        if (m.name == "adjacency") m.words = garbage;
    export_::engine::Renderer r;
    r.gpu = gpu_test::make_gpu({.shaders = &modules});
    // Making the device must succeed despite the broken module; the failure is due only when a
    // render needs that pipeline.
    ASSERT_TRUE(r.gpu);
    // Wide enough for the adjacency blur to be more than 0.3 pixels.
    const auto img = gpu_test::highlights_photo(300, 40);
    // The second stock shows that the GPU kept after the first failure fails over in the same way
    // again.
    for (Stock s : {Stock::Portra400, Stock::Velvia50}) {
        const auto p = no_grain(s);
        EXPECT_EQ(r.render(img, p, whole_view(*img)), on_processor(img, p));
        EXPECT_FALSE(r.last_on_gpu());
    }
    // A render that needs no adjacency pass still runs on the GPU.
    const auto ravev = no_grain(Stock::None);
    // The pixels are dropped, as only the device that rendered them matters here.
    r.render(img, ravev, whole_view(*img));
    EXPECT_TRUE(r.last_on_gpu());
    gpu_test::expect_quiet(*r.gpu);
}

TEST_F(ExportRenderer, ALostDeviceDropsTheGpuForTheRestOfTheRun) {
    export_::engine::Renderer r;
    r.gpu = gpu_test::make_gpu();
    ASSERT_TRUE(r.gpu);
    // The loss is only recorded by hand, so the fallback has to come from the renderer reading its
    // faults.
    r.gpu->faults().lost("DeviceLost: removed");
    const auto img = gpu_test::highlights_photo(32, 24);
    const auto p = no_grain(Stock::TriX400);
    EXPECT_EQ(r.render(img, p, whole_view(*img)), on_processor(img, p));
    EXPECT_FALSE(r.last_on_gpu());
    EXPECT_EQ(r.gpu, nullptr);
    // With the pointer now null, this render has no GPU to try and must still work.
    r.render(img, p, whole_view(*img));
    EXPECT_FALSE(r.last_on_gpu());
}

TEST_F(ExportRenderer, GrainRendersOnTheGpuToo) {
    export_::engine::Renderer r;
    r.gpu = gpu_test::make_gpu();
    ASSERT_TRUE(r.gpu);
    const auto img = gpu_test::highlights_photo(32, 24);
    // Unlike no_grain, this keeps the stock's own grain amount; the fixed seed makes both renders
    // draw the same grain.
    auto p = film::params::FilmParams::defaults_for(Stock::Portra400);
    p.grain_seed = film::params::GrainSeed::of_number(3);
    EXPECT_LE(gpu_test::max_step_difference(r.render(img, p, whole_view(*img)), on_processor(img, p)), 1.0);
    EXPECT_TRUE(r.last_on_gpu());
    gpu_test::expect_quiet(*r.gpu);
}

}  // namespace
