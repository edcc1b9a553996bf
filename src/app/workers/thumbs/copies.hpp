#pragma once
// The small and mid copies of a photo file that the photo list and the grid
// show: a small copy of at most 320 pixels on its long side in 8-bit sRGB,
// and a mid copy of at most 1024 pixels in linear light with its 8-bit
// picture. Both come from one decode (or from the disk cache, thumbs/cache.hpp).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_buf/image_buf.hpp"
#include "util/result.hpp"
#include "window/color_image.hpp"

namespace app::thumbs {

namespace fs = std::filesystem;

inline constexpr std::uint32_t SMALL_SIDE = 320;
inline constexpr std::uint32_t MID_SIDE = 1024;
inline constexpr int MID_QUALITY = 92;

// A small copy in 8-bit sRGB.
struct Small {
    std::vector<std::uint8_t> data;  // R, G, B per pixel, rows top to bottom: exactly width × height × 3
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // Linear light to 8-bit sRGB, value by value (clamped, the encoding
    // table read at the square root, rounded).
    static Small of_shrunk(const image_buf::RgbImage& image);
    // Back to linear light through the decoding table.
    image_buf::RgbImage linear() const;

    bool operator==(const Small&) const = default;
};

// A mid copy: the linear image and its picture for a texture.
struct Mid {
    image_buf::SharedImage image;
    window::ColorImage color;
};

// What one request yields.
struct Copies {
    std::optional<Mid> mid;                // present when asked for, or made from a viewer decode
    std::shared_ptr<const Small> small;    // always set
    std::array<std::uint32_t, 2> size{};   // the photo's width and height

    // The copies of a photo the viewer has just decoded, from its view copy;
    // writes the small copy's cache file when there is none yet.
    static Copies of_preview(const fs::path& path, std::array<std::uint32_t, 2> size,
                             const image_buf::RgbImage& view);
};

// The image fitted into 1024 pixels with its picture.
Mid mid_of(const image_buf::RgbImage& image);
// A mid copy from JPEG bytes (decoded to 8-bit RGB, then to linear light as
// Small::linear does); none when the bytes do not decode.
std::optional<Mid> mid_from_jpeg(std::span<const std::uint8_t> bytes);
// The 8-bit copy as a JPEG of quality 92; none when the encoder fails.
std::optional<std::vector<std::uint8_t>> mid_jpeg(const image_buf::RgbImage& image);

// One worker request: the small copy (and the mid one with `mid`) from the
// cache when its files count, else from one downscaled decode of the photo,
// which then fills the cache. Run it inside decode::guarded.
util::Result<Copies, std::string> copies(const fs::path& path, bool mid);

}  // namespace app::thumbs
