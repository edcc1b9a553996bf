/*
 * Lays out image tiles in a nearly square grid, draws each name below its tile with a built-in
 * bitmap font and saves the sheet as PNG or JPEG. check_output tests the target path, compose
 * makes the pixels and write encodes and stores them. compose fills the rows in parallel first and
 * draws the labels afterwards on one thread. The sheet holds 8-bit RGB, three bytes a pixel, which
 * drawing and encoding both rely on.
 */
#include "mcp/sheet.hpp"

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "export/writer.hpp"
#include "file/file.hpp"
#include "metadata/metadata.hpp"
#include "request/check.hpp"
#include "util/png_encode.hpp"

namespace mcp::sheet {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t JPEG_QUALITY = 75;
constexpr char32_t FIRST_GLYPH = 45;  // "-"
constexpr char32_t LAST_GLYPH = 90;   // "Z"
// ADVANCE is the five glyph columns plus one blank column between characters.
constexpr int GLYPH_WIDTH = 5, GLYPH_HEIGHT = 7, ADVANCE = 6;

// Seven rows of five bits, top row first, 0x10 the left column; code points
// 45 to 90, the seven between the digits and the letters empty.
using Glyph = std::array<std::uint8_t, GLYPH_HEIGHT>;
// Indexed by code point minus FIRST_GLYPH, so the order must stay unbroken: "A" is 65 - 45 = entry
// 20, after 13 signs and digits and the 7 empty entries. Dropping an empty entry would shift every
// letter.
constexpr std::array<Glyph, LAST_GLYPH - FIRST_GLYPH + 1> FONT = {{
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C},  // .
    {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10},  // /
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {}, {}, {}, {}, {}, {}, {},                  // : ; < = > ? @
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // A
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},  // C
    {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},  // E
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},  // G
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},  // I
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // K
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},  // M
    {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},  // N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // O
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},  // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},  // S
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},  // U
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11},  // W
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},  // Y
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Z
}};

