#include "util/png_encode.hpp"

#include <png.h>

#include <cstring>

#include <fmt/format.h>

namespace util {

Result<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                          PngPixels pixels, std::span<const std::uint8_t> bytes) {
    const std::size_t channels = pixels == PngPixels::Rgb ? 3 : 4;
    if (width == 0 || height == 0 || bytes.size() != std::size_t(width) * height * channels)
        return fail(fmt::format("{} bytes are no picture of {} × {} pixels", bytes.size(), width, height));
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = pixels == PngPixels::Rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    // One pass into a buffer of the largest size the image can take (asking
    // for the size first would encode it twice).
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, bytes.data(), 0, nullptr))
        return fail(std::string(png.message));
    out.resize(size);
    return out;
}

}  // namespace util
