// The PNG encoder: what it writes is one valid PNG that libpng reads back to
// the same bytes, also when the rows are compressed in several pieces (a
// piece is some 4 MiB of rows), with the chunks a PNG of sRGB samples carries.
#include "util/png_encode.hpp"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libraries/libraries.hpp"

namespace {

// Smooth ramps, flat runs, repeated rows and noise, so every filter gets chosen somewhere.
std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h, std::size_t channels) {
    // Widened before multiplying, so the product is not computed in 32 bits.
    std::vector<std::uint8_t> out(std::size_t(w) * h * channels);
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < channels; ++c) {
                // A fixed seed and wrapping unsigned arithmetic give the same noise on each run.
                // It advances for every sample, also in bands that do not use it.
                noise = noise * 1664525u + 1013904223u;
                // Bands are 37 rows high and repeat after four: rows 0 to 36 are a ramp, 37 to 73
                // flat, 74 to 110 a pattern, 111 to 147 noise, and row 148 starts a ramp again.
                const std::size_t band = (y / 37) % 4;
                const std::uint8_t v = band == 0   ? std::uint8_t(x + c * 40)
                                       : band == 1 ? std::uint8_t(200)
                                       : band == 2 ? std::uint8_t((x / 3) ^ (y % 7))
                                                   : std::uint8_t(noise >> 24);
                out[(std::size_t(y) * w + x) * channels + c] = v;
            }
    return out;
}

struct Chunk {
    std::string type;
    // Length of the data alone, without the 12 bytes of length, type and CRC around it.
    std::uint32_t size = 0;
    bool crc_ok = false;
};

// Walks the chunks from byte 8, just past the PNG signature. A chunk that claims more bytes than
// remain ends the walk, so a cut file shows up as a list without its IEND.
std::vector<Chunk> chunks(const std::vector<std::uint8_t>& png) {
    std::vector<Chunk> out;
    // PNG stores its numbers big-endian. The caller makes sure that four bytes remain at the
    // offset.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 |
               std::uint32_t(png[at + 3]);
    };
    for (std::size_t at = 8; at + 12 <= png.size();) {
        Chunk chunk;
        chunk.size = u32(at);
        if (at + 12 + chunk.size > png.size()) break;
        chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        // The CRC covers the type and the data but not the length field, hence size + 4 bytes; for
        // an empty IEND that is just the four letters.
        chunk.crc_ok = crc32(0, &png[at + 4], chunk.size + 4) == u32(at + 8 + chunk.size);
        out.push_back(chunk);
        at += 12 + chunk.size;
    }
    return out;
}

TEST(PngEncode, LibpngReadsBackTheSameBytes) {
    ASSERT_TRUE(libraries::open(libraries::Library::png));
    struct Case {
        std::uint32_t w, h;
        util::PngPixels pixels;
        // At three bytes a pixel, 1500 x 1200 makes 5,400,000 bytes, above the 4,194,304 of 4 MiB,
        // while 1 x 5000 makes only 15,000.
        bool pieces;  // more than one piece of rows
    };
    const Case cases[] = {
        {1, 1, util::PngPixels::Rgb, false},
        {3, 2, util::PngPixels::Rgba, false},
        {1, 5000, util::PngPixels::Rgb, false},  // rows narrower than a pixel's reach back
        {1500, 1200, util::PngPixels::Rgb, true},
        {1100, 1100, util::PngPixels::Rgba, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const std::size_t channels = c.pixels == util::PngPixels::Rgb ? 3 : 4;
        const auto bytes = picture(c.w, c.h, channels);
        auto png = util::encode_png(c.w, c.h, c.pixels, bytes);
        ASSERT_TRUE(png) << png.error();

        const auto list = chunks(*png);
        // The least is IHDR, sRGB, one IDAT and IEND; stopping here also protects the indexing
        // below.
        ASSERT_GE(list.size(), 4u);
        EXPECT_EQ(list[0].type, "IHDR");
        EXPECT_EQ(list[1].type, "sRGB");
        std::size_t idat = 0;
        // Everything between sRGB and the last chunk must be IDAT, so an extra chunk of another
        // type fails too.
        for (std::size_t i = 2; i + 1 < list.size(); ++i) {
            EXPECT_EQ(list[i].type, "IDAT") << i;
            ++idat;
        }
        EXPECT_EQ(list.back().type, "IEND");
        for (const Chunk& chunk : list) EXPECT_TRUE(chunk.crc_ok) << chunk.type;
        EXPECT_EQ(idat > 1, c.pieces);

        png_image image;
        // libpng's simplified API wants the structure zeroed and its version set before reading
        // begins.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, png->data(), png->size())) << image.message;
        EXPECT_EQ(image.width, c.w);
        EXPECT_EQ(image.height, c.h);
        // Chosen between the begin and finish calls: it sets the layout of the samples read back,
        // and PNG_IMAGE_SIZE below depends on it.
        image.format = channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
        std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
        EXPECT_TRUE(back == bytes);
    }
}

TEST(PngEncode, RefusesBytesThatAreNoPictureOfTheSize) {
    const std::vector<std::uint8_t> six(6, 0);
    EXPECT_TRUE(util::encode_png(1, 2, util::PngPixels::Rgb, six));
    // 1 x 3 would need 9 bytes, and a zero side would need none, so six bytes fit none of these
    // sizes.
    for (auto [w, h] : {std::pair{1u, 3u}, std::pair{0u, 2u}, std::pair{2u, 0u}}) {
        auto png = util::encode_png(w, h, util::PngPixels::Rgb, six);
        ASSERT_FALSE(png) << w << " x " << h;
        EXPECT_EQ(png.error(), "6 bytes are no picture of " + std::to_string(w) + " × " + std::to_string(h) + " pixels");
    }
}

}  // namespace