// The text's Unicode scalar values; an ill-formed byte counts as one
// (nothing readable is drawn for it either way).
std::vector<char32_t> scalars(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; a continuation byte (0x80 to 0xBF) found in its
        // place counts as one.
        std::size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text is read as a single byte, which keeps text[i +
        // k] in range.
        if (i + length > text.size()) length = 1;
        char32_t c = b;
        if (length > 1) {
            // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for
            // three, 0x07 for four. For C3 A9 this gives 3, then 3 << 6 | 0x29 = 0xE9.
            c = b & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

// Paints a square with its top left corner at (x, y). Parts outside the sheet are skipped, so
// callers may pass positions beyond an edge; the signed coordinates let negative ones be compared.
void fill(Sheet& sheet, std::int64_t x, std::int64_t y, std::int64_t size) {
    for (std::int64_t dy = 0; dy < size; ++dy) {
        const std::int64_t row = y + dy;
        if (row < 0 || row >= std::int64_t(sheet.height)) continue;
        for (std::int64_t dx = 0; dx < size; ++dx) {
            const std::int64_t column = x + dx;
            if (column < 0 || column >= std::int64_t(sheet.width)) continue;
            std::uint8_t* p = sheet.row(std::uint32_t(row)) + std::size_t(column) * 3;
            p[0] = p[1] = p[2] = LABEL;
        }
    }
}

void draw_label(Sheet& sheet, std::string_view name, std::int64_t x, std::int64_t top,
                std::int64_t tile_width, std::int64_t scale) {
    const std::vector<char32_t> text = scalars(name);
    const auto k = std::int64_t(text.size());
    // The last character needs no blank column, hence the - 1: ten characters at scale 2 take 59 *
    // 2 = 118 pixels. In a tile 100 wide the loop below then lowers the scale to 1, where it
    // stops. An empty name is 0 wide, not -1.
    auto width = [&](std::int64_t s) { return k == 0 ? 0 : (ADVANCE * k - 1) * s; };
    while (width(scale) > tile_width && scale > 1) --scale;
    for (std::int64_t j = 0; j < k; ++j) {
        char32_t c = text[std::size_t(j)];
        // The font has capitals only, so a to z are drawn as A to Z.
        if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
        // A character without a glyph still takes up its place, since the position is computed
        // from j.
        if (c < FIRST_GLYPH || c > LAST_GLYPH) continue;
        const Glyph& glyph = FONT[c - FIRST_GLYPH];
        // 0x10 >> u walks the row from the left column to the right, and each set bit becomes a
        // square of scale by scale pixels.
        for (int t = 0; t < GLYPH_HEIGHT; ++t)
            for (int u = 0; u < GLYPH_WIDTH; ++u)
                if (glyph[std::size_t(t)] & (0x10 >> u)) fill(sheet, x + (ADVANCE * j + u) * scale, top + t * scale, scale);
    }
}

}  // namespace

// The first failing check supplies the message. The outcome holds only for the moment of the call,
// which is why write takes the name itself and again reports a file that has appeared since.
util::Result<void, std::string> check_output(const fs::path& output, const fs::path& input) {
    const std::string shown = request::shown(output);
    if (file::same_file(output, input)) return util::fail(std::string("save_to must not be the input"));
    const std::string extension = request::extension_of(output);
    if (extension != "png" && extension != "jpg" && extension != "jpeg")
        return util::fail(fmt::format("save_to {}: use a .png, .jpg or .jpeg extension", shown));
    if (!output.native().starts_with('/')) return util::fail(fmt::format("save_to {}: must be an absolute path", shown));
    std::error_code ec;
    // With the error code overload a failing lookup does not throw; it counts as a missing folder.
    if (!fs::is_directory(output.parent_path(), ec))
        return util::fail(fmt::format("save_to {}: the folder does not exist", shown));
    struct stat st {};
    // lstat looks at the link itself, so a link whose target is gone still counts as an existing
    // file.
    if (::lstat(output.c_str(), &st) == 0) return util::fail(fmt::format("save_to {}: the file already exists", shown));
    if (auto open = file::can_create_in(output.parent_path()); !open)
        return util::fail(fmt::format("save_to {}: cannot write: {}", shown, open.error().message));
    return {};
}

// Needs at least one tile, as the first one sets the size. The others must have the same width and
// height, because their rows are read with these values.
Sheet compose(std::span<const Tile> tiles) {
    const std::int64_t n = std::int64_t(tiles.size());
    const std::int64_t w = tiles.front().image.width, h = tiles.front().image.height;
    const std::int64_t longest = std::max(w, h);
    // The column count is the square root rounded up, and the rows follow by rounding up n / cols:
    // 5 tiles give 3 columns and 2 rows.
    const auto cols = static_cast<std::int64_t>(std::ceil(std::sqrt(double(n))));
    const std::int64_t rows = n / cols + (n % cols != 0 ? 1 : 0);
    const std::int64_t gap = std::max<std::int64_t>(longest / 32, 4);
    // Below 160 the division would give 0 and draw no label, so 1 is set directly; the scale stops
    // at 4.
    const std::int64_t scale = longest < 160 ? 1 : std::min<std::int64_t>(longest / 160, 4);
    // One grid row is the tile, a gap, the label's 7 glyph rows and another gap. Tiles of 800 x
    // 600 have gap 25 and scale 4, so the pitch is 600 + 50 + 28 = 678; five of them make a sheet
    // of 2500 x 1381.
    const std::int64_t pitch = h + 2 * gap + 7 * scale;

    Sheet sheet;
    sheet.width = std::uint32_t(gap + cols * (w + gap));
    sheet.height = std::uint32_t(gap + rows * pitch);
    sheet.data.resize(sheet.pixel_count() * 3);
    // The top left pixel of tile i, filled row by row from the left. In the 800 x 600 example,
    // tile 4 is in column 1 of row 1, at (850, 703).
    auto corner = [&](std::int64_t i) {
        return std::pair{gap + (i % cols) * (w + gap), gap + (i / cols) * pitch};
    };
    // Each row once, on first touch: the background, then the tile rows it crosses.
    export_::SampleMaker bytes;
    bytes.bits = 8;
    // Each sheet row belongs to exactly one band, so the tasks write to separate bytes and need no
    // lock.
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, sheet.height, 8), [&](const tbb::blocked_range<std::uint32_t>& band) {
        for (std::uint32_t y = band.begin(); y != band.end(); ++y) {
            std::uint8_t* out = sheet.row(y);
            std::fill(out, out + std::size_t(sheet.width) * 3, BACKGROUND);
            const std::int64_t grid_row = (std::int64_t(y) - gap) / pitch, inside = (std::int64_t(y) - gap) % pitch;
            // Rows above the first tile have a negative remainder, which inside >= h would let
            // through, so they are tested separately. The second test leaves the gaps and label
            // strips as background.
            if (std::int64_t(y) < gap || inside >= h) continue;
            // The last grid row may be only partly filled, so the end is capped at n.
            for (std::int64_t i = grid_row * cols; i < std::min(n, (grid_row + 1) * cols); ++i) {
                const std::span<const float> values(tiles[std::size_t(i)].image.row(std::uint32_t(inside)), std::size_t(w) * 3);
                (void)bytes.put(values, std::span<std::uint8_t>(out + std::size_t(corner(i).first) * 3, values.size()));
            }
        }
    });
    // Labels have to come after the parallel pass, whose background fill would otherwise wipe them
    // out.
    for (std::int64_t i = 0; i < n; ++i) {
        const auto [x, y] = corner(i);
        draw_label(sheet, tiles[std::size_t(i)].name, x, y + h + gap, w, scale);
    }
    return sheet;
}

