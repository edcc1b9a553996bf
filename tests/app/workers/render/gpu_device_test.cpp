// The render thread on a real GPU renderer (Mesa's processor device under
// the validation layer): its pixels agree with the processor's, and the
// memory of the photo in view is let go once nothing is in view.
#include "app/workers/render/gpu_device.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/workers/render/processor.hpp"
#include "app/workers_support.hpp"

namespace {

using app::render::Kind;
using app::render::RenderJob;
using app::render::RenderTask;

// Mesa's processor device counts as a GPU only while the variable is set;
// other tests in this binary keep rendering on the processor.
std::shared_ptr<gpu::Gpu> software_gpu() {
    const char* before = std::getenv("KAVRIK_GPU_SOFTWARE");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("KAVRIK_GPU_SOFTWARE", "1", 1);
    gpu::Options options;
    options.validation = true;
    std::shared_ptr<gpu::Gpu> gpu = gpu::Gpu::headless(options);
    if (saved) {
        ::setenv("KAVRIK_GPU_SOFTWARE", saved->c_str(), 1);
    } else {
        ::unsetenv("KAVRIK_GPU_SOFTWARE");
    }
    return gpu;
}

RenderTask view_task(const image_buf::SharedImage& img) {
    RenderTask t;
    t.kind = Kind::View;
    t.path = "/a.jpg";
    t.source = img;
    t.whole = img;
    t.view.size = t.view.full = std::max(img->width, img->height);
    t.view.seed = 7;
    t.params = film::params::FilmParams::defaults_for(film::stock::Stock::Velvia50);
    return t;
}

TEST(RenderOnGpu, TheViewAgreesWithTheProcessorAndIsLetGoWhenNothingIsInView) {
    auto gpu = software_gpu();
    if (!gpu) GTEST_SKIP() << "no Vulkan device";
    workers_test::LogCapture log;
    image_buf::RgbImage photo(40, 30);
    for (std::size_t i = 0; i < photo.data.size(); ++i) photo.data[i] = float(i % 37) / 30.0f;
    const auto img = image_buf::share(std::move(photo));
    const auto task = view_task(img);

    auto mail = app::Mailbox::open();
    auto [tx, rx] = util::channel<RenderJob>();
    ASSERT_TRUE(tx.send(RenderJob{{task}, 1}));
    ASSERT_TRUE(tx.send(RenderJob{{}, 2}));
    {
        auto closed = std::move(tx);
    }
    app::render::run_renderer(std::move(rx), mail.outbox, app::render::gpu_device(gpu));

    auto done = workers_test::expect_message<app::message::Rendered>(mail.inbox);
    ASSERT_TRUE(done.render && done.render->result);
    const auto& on_gpu = done.render->result->film;
    app::render::Processor cpu;
    auto on_cpu = cpu.render(task);
    ASSERT_TRUE(on_cpu);
    ASSERT_EQ(on_gpu.rgba.size(), on_cpu->film.rgba.size());
    int worst = 0;
    for (std::size_t i = 0; i < on_gpu.rgba.size(); ++i) worst = std::max(worst, std::abs(on_gpu.rgba[i] - on_cpu->film.rgba[i]));
    EXPECT_LE(worst, 1);
    EXPECT_FALSE(log.has("render: GPU")) << "no fall-back";
    EXPECT_EQ(log.count("GPU memory: "), 1u);
    EXPECT_TRUE(log.has(" MB after letting it go"));
    for (const auto& m : gpu->validation_messages()) ADD_FAILURE() << "validation: " << m;
}

TEST(RenderOnGpu, AKindsPurposeChoosesItsCaches) {
    EXPECT_EQ(app::render::purpose_of(Kind::View), gpu::Purpose::Main);
    EXPECT_EQ(app::render::purpose_of(Kind::Detail), gpu::Purpose::Main);
    EXPECT_EQ(app::render::purpose_of(Kind::Loupe), gpu::Purpose::Loupe);
    EXPECT_EQ(app::render::purpose_of(Kind::Cell), gpu::Purpose::Tiles);
    EXPECT_EQ(app::render::purpose_of(Kind::Thumb), gpu::Purpose::Tiles);
}

}  // namespace
