#pragma once
// HEIC and HEIF photos through libheif. libheif applies the file's rotation and
// mirroring itself, so the orientation reported is always none. HDR images (PQ
// or HLG transfer) are tone-mapped into standard white and carry the Display
// P3 profile.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "decode/decode.hpp"

namespace decode::heif {

// True when the last component's extension is heic, heif or hif (any case).
bool is_heif(const std::filesystem::path& path);

enum class Failure : std::uint8_t {
    damaged,    // cannot be opened or decoded
    too_large,  // above the pixel or side limit (from the header)
    hdr,        // HDR refused (never on this platform)
};

struct Photo {
    SampleVec<std::uint16_t> samples;  // RGB, three per pixel, rows packed
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Orientation orientation = Orientation::none;
    std::optional<std::vector<std::uint8_t>> icc;  // none means sRGB
};

struct Stopped {};
using Result = std::variant<Photo, Stopped, Failure>;

Result read(const std::filesystem::path& path, const KeepGoing& keep, std::uint64_t pixel_limit,
            std::uint32_t side_limit);

// width × height of the primary image from the header, or none.
std::optional<std::uint64_t> pixel_count(const std::filesystem::path& path);

// The profile bytes a read would produce, or none.
std::optional<std::vector<std::uint8_t>> icc_profile(const std::filesystem::path& path);

// The colour description of a HEIF's samples (its nclx box).
enum class Transfer : std::uint8_t {
    srgb,     // the sRGB curve (also taken for the BT.709 family)
    linear,   // linear light
    gamma22,  // BT.470 System M
    gamma28,  // BT.470 System B, G
    pq,       // SMPTE ST 2084
    hlg,      // ARIB STD-B67
};
enum class Primaries : std::uint8_t {
    rec709,   // also for unspecified primaries
    rec2020,  // BT.2020 / BT.2100
    p3,       // Display P3 (D65) and DCI-P3
};

// HDR samples (PQ or HLG, 16-bit full scale) to linear light relative to
// standard white (203 cd/m²), then Display P3, the shoulder of paper_white and
// the sRGB curve, back into 16-bit samples. In place, pixels in parallel.
void hdr_to_p3(std::span<std::uint16_t> samples, Transfer transfer, Primaries primaries);

// True: HDR HEIF photos are read here.
bool reads_hdr();

// The tone shoulder for HDR: above 0.8 the pixel is scaled so that its largest
// value approaches 1.0. In place on one linear RGB pixel.
void paper_white(float* rgb);

}  // namespace decode::heif
