// The contact sheet image: its geometry, colours and font, the checks on its
// path, and the file it writes.
#include "mcp/sheet.hpp"

#include <png.h>
#include <unistd.h>

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "color_math/color_math.hpp"
#include "decode/decode.hpp"
#include "export/writer.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using mcp::sheet::Tile;

// Each tile has one flat shade, 0.01 brighter than the one before, so a pixel tells which tile it
// came from: tile 6 is 0.56. All share the same name.
std::vector<Tile> tiles(std::size_t n, std::uint32_t w, std::uint32_t h, const std::string& name = "") {
    std::vector<Tile> out;
    for (std::size_t i = 0; i < n; ++i) {
        image_buf::RgbImage image(w, h);
        std::fill(image.data.begin(), image.data.end(), 0.5f + 0.01f * float(i));
        out.push_back({name, std::move(image)});
    }
    return out;
}

// A tile value as the sheet holds it.
std::uint8_t byte(float value) { return std::uint8_t(export_::quantise(value, 8)); }

// Looks at the red channel only. That is enough because the shades made by tiles() become bytes
// well below the label's 219 for the counts used here.
bool lit(const mcp::sheet::Sheet& sheet, std::uint32_t x, std::uint32_t y) {
    return sheet.row(y)[std::size_t(x) * 3] == mcp::sheet::LABEL;
}

TEST(Sheet, TheGridFollowsTheTileCountAndSize) {
    // Width is gap + columns × (w + gap), and height is gap + rows × (h + 2 × gap + 7 × scale), 7
    // being the font's height. For 15 tiles of 512 × 341: 16 + 4 × 528 = 2128 and 16 + 4 × (341 +
    // 32 + 21) = 1592. The expected gaps are a 32nd of the longer side, rounded down, and at least
    // 4. Seventeen tiles need a fifth column but still only four rows.
    const struct {
        std::size_t n;
        std::uint32_t w, h, width, height;
    } cases[] = {
        {15, 512, 341, 2128, 1592},  // 4 × 4, gap 16, scale 3
        {4, 512, 512, 1072, 1146},   // 2 × 2
        {16, 64, 64, 4 + 4 * 68, 4 + 4 * (64 + 8 + 7)},
        {17, 64, 64, 4 + 5 * 68, 4 + 4 * (64 + 8 + 7)},
        {1, 64, 43, 72, 62},         // gap 4, scale 1
        {2, 159, 100, 4 + 2 * 163, 4 + 1 * (100 + 8 + 7)},
        {1, 2048, 1365, 64 + 2112, 64 + 1365 + 128 + 28},  // gap 64, scale 4
    };
    for (const auto& c : cases) {
        const auto sheet = mcp::sheet::compose(tiles(c.n, c.w, c.h));
        EXPECT_EQ(sheet.width, c.width) << c.n << " of " << c.w << "x" << c.h;
        EXPECT_EQ(sheet.height, c.height) << c.n << " of " << c.w << "x" << c.h;
    }
}

TEST(Sheet, TilesSitInTheirCellsOnTheDarkBackground) {
    const auto set = tiles(15, 512, 341);
    const auto sheet = mcp::sheet::compose(set);
    // Tile 6 is in column 2 of row 1: x = 16 + 2 × 528, y = 16 + 394.
    EXPECT_EQ(sheet.row(410)[(1072) * 3], byte(set[6].image.data[0]));
    // The opposite corner of the same tile; together with the two background checks one pixel
    // outside, it pins both position and size.
    EXPECT_EQ(sheet.row(410 + 340)[(1072 + 511) * 3], byte(set[6].image.data[0]));
    EXPECT_EQ(sheet.row(409)[(1072) * 3], mcp::sheet::BACKGROUND);
    EXPECT_EQ(sheet.row(410)[(1071) * 3], mcp::sheet::BACKGROUND);
    // The last row holds three tiles; the fourth cell stays background.
    const std::uint32_t last_y = 16 + 3 * 394;
    // Tile 14 is 3 × 4 + 2, so it sits in column 2 of row 3.
    EXPECT_EQ(sheet.row(last_y + 100)[(16 + 2 * 528 + 5) * 3], byte(set[14].image.data[0]));
    EXPECT_EQ(sheet.row(last_y + 100)[(16 + 3 * 528 + 5) * 3], mcp::sheet::BACKGROUND);

    // Values past white or black, and NaN, become bytes as the writer makes them.
    auto odd = tiles(1, 64, 43);
    // Pixel (7, 5) of the tile, three floats per pixel. In the sheet it lands at (4 + 7, 4 + 5),
    // where q points.
    float* p = odd[0].image.row(5) + 7 * 3;
    p[0] = 1.7f;
    p[1] = -0.3f;
    p[2] = std::numeric_limits<float>::quiet_NaN();
    const auto clipped = mcp::sheet::compose(odd);
    const std::uint8_t* q = clipped.row(4 + 5) + (4 + 7) * 3;  // gap 4
    EXPECT_EQ(q[0], 255);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[2], 0);
    // The next pixel is untouched, so the odd values do not spill over.
    EXPECT_EQ(q[3], byte(0.5f));
}

