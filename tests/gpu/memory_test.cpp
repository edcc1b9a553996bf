// The upload cache, the scratch pool and letting go of GPU memory.
#include <vector>

#include <gtest/gtest.h>

#include "diag/diag.hpp"
#include "gpu/device.hpp"
#include "gpu/gpu_fixture.hpp"
#include "gpu/renderer.hpp"
#include "support/sandbox.hpp"

namespace {

image_buf::SharedImage image(std::uint32_t w, std::uint32_t h) { return image_buf::share(image_buf::RgbImage(w, h)); }

class GpuMemory : public gpu_test::GpuTest {};

TEST_F(GpuMemory, AnImageIsUploadedOncePerAllocation) {
    auto& r = gpu().renderer();
    gpu::Encoder enc = r.encoder();
    const auto photo = image(8, 8);
    // Sharing a dereferenced image copies its pixels into a new allocation, and the cache goes by
    // allocation, not content.
    const auto copy = image_buf::share(*photo);
    const gpu::BufferRef first = r.upload(enc, photo);
    EXPECT_EQ(r.upload(enc, photo), first);
    EXPECT_NE(r.upload(enc, copy), first) << "an equal image from another allocation is another entry";
    EXPECT_EQ(r.uploads_cached(), 2u);
    // Twelve bytes a pixel: three floats, with no padding to a fourth.
    EXPECT_EQ(first->size, 8u * 8 * 12);
}

TEST_F(GpuMemory, TheCacheKeepsThreeLargeAndTwentyFourSmallImages) {
    auto& r = gpu().renderer();
    gpu::Encoder enc = r.encoder();
    std::vector<image_buf::SharedImage> small, large;
    for (int i = 0; i < 24; ++i) small.push_back(image(16, 16));
    // 1025 by 1 counts as large and 16 by 16 as small, and each class has its own quota.
    for (int i = 0; i < 4; ++i) large.push_back(image(1025, 1));
    std::vector<gpu::BufferRef> small_buffers;
    for (const auto& s : small) small_buffers.push_back(r.upload(enc, s));
    const gpu::BufferRef oldest_large = r.upload(enc, large[0]);
    for (int i = 1; i < 4; ++i) r.upload(enc, large[std::size_t(i)]);
    EXPECT_EQ(r.uploads_cached(), 27u);
    // This upload itself evicts the next oldest large image, so the total stays at 3 + 24 while
    // the small ones keep their buffers.
    EXPECT_NE(r.upload(enc, large[0]), oldest_large) << "the fourth large image pushed the oldest out";
    for (std::size_t i = 0; i < small.size(); ++i) EXPECT_EQ(r.upload(enc, small[i]), small_buffers[i]) << i;
    r.upload(enc, image(16, 16));  // a 25th small one
    EXPECT_EQ(r.uploads_cached(), 27u);
}

TEST_F(GpuMemory, ScratchBuffersGrowByNameAndNeverShrink) {
    auto& r = gpu().renderer();
    const gpu::BufferRef big = r.scratch("exposure", 1000);
    // Sizes are asked for in floats and given in bytes, 1000 becoming 4000. A smaller request gets
    // the existing buffer; a larger one replaces it under that name.
    EXPECT_EQ(big->size, 4000u);
    EXPECT_EQ(r.scratch("exposure", 100), big);
    const gpu::BufferRef bigger = r.scratch("exposure", 2000);
    EXPECT_NE(bigger, big);
    EXPECT_EQ(bigger->size, 8000u);
    EXPECT_EQ(r.scratch("exposure", 1000), bigger);
    EXPECT_EQ(r.scratch("rgb", 0)->size, 16u) << "no zero-size buffers";
}

TEST_F(GpuMemory, ReleasingTheViewKeepsItsPhotoAndForgettingKeepsNothing) {
    // The log must be open before the release, because the message checked below is written during
    // it.
    const auto log = testing_support::fresh_dir("gpu-memory") / "Kavrik.log";
    diag::open_log(log);
    auto& r = gpu().renderer();
    gpu::Encoder enc = r.encoder();
    const auto in_view = image(2000, 600);
    const auto before = image(1500, 600);
    const auto thumb = image(64, 64);
    r.upload(enc, in_view);
    r.upload(enc, before);
    r.upload(enc, thumb);
    r.scratch("exposure", 5000);
    // 14,400,000 for the photo in view, 10,800,000 for the other, 49,152 for the thumbnail and
    // 20,000 of scratch make 25,269,152 bytes, logged as 25 MB in millions. Letting go drops the
    // other photo and the scratch, leaving 14,449,152.
    EXPECT_EQ(gpu().held_bytes(), (2000u * 600 + 1500u * 600 + 64u * 64) * 12 + 20000u);
    gpu().release_view(in_view);
    EXPECT_EQ(gpu().held_bytes(), (2000u * 600 + 64u * 64) * 12) << "the kept photo and the thumbnail stay";
    EXPECT_NE(testing_support::read_file(log).find(
                  "GPU memory: 25 MB held for the photo in view, 14 MB after letting it go\n"),
              std::string::npos)
        << testing_support::read_file(log);
    diag::close_log();
    // The test still owns the photo in view and the thumbnail, so their buffers go even though the
    // images live on.
    gpu().forget();
    EXPECT_EQ(gpu().held_bytes(), 0u);
}

}  // namespace
