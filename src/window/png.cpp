/*
 * Converts pictures between PNG bytes and RGBA pixels in memory; writing a file encodes first and
 * goes to the disk only when that succeeded.
 */
#include "window/png.hpp"

#include <png.h>

#include <cstring>

#include <fmt/format.h>

#include "file/file.hpp"
#include "util/png_encode.hpp"

namespace window {

namespace {

constexpr std::uint32_t MAX_SIDE = 16384;

}  // namespace

util::Result<ColorImage, std::string> decode_png(std::span<const std::uint8_t> bytes) {
    png_image image;
    // libpng's simplified reader requires a zeroed struct with its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return util::fail(std::string(image.message));
    }
    // Checked once the header is read but before the pixel buffer is allocated, so a small file
    // that claims huge sides costs no memory. A side of exactly 16384 passes.
    if (image.width == 0 || image.height == 0 || image.width > MAX_SIDE || image.height > MAX_SIDE) {
        png_image_free(&image);
        return util::fail(fmt::format("a PNG of {} × {} pixels is not a picture of this program", image.width,
                                      image.height));
    }
    image.format = PNG_FORMAT_RGBA;
    ColorImage out(image.width, image.height);
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        // Copied out first, because the text is stored inside the struct being released.
        std::string message = image.message;
        png_image_free(&image);
        return util::fail(std::move(message));
    }
    return out;
}

util::Result<std::vector<std::uint8_t>, std::string> encode_png(const ColorImage& image) {
    return util::encode_png(image.width, image.height, util::PngPixels::Rgba, image.rgba);
}

util::Result<void, std::string> write_png(const std::filesystem::path& path, const ColorImage& image) {
    auto bytes = encode_png(image);
    if (!bytes) return util::fail(std::move(bytes).error());
    auto written = file::write(path, std::span<const std::uint8_t>(*bytes));
    if (!written) return util::fail(std::move(written).error().message);
    return {};
}

}  // namespace window
