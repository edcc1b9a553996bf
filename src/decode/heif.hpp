#pragma once
// HEIC and HEIF photos through libheif. libheif applies the file's rotation and
// mirroring itself, so the orientation reported is always none. HDR images (PQ
// or HLG transfer) are tone-mapped into standard white and carry the Display
// P3 profile.
#include <cstdint>
#include <filesystem>
#include <optional>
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
    std::vector<std::uint16_t> samples;  // RGB, three per pixel, rows packed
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

// True: HDR HEIF photos are read here.
bool reads_hdr();

// The tone shoulder for HDR: above 0.8 the pixel is scaled so that its largest
// value approaches 1.0. In place on one linear RGB pixel.
void paper_white(float* rgb);

}  // namespace decode::heif