TEST(Sheet, LabelsUseTheFontAndShrinkToFitTheirTile) {
    // "-": only row 3 is set, five columns wide, here at scale 3 under a 512-pixel tile.
    auto one = tiles(1, 512, 341, "-");
    const auto sheet = mcp::sheet::compose(one);
    // The label starts one gap below its tile, at the tile's left edge.
    const std::uint32_t x = 16, top = 16 + 341 + 16;
    // Five columns at scale 3 are 15 pixels, and font row 3 covers top + 9 to top + 11. The three
    // checks after the loop look just past the right, upper and lower edges of that bar.
    for (std::uint32_t dx = 0; dx < 15; ++dx) EXPECT_TRUE(lit(sheet, x + dx, top + 9)) << dx;
    EXPECT_FALSE(lit(sheet, x + 15, top + 9));
    EXPECT_FALSE(lit(sheet, x, top + 8));
    EXPECT_FALSE(lit(sheet, x, top + 12));

    // 20 characters are 357 pixels at scale 3, too wide for a 341-pixel
    // portrait tile; at scale 2 (238) they fit. "I" starts one column in.
    auto portrait = tiles(1, 341, 512, "Ilford Ortho Plus 80");
    const auto tall = mcp::sheet::compose(portrait);
    const std::uint32_t ptop = 16 + 512 + 16;
    // These pixels settle the scale: the "I" would begin at 16 + 1 with scale 1 and at 16 + 3 with
    // scale 3, so dark at 1 and lit at 2 leaves scale 2.
    EXPECT_FALSE(lit(tall, 16 + 1, ptop));
    EXPECT_TRUE(lit(tall, 16 + 2, ptop));
    EXPECT_TRUE(lit(tall, 16 + 3, ptop + 1));
    // Finds the rightmost lit column within the 14 rows that the label takes at scale 2.
    std::uint32_t right = 0;
    for (std::uint32_t column = 16; column < tall.width; ++column)
        for (std::uint32_t row = ptop; row < ptop + 14; ++row)
            if (lit(tall, column, row)) right = column;
    EXPECT_LE(right - 16, 238u);
    // At scale 1 the label would end before 120, so passing 200 shows the whole text was drawn at
    // the larger scale and not cut short.
    EXPECT_GT(right - 16, 200u);

    // Lower case is drawn as capitals; other characters leave their place blank.
    auto lower = tiles(1, 64, 43, "ab-z");
    auto upper = tiles(1, 64, 43, "AB-Z");
    // Whole sheets are compared, so size and background have to agree as well as the letters.
    EXPECT_EQ(mcp::sheet::compose(lower), mcp::sheet::compose(upper));
    // The accented letter is two bytes in UTF-8 but must take one place. Counted in bytes, the
    // last A would be shifted and differ from the one after three spaces.
    auto gaps = tiles(1, 64, 43, "A\u00e9( A");
    auto spaced = tiles(1, 64, 43, "A   A");
    EXPECT_EQ(mcp::sheet::compose(gaps), mcp::sheet::compose(spaced));
    auto blank = tiles(1, 64, 43, "");
    auto unseen = tiles(1, 64, 43, "()[]");
    EXPECT_EQ(mcp::sheet::compose(blank), mcp::sheet::compose(unseen));

    // A label wider than its tile at scale 1 runs over the gap and beyond the sheet.
    auto wide = tiles(1, 64, 43, "KODAK PORTRA 400");
    // Sixteen characters at six columns each, less the last blank one, are 95 pixels. Starting at
    // x = 4 they would reach 98 on a sheet 72 wide, so drawing has to stop at the edge.
    const auto clipped = mcp::sheet::compose(wide);
    bool in_gap = false;
    // The tile covers columns 4 to 67, which makes 68 and 69 part of the gap to its right.
    for (std::uint32_t row = 4 + 43 + 4; row < clipped.height; ++row) in_gap |= lit(clipped, 68, row) || lit(clipped, 69, row);
    EXPECT_TRUE(in_gap);
}

