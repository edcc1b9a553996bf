// Halation fields for GPU renders: built on the processor by the film
// engine from a reduced copy of the whole photo, uploaded once and kept by
// photo, so every crop, zoom step and band of one photo shares one field.
#include <algorithm>

#include "film/halation/halation.hpp"
#include "gpu/renderer.hpp"

namespace gpu {

namespace {

// The size is not part of the cache key. That works because tile fields live in a list of their
// own, so a 512 field is not found by a render that wants 1024.
constexpr std::size_t VIEW_SOURCE = 1024;
constexpr std::size_t TILE_SOURCE = 512;

// Compares ownership, not addresses: two pointers of which neither orders before the other share
// one control block. This needs no lock on the weak pointer, and a new photo placed at a freed
// one's address does not match.
bool same_photo(const halation::Key& key, const image_buf::SharedImage& photo) {
    return !key.photo.owner_before(photo) && !photo.owner_before(key.photo);
}

}  // namespace

halation::SharedField Renderer::upload_field(Encoder& enc, const film::halation::source::Source& source,
                                             const film::halation::HalationConstants& constants,
                                             film::params::FilmFormat format) {
    auto built = film::halation::field::Field::build(source, constants, format);
    if (!built) return nullptr;
    auto field = std::make_shared<halation::GpuField>();
    // The cells are passed on as a flat run of floats, so a cell must stay exactly three packed
    // floats: 100 cells upload 300 values.
    field->buffer = floats(enc, "halation field",
                           std::span<const float>(reinterpret_cast<const float*>(built->cells.data()), built->cells.size() * 3));
    field->width = built->width;
    field->height = built->height;
    field->block = built->factor;
    field->long_side = built->longest;
    return field;
}

std::optional<HaloRef> Renderer::halo(Encoder& enc, image_buf::RgbView image, bool cropped,
                                      const film::params::FilmParams& params, const film::View& view,
                                      const image_buf::SharedImage& keep, Purpose purpose) {
    if (params.stock == film::stock::Stock::None) return std::nullopt;
    // Written as a negated comparison so that NaN also ends here, along with zero and negative
    // settings.
    if (!(params.halation / 100.0f > 0.0f)) return std::nullopt;
    const film::halation::HalationConstants constants = film::halation::constants_for(params);

    halation::SharedField field;
    if (keep) {
        const bool tiles = purpose == Purpose::Tiles;
        auto& list = tiles ? m_kept.second : m_kept.first;
        // The key holds the photo weakly, so a cached field does not keep it alive; entries of
        // photos that are gone leave before the search.
        std::erase_if(list, [](const auto& entry) { return entry.first.photo.expired(); });
        const auto hit = std::find_if(list.begin(), list.end(), [&](const auto& entry) {
            const halation::Key& k = entry.first;
            return same_photo(k, keep) && k.thickness == constants.thickness && k.index == constants.index &&
                   k.format == params.format;
        });
        if (hit != list.end()) {
            // Moves the hit to the front and keeps the order of the rest: A B C with a hit on C
            // becomes C A B. The trim after an insert therefore drops the least recently used.
            std::rotate(list.begin(), hit, hit + 1);
            field = list.front().second;
        } else {
            const auto source = film::halation::source::Source::of_size(*keep, tiles ? TILE_SOURCE : VIEW_SOURCE);
            field = upload_field(enc, source, constants, params.format);
            // A null field is stored too, so a photo for which none could be built is not tried
            // again while its entry lasts.
            list.insert(list.begin(), {halation::Key{keep, constants.thickness, constants.index, params.format}, field});
            list.resize(std::min(list.size(), tiles ? halation::Kept::SECOND_ENTRIES : halation::Kept::FIRST_ENTRIES));
        }
    } else {
        // With no `keep`, the image itself has to be the whole photo at the view's size. A 3000 ×
        // 2000 image at origin 0 passes with a view size of 3000 and gets no halo with 6000. A
        // field built here is not cached.
        if (cropped || view.x != 0 || view.y != 0 || std::max<std::uint64_t>(image.width, image.height) != view.size) {
            return std::nullopt;
        }
        const auto source = film::halation::source::Source::of_size(image, VIEW_SOURCE);
        field = upload_field(enc, source, constants, params.format);
    }
    if (!field) return std::nullopt;
    // The red and green amounts come fresh from this render's constants and are not in the key, so
    // changing only them reuses the field.
    return HaloRef{field, constants.thickness, constants.index, constants.red_amount, constants.green_amount};
}

}  // namespace gpu
