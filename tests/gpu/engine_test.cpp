// The export renderer's fall-back from a GPU that errs, loses its device or
// throws, with fake GPU backends.
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>

#include "export/engine.hpp"
#include "film/bands.hpp"
#include "gpu/gpu.hpp"

namespace {

using gpu::Fault;

image_buf::SharedImage small_photo() {
    image_buf::RgbImage img(6, 4);
    for (std::size_t i = 0; i < img.data.size(); ++i) img.data[i] = float(i % 7) / 7.0f;
    return image_buf::share(std::move(img));
}

film::params::FilmParams quick_params() {
    auto p = film::params::FilmParams::defaults_for(film::stock::Stock::None);
    p.amount = 0;
    return p;
}

film::View whole(const image_buf::RgbImage& img) {
    film::View v;
    v.size = v.full = std::max(img.width, img.height);
    v.seed = 1;
    return v;
}

struct FakeGpu {
    std::vector<std::optional<Fault>> script;  // per call: a fault, or pixels
    bool throw_instead = false;
    int calls = 0;
    int forgets = 0;

    std::unique_ptr<gpu::Gpu> make() {
        gpu::Gpu::Backend b;
        b.render = [this](const image_buf::RgbImage& img, const film::params::FilmParams&,
                          const film::View&) -> util::Result<gpu::Pixels, Fault> {
            const int call = calls++;
            if (throw_instead) throw std::runtime_error("shader exploded");
            if (call < int(script.size()) && script[std::size_t(call)]) return util::fail(*script[std::size_t(call)]);
            return gpu::Pixels(img.data.size(), 0.25f);  // recognisable GPU output
        };
        b.forget = [this] { ++forgets; };
        return std::make_unique<gpu::Gpu>(std::move(b));
    }
};

TEST(ExportRenderer, HeadlessHasNoDeviceYetSoTheProcessorRenders) {
    EXPECT_EQ(gpu::Gpu::headless(), nullptr);
    auto r = export_::engine::Renderer::with_gpu();
    EXPECT_EQ(r.gpu, nullptr);
    const auto img = small_photo();
    auto cpu = film::bands::render_bands(*img, quick_params(), whole(*img));
    ASSERT_TRUE(cpu);
    EXPECT_EQ(r.render(img, quick_params(), whole(*img)), *cpu);
}

TEST(ExportRenderer, AnErrorFallsBackForOnePhotoAndKeepsTheGpu) {
    FakeGpu fake;
    fake.script = {Fault{Fault::Kind::Error, "out of descriptors"}, std::nullopt};
    export_::engine::Renderer r;
    r.gpu = fake.make();
    const auto img = small_photo();
    const auto cpu = *film::bands::render_bands(*img, quick_params(), whole(*img));
    EXPECT_EQ(r.render(img, quick_params(), whole(*img)), cpu);
    EXPECT_EQ(fake.forgets, 1);
    ASSERT_NE(r.gpu, nullptr);
    EXPECT_EQ(r.render(img, quick_params(), whole(*img)), gpu::Pixels(img->data.size(), 0.25f));
    EXPECT_EQ(fake.calls, 2);
}

TEST(ExportRenderer, ALostDeviceOrACrashDropsTheGpuForTheRestOfTheRun) {
    const auto img = small_photo();
    const auto cpu = *film::bands::render_bands(*img, quick_params(), whole(*img));
    for (bool crash : {false, true}) {
        FakeGpu fake;
        fake.script = {Fault{Fault::Kind::Lost, "device removed"}};
        fake.throw_instead = crash;
        export_::engine::Renderer r;
        r.gpu = fake.make();
        EXPECT_EQ(r.render(img, quick_params(), whole(*img)), cpu);
        EXPECT_EQ(r.gpu, nullptr) << (crash ? "crash" : "lost");
        EXPECT_EQ(r.render(img, quick_params(), whole(*img)), cpu);
        EXPECT_EQ(fake.calls, 1);
        EXPECT_EQ(fake.forgets, 0);
    }
}

// The device that rendered the last photo, as a report names it: a photo
// that fell back after a fault came from the processor even while the GPU
// is kept for the next one.
TEST(ExportRenderer, TellsWhetherTheLastPhotoCameFromTheGpu) {
    const auto img = small_photo();
    const auto render = [&](export_::engine::Renderer& r) { r.render(img, quick_params(), whole(*img)); };

    auto cpu_only = export_::engine::Renderer::cpu();
    EXPECT_FALSE(cpu_only.last_on_gpu());
    render(cpu_only);
    EXPECT_FALSE(cpu_only.last_on_gpu());

    FakeGpu fake;
    fake.script = {std::nullopt, Fault{Fault::Kind::Error, "out of descriptors"}, std::nullopt,
                   Fault{Fault::Kind::Lost, "device removed"}};
    export_::engine::Renderer r;
    r.gpu = fake.make();
    EXPECT_FALSE(r.last_on_gpu()) << "before any render";
    const bool expected[] = {true, false, true, false, false};  // ok, error, ok, lost, no GPU left
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        render(r);
        EXPECT_EQ(r.last_on_gpu(), expected[i]) << "render " << i;
    }
    EXPECT_EQ(fake.calls, 4);

    FakeGpu throwing;
    throwing.throw_instead = true;
    export_::engine::Renderer crashed;
    crashed.gpu = throwing.make();
    render(crashed);
    EXPECT_FALSE(crashed.last_on_gpu());
}

TEST(ExportRenderer, AThrowingBackendBecomesACrashFault) {
    FakeGpu fake;
    fake.throw_instead = true;
    auto g = fake.make();
    const auto img = small_photo();
    auto r = g->render_bands(*img, quick_params(), whole(*img));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Fault::Kind::Crash);
    EXPECT_EQ(r.error().text, "shader exploded");
}

}  // namespace