struct Png {
    // A width of 0 means the file could not be read; the size assertions of the caller then fail.
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Png read_png(const fs::path& path) {
    png_image image;
    // libpng's simplified interface requires the structure to be zeroed and its version set before
    // the first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Png out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    // The format has to be chosen after the header is read and before the size is computed, since
    // PNG_IMAGE_SIZE depends on it; RGB gives three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return {};
    out.width = image.width;
    out.height = image.height;
    return out;
}

TEST(Sheet, TheFileHoldsTheSheetAsBytes) {
    const fs::path dir = testing_support::fresh_dir("sheet-file");
    auto set = tiles(3, 100, 60, "KODAK");
    const auto sheet = mcp::sheet::compose(set);

    ASSERT_TRUE(mcp::sheet::write(dir / "sheet.PNG", sheet));
    const Png png = read_png(dir / "sheet.PNG");
    // Equal sizes are a precondition for the indexing below, hence the assertions.
    ASSERT_EQ(png.width, sheet.width);
    ASSERT_EQ(png.height, sheet.height);
    // Three corners of the outer gap: top left, top right and bottom right. The bytes 23 and 219
    // are written out instead of using the constants, so a changed colour is noticed.
    for (std::size_t corner : {std::size_t(0), std::size_t(sheet.width - 1),
                               std::size_t(sheet.height - 1) * sheet.width + sheet.width - 1})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(png.rgb[corner * 3 + c], 23) << corner;
    std::size_t labels = 0;
    for (std::size_t i = 0; i < sheet.pixel_count(); ++i) {
        if (sheet.data[i * 3] != mcp::sheet::LABEL) continue;
        ++labels;
        EXPECT_EQ(png.rgb[i * 3], 219);
    }
    // Guards against the loop passing with nothing to compare: three labels of five letters must
    // light more than 15 pixels.
    EXPECT_GT(labels, 3u * 5u);
    // Gap 4 plus 10 is a point well inside tile 0, where 0.5 × 255 = 127.5 is rounded up.
    EXPECT_EQ(png.rgb[std::size_t(4 + 10) * sheet.width * 3 + (4 + 10) * 3], 128);  // 0.5 of tile 0

    ASSERT_TRUE(mcp::sheet::write(dir / "sheet.jpeg", sheet));
    auto jpeg = decode::load(dir / "sheet.jpeg");
    ASSERT_TRUE(jpeg) << jpeg.error();
    // The decoder returns linear light, so the background byte is converted before comparing; the
    // tolerance allows for JPEG's loss.
    const float dark = color_math::srgb_to_linear(23.0f / 255.0f);
    EXPECT_NEAR(jpeg->data[0], dark, 0.003f);

    // Never over a file, not even one made since the check; the file stays.
    testing_support::write_file(dir / "taken.png", "mine");
    // No check_output call comes before this, so the refusal is made by write itself.
    auto taken = mcp::sheet::write(dir / "taken.png", sheet);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "save_to " + (dir / "taken.png").string() + ": the file already exists");
    EXPECT_EQ(testing_support::read_file(dir / "taken.png"), "mine");

    mcp::sheet::Sheet short_of_its_size = sheet;
    // Width and height still claim the full sheet. The mismatch has to be found before the file is
    // created, as the last line of the test verifies.
    short_of_its_size.data.resize(10);
    auto bad = mcp::sheet::write(dir / "bad.png", short_of_its_size);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "the sheet does not fit its own size");
    EXPECT_FALSE(fs::exists(dir / "bad.png"));
}

TEST(Sheet, ThePathIsCheckedBeforeAnythingIsRendered) {
    const fs::path dir = testing_support::fresh_dir("sheet-check");
    const fs::path input = dir / "photo.jpg";
    testing_support::write_file(input, "jpeg");
    testing_support::write_file(dir / "there.png", "x");
    // A link to a missing target: a test that follows links would call the path free, yet the link
    // itself already occupies the name.
    ASSERT_EQ(::symlink((dir / "nowhere.png").c_str(), (dir / "dangling.png").c_str()), 0);
    const std::string d = dir.string();
    // A name such as .png, or a path ending in "..", has no extension for std::filesystem.
    // photo.jpg exists, yet its message is about the input, so that comparison comes before the
    // existence check; it also sees through "/./" and does not rely on equal spelling.
    const struct {
        std::string path;
        std::string text;  // empty: accepted
    } cases[] = {
        {d + "/sheet.PNG", ""},
        {d + "/sheet.jpeg", ""},
        {d + "/.png", "save_to " + d + "/.png: use a .png, .jpg or .jpeg extension"},
        {d + "/sheet", "save_to " + d + "/sheet: use a .png, .jpg or .jpeg extension"},
        {d + "/sheet.tif", "save_to " + d + "/sheet.tif: use a .png, .jpg or .jpeg extension"},
        {d + "/sheet.png/..", "save_to " + d + "/sheet.png/..: use a .png, .jpg or .jpeg extension"},
        {"sheet.png", "save_to sheet.png: must be an absolute path"},
        {d + "/missing/sheet.png", "save_to " + d + "/missing/sheet.png: the folder does not exist"},
        {input.string(), "save_to must not be the input"},
        {d + "/./photo.jpg", "save_to must not be the input"},
        {d + "/there.png", "save_to " + d + "/there.png: the file already exists"},
        {d + "/dangling.png", "save_to " + d + "/dangling.png: the file already exists"},
    };
    for (const auto& c : cases) {
        auto checked = mcp::sheet::check_output(c.path, input);
        if (c.text.empty()) {
            // The streamed part is evaluated only when the expectation fails, so error() is not
            // called on an accepted path.
            EXPECT_TRUE(checked) << c.path << ": " << checked.error();
        } else {
            // A wrongly accepted path ends the test here, since the next line needs an error to
            // read.
            ASSERT_FALSE(checked) << c.path;
            EXPECT_EQ(checked.error(), c.text);
        }
    }
}

}  // namespace
