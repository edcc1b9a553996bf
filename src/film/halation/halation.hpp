#pragma once
// Halation in a render: the per-render cache of fields and the pass that adds
// the glow to the working exposure (after the highlight expansion, before the
// film blur). The field itself is film/halation/field.hpp; the reduced source
// film/halation/source.hpp; the base's point-spread psf.hpp and fft.hpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "film/film.hpp"
#include "film/halation/field.hpp"
#include "film/halation/source.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"
#include "image_buf/image_buf.hpp"

namespace film::halation {

using SharedField = std::shared_ptr<const field::Field>;
using SharedSource = std::shared_ptr<const source::Source>;

// The constants of a render at this edit: red share 0.6 on cinestill800t,
// 0.1 otherwise.
HalationConstants constants_for(const params::FilmParams& params);

// What a cached field was built from.
struct FieldKey {
    std::uint64_t source_id = 0;
    std::uint32_t thickness_bits = 0;
    std::uint32_t index_bits = 0;
    params::FilmFormat format = params::FilmFormat::Mm35;

    friend bool operator==(const FieldKey&, const FieldKey&) = default;
};

// The halation part of a RenderCache. Used by one render at a time.
struct Cache {
    static constexpr std::size_t CAPACITY = 4;

    // Newest first; a null field records a source without highlight light.
    std::vector<std::pair<FieldKey, SharedField>> fields;
    // The whole photo's source, set by the band driver.
    SharedSource source;

    // Installs the whole photo's source; cached fields are dropped when its id
    // differs from the one held.
    void set_source(SharedSource whole);

    // The field for a render of `image` at `view`, or null. Without a stored
    // source only a render of the whole photo gets one (built, not kept).
    // Throws std::bad_alloc when memory runs out.
    SharedField field(const HalationConstants& constants, params::FilmFormat format,
                      image_buf::RgbView image, const View& view);
};

// Adds the glow of `glow` to `exposure` in place. exposure is the render's
// working copy, photo the same area as decoded; both interleaved RGB of the
// same length, `width` pixels a row. Pixel (c, j) lies at (view.x + c,
// view.y + j) in the photo as rendered.
void apply(std::span<float> exposure, std::span<const float> photo, std::size_t width, const View& view,
           const field::Field& glow, const HalationConstants& constants, const Profile& profile);

}  // namespace film::halation