// Encodes the whole image in memory before reserving the name, so a sheet that cannot be encoded
// never touches the folder.
util::Result<void, std::string> write(const fs::path& path, const Sheet& sheet) {
    const std::string shown = request::shown(path);
    std::size_t values = 0;
    // Refuses a size whose byte count overflows or exceeds the data held. A longer buffer is
    // accepted, and only its first width * height * 3 bytes are encoded.
    if (__builtin_mul_overflow(std::size_t(sheet.width), std::size_t(sheet.height), &values) ||
        __builtin_mul_overflow(values, std::size_t(3), &values) || sheet.data.size() < values)
        return util::fail(std::string("the sheet does not fit its own size"));
    auto cannot_write = [&](std::string_view why) { return fmt::format("save_to {}: cannot write: {}", shown, why); };

    const std::span<const std::uint8_t> bytes(sheet.data.data(), values);
    const std::string extension = request::extension_of(path);
    // Starts as a failure, so an extension that neither branch handles is reported as an unknown
    // format.
    util::Result<std::vector<std::uint8_t>, std::string> encoded = util::fail(std::string("unknown image format"));
    if (extension == "png") {
        encoded = util::encode_png(sheet.width, sheet.height, util::PngPixels::Rgb, bytes);
    } else if (extension == "jpg" || extension == "jpeg") {
        export_::SampleInfo info;
        info.width = sheet.width;
        info.height = sheet.height;
        metadata::Metadata none;
        none.clean = true;
        encoded = export_::encode_jpeg(info, bytes, JPEG_QUALITY, {}, none);
    }
    if (!encoded) return util::fail(cannot_write(encoded.error()));

    auto reserved = file::Reserved::exact(path);
    if (!reserved) {
        // A name taken since check_output ran gets the same message as there; other reservation
        // errors are reported as write failures.
        if (reserved.error().kind == file::ErrorKind::AlreadyExists)
            return util::fail(fmt::format("save_to {}: the file already exists", shown));
        return util::fail(cannot_write(reserved.error().message));
    }
    // The file lands only where nothing is; unkept, the name is given up.
    if (auto written = file::write(path, std::span<const std::uint8_t>(*encoded)); !written)
        return util::fail(cannot_write(written.error().message));
    (void)std::move(*reserved).keep();
    return {};
}

}  // namespace mcp::sheet
