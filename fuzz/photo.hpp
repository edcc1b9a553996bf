// What the metadata and XMP targets share: the edit and output description
// picked by a flags byte, a tiny JPEG to carry metadata, and the export's
// JPEG of one pixel with a source's metadata.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/color_space.hpp"
#include "export/writer.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "metadata/metadata.hpp"
#include "scratch.hpp"

namespace fuzz {

// flags: bit 0 clean EXIF, bit 1 a 300 dpi resolution, bit 2 sRGB output
// (else a wide profile, named when bit 3 is set), bit 4 a numbered grain
// seed, bits 5-7 the stock.
struct Output {
    bool clean = false;
    export_::SampleInfo info;
    film::params::FilmParams params;
};

inline Output output_of(std::uint8_t flags) {
    Output o;
    o.clean = flags & 1;
    o.info.width = 1;
    o.info.height = 1;
    if (flags & 2) o.info.dpi = 300;
    o.info.srgb = (flags & 4) != 0;
    if (!o.info.srgb && (flags & 8)) o.info.profile_name = "Display P3";
    const auto stock = film::stock::ALL[(flags >> 5) * 2 % film::stock::COUNT];
    o.params = film::params::FilmParams::defaults_for(stock);
    if (flags & 16) o.params.grain_seed = film::params::GrainSeed::of_number(flags);
    return o;
}

inline const std::vector<std::uint8_t> one_pixel = {128, 64, 32};

// The export's JPEG of one pixel carrying `meta` (none when the encoder fails).
inline std::optional<std::vector<std::uint8_t>> export_jpeg(const Output& o, const metadata::Metadata& meta) {
    const auto& icc = export_::color_space::srgb_icc();
    auto jpeg = export_::encode_jpeg(o.info, one_pixel, 90, icc, meta);
    if (!jpeg) return std::nullopt;
    return std::move(*jpeg);
}

// A plain JPEG of one pixel: the carrier for a source's metadata segments.
inline const std::vector<std::uint8_t>& tiny_jpeg() {
    static const std::vector<std::uint8_t> jpeg = [] {
        Output o = output_of(4);
        auto bytes = export_::encode_jpeg(o.info, one_pixel, 90, {}, metadata::Metadata{});
        if (!bytes) fault("the encoder cannot make a one-pixel JPEG");
        return std::move(*bytes);
    }();
    return jpeg;
}

// The tiny JPEG with one more segment right after its start marker; none
// when the payload does not fit a segment.
inline std::optional<std::vector<std::uint8_t>> jpeg_with_segment(std::uint8_t marker, const std::string& signature,
                                                                   const std::uint8_t* payload, std::size_t size) {
    const std::size_t length = 2 + signature.size() + size;
    if (length > 0xFFFF) return std::nullopt;
    const auto& base = tiny_jpeg();
    std::vector<std::uint8_t> out(base.begin(), base.begin() + 2);
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), signature.begin(), signature.end());
    out.insert(out.end(), payload, payload + size);
    out.insert(out.end(), base.begin() + 2, base.end());
    return out;
}

}  // namespace fuzz
