/*
 * Makes small JPEG photos for the tests and turns preview items back into pixels. Failures to
 * encode, write or decode are thrown as exceptions, so a broken fixture ends the test instead of
 * feeding it bad data.
 */
#include "fixtures.hpp"

#include <glib.h>

#include <stdexcept>

#include "decode/decode.hpp"
#include "export/writer.hpp"
#include "file/file.hpp"
#include "metadata/metadata.hpp"
#include "support/sandbox.hpp"

namespace mcp_fixtures {

namespace fs = std::filesystem;

namespace {

void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    if (auto written = file::write(path, bytes); !written) throw std::runtime_error(written.error().message);
}

}  // namespace

void write_jpeg(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying, so the product is not computed in 32 bits.
    std::vector<std::uint8_t> samples(std::size_t(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &samples[(std::size_t(y) * width + x) * 3];
            // Red rises to the right, green downwards with a ripple of 0 to 8, and blue falls
            // along the diagonal. The ranges stay within a byte: red ends at 219 for a width of
            // 300, and green stays below 189.
            p[0] = std::uint8_t(40 + 180 * x / width);
            p[1] = std::uint8_t(60 + 120 * y / height + (x * 7 + y * 13) % 9);
            p[2] = std::uint8_t(200 - 150 * (x + y) / (width + height));
        }
    write_jpeg(path, width, height, samples);
}

// `rgb` must hold width × height × 3 samples, row by row.
void write_jpeg(const fs::path& path, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgb) {
    export_::SampleInfo info;
    info.width = width;
    info.height = height;
    metadata::Metadata none;
    none.clean = true;
    auto jpeg = export_::encode_jpeg(info, rgb, 95, {}, none);
    if (!jpeg) throw std::runtime_error(jpeg.error());
    write_bytes(path, *jpeg);
}

fs::path sample_photo() { return fs::path(KAVRIK_TEST_DATA) / "sample/storm.jpg"; }

image_buf::RgbImage decode_item(const mcp::Json& item) {
    if (item.value("type", "") != "image" || item.value("mimeType", "") != "image/jpeg")
        throw std::runtime_error("not a JPEG image item: " + item.dump().substr(0, 80));
    gsize size = 0;
    guchar* bytes = g_base64_decode(item["data"].get<std::string>().c_str(), &size);
    // Numbers the files within this process, so one preview does not overwrite another. The detour
    // over a file is needed because the decoder is given a path.
    static int counter = 0;
    const fs::path path = testing_support::sandbox_root() / ("preview-" + std::to_string(++counter) + ".jpg");
    write_bytes(path, std::span<const std::uint8_t>(bytes, size));
    // The decoded buffer belongs to the caller and is no longer needed once the bytes are written.
    g_free(bytes);
    auto image = decode::load(path);
    if (!image) throw std::runtime_error(image.error());
    return std::move(*image);
}

}  // namespace mcp_fixtures
