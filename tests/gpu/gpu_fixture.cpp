/*
 * Makes the software devices the GPU tests run on, turns validation messages into test failures,
 * and supplies photos, settings and processor renders to compare with. Most of the state is one
 * shared device: SetUp notes how many messages it already holds, and TearDown reports those added
 * since, then clears its caches and faults. A device a test makes itself is checked from its first
 * message, by TearDown if handed to own(), otherwise by the test calling expect_quiet.
 */
#include "gpu/gpu_fixture.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "gpu/renderer.hpp"

namespace gpu_test {

// The variable is set before the device is made and overrides any value already in the
// environment.
std::unique_ptr<gpu::Gpu> make_gpu(const gpu::Options& options) {
    ::setenv("KAVRIK_GPU_SOFTWARE", "1", 1);
    gpu::Options with_validation = options;
    // Forced on whatever the caller's options say, because the quiet checks read the messages it
    // produces.
    with_validation.validation = true;
    return gpu::Gpu::headless(with_validation);
}

gpu::Gpu& shared_gpu() {
    static std::unique_ptr<gpu::Gpu> gpu = make_gpu();
    if (!gpu) {
        ADD_FAILURE() << "no Vulkan device: scripts/setup installs Mesa's software one";
        // ADD_FAILURE does not leave the function, and without a device there is no reference to
        // return.
        std::abort();
    }
    // Without the layer no message would ever arrive and each quiet check would pass without
    // checking.
    if (!gpu->renderer().device().messages) {
        ADD_FAILURE() << "the validation layer is not loaded: scripts/setup installs it";
        std::abort();
    }
    return *gpu;
}

void GpuTest::SetUp() { m_before = gpu().validation_messages().size(); }

gpu::Gpu& GpuTest::own(std::unique_ptr<gpu::Gpu> other) {
    if (!other) {
        ADD_FAILURE() << "no Vulkan device: scripts/setup installs Mesa's software one";
        std::abort();
    }
    // The vector holds pointers, so references returned earlier stay valid when it grows.
    m_owned.push_back(std::move(other));
    return *m_owned.back();
}

void expect_quiet(const gpu::Gpu& gpu) {
    for (const auto& m : gpu.validation_messages()) ADD_FAILURE() << "validation: " << m;
}

void GpuTest::TearDown() {
    const auto messages = gpu().validation_messages();
    for (std::size_t i = m_before; i < messages.size(); ++i) ADD_FAILURE() << "validation: " << messages[i];
    for (const auto& other : m_owned) expect_quiet(*other);
    m_owned.clear();
    gpu().forget();
    // A fault a test left behind must not reach the next one.
    while (const auto fault = gpu().take_fault()) {
        if (fault->kind == gpu::Fault::Kind::Lost) break;
    }
}

image_buf::SharedImage highlights_photo(std::uint32_t width, std::uint32_t height) {
    image_buf::RgbImage img(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const float v = float(y) / float(height);
        for (std::uint32_t x = 0; x < width; ++x) {
            const float u = float(x) / float(width);
            float* px = img.row(y) + 3 * x;
            const float shade = 0.5f + 0.5f * std::sin(9.0f * u + 4.0f * v);
            px[0] = 0.02f + 0.7f * shade * u;
            px[1] = 0.03f + 0.5f * (1.0f - v) * shade;
            px[2] = 0.05f + 0.6f * v * (1.0f - shade * 0.5f);
            if (y < height / 6) {
                // Saturated patches, one of them past the gamut.
                const int k = int(u * 6.0f);
                // u stays below 1, so the index ends at 5: at width 64 the last pixel has u =
                // 0.984 and k = 5.
                const float patches[6][3] = {{0.9f, 0.02f, 0.02f}, {0.02f, 0.85f, 0.03f}, {0.02f, 0.03f, 0.9f},
                                             {0.95f, 0.9f, 0.01f}, {1.6f, 0.2f, 0.05f},  {0.0f, 0.0f, 0.0f}};
                for (int c = 0; c < 3; ++c) px[c] = patches[k][c];
            }
            // At height 48 this covers rows 25 to 27. The ramp ends near 1.2, past white.
            if (y > height / 2 && y < height / 2 + height / 10) px[0] = px[1] = px[2] = u * 1.2f;  // grey ramp
            const float du = u - 0.3f, dv = v - 0.6f, eu = u - 0.75f, ev = v - 0.4f;
            if (du * du + dv * dv < 0.002f) px[0] = px[1] = px[2] = 4.0f;          // a clipped lamp
            if (eu * eu + ev * ev < 0.0004f) px[0] = 3.0f, px[1] = 2.0f, px[2] = 0.8f;  // a warm light
        }
    }
    return image_buf::share(std::move(img));
}

film::View whole_view(const image_buf::RgbImage& image, std::uint32_t seed) {
    film::View view;
    view.size = std::max(image.width, image.height);
    view.full = view.size;
    view.seed = seed;
    return view;
}

film::params::FilmParams no_grain(film::stock::Stock stock, float halation) {
    auto p = film::params::FilmParams::defaults_for(stock);
    p.amount = 0;
    // Zero counts as a setting; only a negative value, the default, keeps the stock's own.
    if (halation >= 0) p.halation = halation;
    p.grain_seed = film::params::GrainSeed::of_number(7);
    return p;
}

std::vector<float> on_processor(const image_buf::RgbImage& image, const film::params::FilmParams& params,
                                const film::View& view) {
    film::RenderCache cache;
    auto out = film::render_part(image, params, view, 0, image.height, cache);
    EXPECT_TRUE(out);
    return out ? *out : std::vector<float>{};
}

double max_step_difference(const std::vector<float>& a, const std::vector<float>& b) {
    // Infinity fails any tolerance. A NaN has to be caught explicitly, since std::max would keep
    // the old worst and hide it.
    if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!std::isfinite(a[i]) || !std::isfinite(b[i])) return std::numeric_limits<double>::infinity();
        worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])) * 255.0);
    }
    return worst;
}

}  // namespace gpu_test
