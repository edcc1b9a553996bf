/*
 * Turns the film settings into halation constants, finds or builds the matching glow field, and
 * adds it to a render's exposure. Cache::field reuses recent fields as long as the source, base
 * constants and format agree, so a change of strength alone rebuilds nothing. set_source should
 * come before field when only part of a photo is rendered, because without a source such a render
 * gets no glow. apply then samples the field at each pixel, removes the pixel's own light and
 * converts the rest from film layers to RGB.
 */
#include "film/halation/halation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "film/adjacency.hpp"

namespace film::halation {

namespace {

constexpr std::size_t SOURCE_CELLS = 1024;
constexpr float RED_SHARE = 0.1f;
constexpr float RED_SHARE_NO_ANTIHALATION = 0.6f;
constexpr float GREEN_SHARE = 0.03f;

bool whole_photo(image_buf::RgbView image, const View& view) {
    return view.x == 0 && view.y == 0 && std::max<std::uint64_t>(image.width, image.height) == view.size;
}

}  // namespace

// Thickness and index keep their defaults. At halation 50 the red amount is 0.3 with the higher
// share and 0.05 otherwise, and green is 0.015.
HalationConstants constants_for(const params::FilmParams& params) {
    const float h = params.halation / 100.0f;
    const float red = params.stock == stock::Stock::CineStill800T ? RED_SHARE_NO_ANTIHALATION : RED_SHARE;
    HalationConstants c;
    c.red_amount = red * h;
    c.green_amount = GREEN_SHARE * h;
    return c;
}

void Cache::set_source(SharedSource whole) {
    // Must compare before the move below replaces the old source. Installing the same id again
    // keeps the fields, while a null on either side clears them.
    if (!source || !whole || source->id != whole->id) fields.clear();
    source = std::move(whole);
}

SharedField Cache::field(const HalationConstants& constants, params::FilmFormat format,
                         image_buf::RgbView image, const View& view) {
    if (!source) {
        // A part of the photo would miss the lights outside it, so its glow would not match that
        // of the whole.
        if (!whole_photo(image, view)) return nullptr;
        const auto src = source::Source::of_size(image, SOURCE_CELLS);
        auto built = field::Field::build(src, constants, format);
        if (!built) return nullptr;
        return std::make_shared<const field::Field>(std::move(*built));
    }
    // Comparing the bits of the floats makes a hit depend on exact equality, with no tolerance.
    const FieldKey key{source->id, std::bit_cast<std::uint32_t>(constants.thickness),
                       std::bit_cast<std::uint32_t>(constants.index), format};
    auto hit = std::find_if(fields.begin(), fields.end(), [&](const auto& e) { return e.first == key; });
    if (hit != fields.end()) {
        // Moves the hit to the front and keeps the order of the rest: A B C D with a hit on C
        // becomes C A B D.
        std::rotate(fields.begin(), hit, hit + 1);
        return fields.front().second;
    }
    SharedField made;
    if (auto built = field::Field::build(*source, constants, format)) {
        made = std::make_shared<const field::Field>(std::move(*built));
    }
    // A null result is stored too, so a source without highlights is not examined again. The new
    // entry goes in front, so trimming drops the one unused for longest.
    fields.insert(fields.begin(), {key, made});
    if (fields.size() > CAPACITY) fields.resize(CAPACITY);
    return made;
}

void apply(std::span<float> exposure, std::span<const float> photo, std::size_t width, const View& view,
           const field::Field& glow, const HalationConstants& constants, const Profile& profile) {
    if (width == 0 || glow.width == 0 || glow.height == 0 || view.size == 0) return;
    const std::size_t rows = exposure.size() / (3 * width);
    // Cells per rendered pixel. With a longest side of 6000, a view size of 1500 and factor 6 it
    // is about 0.667, so column 3 samples at 3.5 × 0.667 − 0.5 ≈ 1.83, between cells 1 and 2.
    const float s = float(glow.longest) / float(view.size) / float(glow.factor);
    const float max_u = float(glow.width - 1);
    const float max_v = float(glow.height - 1);
    const bool mono = profile.monochrome;
    const Matrix3& m = profile.matrix;
    // The inverse of a black-and-white layer matrix does not exist (its lower
    // rows are zero); the grey glow there uses only the first row's gain.
    const Matrix3 inv = mono ? Matrix3{} : adjacency::inverse_matrix(m);
    // Adding the same amount to all three channels raises the first layer by that amount times the
    // row's sum, so dividing by the sum gives exactly the wanted rise.
    const float grey_gain = 1.0f / (m[0][0] + m[0][1] + m[0][2]);
    const float red_amount = constants.red_amount;
    const float green_amount = constants.green_amount;

    const std::size_t grain = std::max<std::size_t>(1, 32768 / width);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows, grain), [&](const auto& range) {
        for (std::size_t j = range.begin(); j != range.end(); ++j) {
            const float v = std::clamp((float(view.y + j) + 0.5f) * s - 0.5f, 0.0f, max_v);
            const auto y0 = static_cast<std::size_t>(std::floor(v));
            // At the last row both neighbours are the same row, so interpolation stays inside the
            // field.
            const std::size_t y1 = std::min(y0 + 1, glow.height - 1);
            const float fy = v - float(y0);
            const auto* top_row = glow.cells.data() + y0 * glow.width;
            const auto* bottom_row = glow.cells.data() + y1 * glow.width;
            float* out = exposure.data() + j * width * 3;
            const float* in = photo.data() + j * width * 3;
            for (std::size_t c = 0; c < width; ++c) {
                const float u = std::clamp((float(view.x + c) + 0.5f) * s - 0.5f, 0.0f, max_u);
                const auto x0 = static_cast<std::size_t>(std::floor(u));
                const std::size_t x1 = std::min(x0 + 1, glow.width - 1);
                const float fx = u - float(x0);
                float sampled[3];
                for (int k = 0; k < 3; ++k) {
                    const float p00 = top_row[x0][k], p10 = top_row[x1][k];
                    const float p01 = bottom_row[x0][k], p11 = bottom_row[x1][k];
                    const float top = p00 + (p10 - p00) * fx;
                    const float bottom = p01 + (p11 - p01) * fx;
                    sampled[k] = top + (bottom - top) * fy;
                }
                // A pixel's own highlight is not lit again by its own glow.
                const float r = in[3 * c], g = in[3 * c + 1], b = in[3 * c + 2];
                const float kr = knee(r), kg = knee(g);
                const float white = knee(min_ignoring_nan(min_ignoring_nan(r, g), b));
                const float lamp = GAIN_SPREAD * sampled[2];
                // Subtracts the pixel's own light, weighted in the same form as in Field::build,
                // and stops at 0 so the glow never darkens. With sampled red 5, kr and white 0.5
                // and a sampled weight of 0.1, lamp is 6.2, the own light 0.5 + 1.55 = 2.05, and
                // 2.95 remains.
                const float red = std::max(sampled[0] - (GAIN_LARGE * kr + lamp * white * kr), 0.0f);
                const float green = std::max(sampled[1] - (GAIN_LARGE * kg + lamp * white * kg), 0.0f);
                if (red == 0.0f && green == 0.0f) continue;
                const float dr = red * red_amount;
                const float dg = green * green_amount;
                float* px = out + 3 * c;
                if (mono) {
                    const float add = (dr + dg) * grey_gain;
                    px[0] += add;
                    px[1] += add;
                    px[2] += add;
                    continue;
                }
                // Read before the channels change below, since the limit depends on the blue layer
                // as it was without glow.
                const float blue_layer = m[2][0] * px[0] + m[2][1] * px[1] + m[2][2] * px[2];
                // The blue taken grows with the red glow but never exceeds 0.6 of the layer. For
                // dr = 0.4 and a blue layer of 0.1, the wish is 0.1 and the limit 0.06, so 0.06 is
                // taken. A negative layer loses nothing.
                const float blue = std::min(BLUE_HOLD * dr, (1.0f - BLUE_KEEP) * std::max(blue_layer, 0.0f));
                // The changes are in layer terms, more red and green and less blue, and the
                // inverse matrix turns them into RGB.
                for (int ch = 0; ch < 3; ++ch) px[ch] += inv[ch][0] * dr + inv[ch][1] * dg - inv[ch][2] * blue;
            }
        }
    });
}

}  // namespace film::halation
