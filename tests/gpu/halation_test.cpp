// Halation fields on the GPU: when a render gets one, and which are kept.
#include <gtest/gtest.h>

#include "film/stock.hpp"
#include "gpu/gpu_fixture.hpp"
#include "gpu/renderer.hpp"

namespace {

using film::stock::Stock;
using gpu_test::no_grain;
using gpu_test::whole_view;

// These tests count kept fields from zero, so they need a renderer whose lists are still empty at
// the start.
class GpuHalation : public gpu_test::GpuTest {
protected:
    // img holds the pixels of this render, keep the whole photo its field is stored under; they
    // differ for a crop or a reduced copy. The encoder is local to the call, so tests judge the
    // returned reference and the kept lists, not the field's pixels.
    std::optional<gpu::HaloRef> halo(const image_buf::SharedImage& img, const film::params::FilmParams& p,
                                     const film::View& view, const image_buf::SharedImage& keep, gpu::Purpose purpose,
                                     bool cropped = false) {
        gpu::Encoder enc = gpu().renderer().encoder();
        return gpu().renderer().halo(enc, *img, cropped, p, view, keep, purpose);
    }
};

TEST_F(GpuHalation, NoFieldWithoutHalationOrFilm) {
    const auto img = gpu_test::highlights_photo(64, 48);
    const auto view = whole_view(*img);
    // Strength 0 and a missing film stock turn the request down before anything is stored, so the
    // list must be checked before the dark photo adds its entry.
    EXPECT_FALSE(halo(img, no_grain(Stock::Portra400, 0), view, img, gpu::Purpose::Main));
    EXPECT_FALSE(halo(img, no_grain(Stock::None, 100), view, img, gpu::Purpose::Main));
    EXPECT_TRUE(gpu().renderer().kept().first.empty()) << "nothing kept";
    film::View crop_view = view;
    crop_view.x = 10;
    EXPECT_FALSE(halo(img, no_grain(Stock::Portra400, 100), crop_view, nullptr, gpu::Purpose::Loupe, true))
        << "a crop without the whole photo gets none";
    // Finding no light still makes an entry. The second half of its pair stays empty, which tells
    // it apart from a photo not looked at yet.
    const auto dark = image_buf::share(image_buf::RgbImage(64, 48));
    EXPECT_FALSE(halo(dark, no_grain(Stock::Portra400, 100), whole_view(*dark), dark, gpu::Purpose::Main));
    ASSERT_EQ(gpu().renderer().kept().first.size(), 1u) << "a photo without light is remembered";
    EXPECT_FALSE(gpu().renderer().kept().first.front().second);
}

TEST_F(GpuHalation, SharesFollowTheStock) {
    const auto img = gpu_test::highlights_photo(64, 48);
    const auto cine = halo(img, no_grain(Stock::CineStill800T, 100), whole_view(*img), nullptr, gpu::Purpose::Main);
    ASSERT_TRUE(cine);
    // Shares are compared within float rounding, thickness and index exactly. The first pair
    // belongs to strength 100 and the second to 50, so the figures do not compare the stocks
    // alone.
    EXPECT_FLOAT_EQ(cine->red, 0.6f);
    EXPECT_FLOAT_EQ(cine->green, 0.03f);
    EXPECT_EQ(cine->thickness, 130.0f);
    EXPECT_EQ(cine->index, 1.48f);
    const auto portra = halo(img, no_grain(Stock::Portra400, 50), whole_view(*img), nullptr, gpu::Purpose::Main);
    ASSERT_TRUE(portra);
    EXPECT_FLOAT_EQ(portra->red, 0.05f);
    EXPECT_FLOAT_EQ(portra->green, 0.015f);
}

TEST_F(GpuHalation, OnePhotoBuildsOneFieldForEveryRenderOfIt) {
    const auto photo = gpu_test::highlights_photo(200, 150);
    const auto p = no_grain(Stock::CineStill800T, 100);
    const auto view = halo(photo, p, whole_view(*photo), photo, gpu::Purpose::Main);
    ASSERT_TRUE(view);
    const auto reduced = image_buf::share(photo->downscaled(100));
    film::View loupe_view = whole_view(*photo);
    loupe_view.x = 40;
    // The loupe passes a smaller image and a shifted view, yet keep names the same photo, so it
    // finds the field the main render built.
    const auto loupe = halo(reduced, p, loupe_view, photo, gpu::Purpose::Loupe, true);
    const auto band = halo(photo, p, whole_view(*photo), photo, gpu::Purpose::Band);
    ASSERT_TRUE(loupe && band);
    EXPECT_EQ(loupe->field, view->field);
    EXPECT_EQ(band->field, view->field);
    EXPECT_EQ(gpu().renderer().kept().first.size(), 1u);
}

TEST_F(GpuHalation, TheListsKeepTheirNewestPhotosAndForgetClosedOnes) {
    const auto p = no_grain(Stock::Portra400, 100);
    std::vector<image_buf::SharedImage> photos;
    for (int i = 0; i < 3; ++i) photos.push_back(gpu_test::highlights_photo(40 + 8 * i, 30));
    for (const auto& ph : photos) halo(ph, p, whole_view(*ph), ph, gpu::Purpose::Main);
    auto& first = gpu().renderer().kept().first;
    ASSERT_EQ(first.size(), 2u);
    // When neither owner comes before the other, both share one control block, so this compares
    // the identity of photos, not their pixels. The newest sits first: of three photos the third
    // and second remain.
    EXPECT_FALSE(first[0].first.photo.owner_before(photos[2]) || photos[2].owner_before(first[0].first.photo));
    EXPECT_FALSE(first[1].first.photo.owner_before(photos[1]) || photos[1].owner_before(first[1].first.photo));

    std::vector<image_buf::SharedImage> thumbs;
    for (int i = 0; i < 26; ++i) {
        thumbs.push_back(gpu_test::highlights_photo(32, 24));
        halo(thumbs.back(), p, whole_view(*thumbs.back()), thumbs.back(), gpu::Purpose::Tiles);
    }
    EXPECT_EQ(gpu().renderer().kept().second.size(), 24u);

    photos[2].reset();  // the photo was closed
    // The entry of the closed photo stays until a lookup. Looking up photos[1], which is already
    // kept, adds nothing, so the count falls from 2 to 1.
    halo(photos[1], p, whole_view(*photos[1]), photos[1], gpu::Purpose::Main);
    EXPECT_EQ(first.size(), 1u) << "its entry went at the next lookup";
}

}  // namespace
