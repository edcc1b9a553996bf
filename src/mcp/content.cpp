/*
 * Turns values and images into the items of a tool result. An image goes one way: shrink if
 * needed, quantise to 8 bits, encode as JPEG, then wrap as Base64 in JSON. A failure at any step
 * ends the call with a text that starts with "preview: ".
 */
#include "mcp/content.hpp"

#include <glib.h>

#include <optional>
#include <span>

#include "export/writer.hpp"
#include "libraries/libraries.hpp"
#include "metadata/metadata.hpp"
#include "request/catalog.hpp"

namespace mcp::content {

namespace {

constexpr std::uint8_t PREVIEW_QUALITY = 90;

// glib allocates the encoded text, so it is copied and then released with g_free. Base64 turns 3
// bytes into 4 characters: 300,000 bytes become 400,000.
std::string base64(std::span<const std::uint8_t> bytes) {
    gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
    std::string out(encoded);
    g_free(encoded);
    return out;
}

}  // namespace

Json pretty(const Json& value) { return text(request::catalog::pretty(value)); }

util::Result<Preview, std::string> preview(const image_buf::RgbImage& image, std::uint32_t long_side) {
    const bool fits = std::max(image.width, image.height) <= long_side;
    // Stays empty when the image fits, and `shown` then refers to the caller's image without
    // copying it.
    std::optional<image_buf::RgbImage> reduced;
    if (!fits) reduced = image.downscaled(long_side);
    const image_buf::RgbImage& shown = reduced ? *reduced : image;

    // Bytes as the writer quantises them: clamped, NaN as 0, halves up.
    auto bytes = export_::samples(shown.data, std::nullopt, 8);
    if (!bytes) return util::fail("preview: " + bytes.error());
    export_::SampleInfo info;
    info.width = shown.width;
    info.height = shown.height;
    metadata::Metadata none;
    none.clean = true;  // no EXIF, no XMP: the preview carries pixels only
    auto jpeg = export_::encode_jpeg(info, *bytes, PREVIEW_QUALITY, {}, none);
    if (!jpeg) return util::fail("preview: " + jpeg.error());

    // This has to succeed before base64() is called, since that function calls into glib.
    if (auto glib = libraries::open(libraries::Library::glib); !glib) return util::fail("preview: " + glib.error());
    Preview out;
    out.item = Json{{"data", base64(*jpeg)}, {"mimeType", "image/jpeg"}, {"type", "image"}};
    out.width = shown.width;
    out.height = shown.height;
    return out;
}

}  // namespace mcp::content
