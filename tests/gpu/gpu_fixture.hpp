#pragma once
// GPU tests run on Mesa's processor device (KAVRIK_GPU_SOFTWARE=1) under the
// Khronos validation layer: a test that makes the layer say anything fails.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "film/film.hpp"
#include "film/params.hpp"
#include "gpu/gpu.hpp"
#include "image_buf/image_buf.hpp"

namespace gpu_test {

// A renderer of the test's own on the software device, validation on.
std::unique_ptr<gpu::Gpu> make_gpu(const gpu::Options& options = {});
// One renderer shared by the tests that leave it in a clean state.
gpu::Gpu& shared_gpu();

// Fails the test when the validation layer reported anything during it.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    gpu::Gpu& gpu() { return shared_gpu(); }
    // A renderer of the test's own, kept (and checked) until the test ends.
    gpu::Gpu& own(std::unique_ptr<gpu::Gpu> other);

private:
    std::size_t m_before = 0;
    std::vector<std::unique_ptr<gpu::Gpu>> m_owned;
};

// Fails the test when the validation layer reported anything on this renderer.
void expect_quiet(const gpu::Gpu& gpu);

// A small photo-like fixture: colour patches, a grey ramp, gradients and
// clipped lights (values up to 4, so the highlights and halation work).
image_buf::SharedImage highlights_photo(std::uint32_t width, std::uint32_t height);

// The view of a whole image at its own size.
film::View whole_view(const image_buf::RgbImage& image, std::uint32_t seed = 7);

// The stock's factory settings with grain off (and halation as given).
film::params::FilmParams no_grain(film::stock::Stock stock, float halation = -1);

// The processor's render of the whole image at that view, as the GPU's read-back gives it.
std::vector<float> on_processor(const image_buf::RgbImage& image, const film::params::FilmParams& params,
                                const film::View& view);

// The largest difference of two renders, in 1/255 steps; infinite when
// their sizes differ or a value is not finite.
double max_step_difference(const std::vector<float>& a, const std::vector<float>& b);

}  // namespace gpu_test
