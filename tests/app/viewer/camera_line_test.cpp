/*
 * Checks how the line with camera, lens and exposure chips is laid out under the photo: what is
 * dropped when the row is narrow, where the items land, and which colours they take. The layout
 * gets its text measure as a function, so a fixed width per byte replaces real fonts and the
 * positions can be worked out by hand. Its other inputs are the row, the photo's visible
 * rectangle, the viewer's centre, the background lightness and the pixels per point.
 */
#include "app/viewer/camera_line.hpp"

#include <gtest/gtest.h>

namespace app::camera_line {
namespace {

// Every character 6 points wide.
float measure(std::string_view text) { return 6.0f * float(text.size()); }

metadata::Shot full() {
    metadata::Shot s;
    s.camera = "FUJIFILM X100V";   // 14 characters: 84
    s.lens = "23mm F2";            // 7: 42
    s.aperture = "ƒ/2.8";          // 6 bytes: 36
    s.exposure = "1/250 s";        // 7: 42
    s.iso = "ISO 160";             // 7: 42
    return s;
}

// Keeps the backdrop out of tests that are not about it, since the row in them starts at y = 700.
const Rect FAR_PHOTO{{0, 0}, {10, 10}};  // nowhere near the row

// Keeps the order of the items, so comparing the result checks left-to-right order as well as what
// is shown.
std::vector<std::string> texts(const Layout& l) {
    std::vector<std::string> out;
    for (const Item& i : l.items) out.push_back(i.text);
    return out;
}

TEST(ShotLine, LensGoesFirstThenCameraChipsNever) {
    // Chips: (36+14) + (42+14) + (42+14) - 4 = 158; with the camera: +98; with the lens: +56.
    struct Case {
        float row_width;
        std::vector<std::string> shown;
        std::size_t dropped;
    };
    // Each width is compared with the contents plus 16. Everything needs 158 + 98 + 56 + 16 = 328,
    // which fits 400 but not 300; without the lens it is 272, and without the camera 174, which
    // fits 200. At 173 the items are empty, yet the count stays 2 because it counts names, not
    // chips.
    const Case cases[] = {
        {400, {"FUJIFILM X100V", "23mm F2", "ƒ/2.8", "1/250 s", "ISO 160"}, 0},
        {300, {"FUJIFILM X100V", "ƒ/2.8", "1/250 s", "ISO 160"}, 1},
        {200, {"ƒ/2.8", "1/250 s", "ISO 160"}, 2},
        {173, {}, 2},  // 158 + 16 > 173: not even the chips
    };
    for (const Case& c : cases) {
        Rect row{{0, 700}, {c.row_width, 726}};
        Layout l = layout(full(), measure, row, FAR_PHOTO, c.row_width / 2, 5, 1.0f);
        EXPECT_EQ(texts(l), c.shown) << c.row_width;
        EXPECT_EQ(l.names_dropped, c.dropped) << c.row_width;
    }
}

TEST(ShotLine, CentredUnderTheViewerButInsideTheRow) {
    metadata::Shot s;
    s.camera = "CAM";  // 18 wide, no chips: W = 18 + 14 - 14 = 18
    Rect row{{200, 700}, {900, 726}};
    // Half of the width 18 is taken from the centre 500, giving 491. For y, the row's middle 713
    // less half the chip height 8.5 is 704.5, which snaps to 705.
    Layout centred = layout(s, measure, row, FAR_PHOTO, 500, 5, 1.0f);
    ASSERT_EQ(centred.items.size(), 1u);
    EXPECT_FLOAT_EQ(centred.width, 18);
    EXPECT_FLOAT_EQ(centred.items[0].text_pos.x, 491);
    EXPECT_FLOAT_EQ(centred.items[0].text_pos.y, 705 + 8.5f) << "704.5 snaps away from zero";
    // Centring on 100 would start the text at 91, left of the row, so the start is held at 200 +
    // 8.
    Layout pushed = layout(s, measure, row, FAR_PHOTO, 100, 5, 1.0f);
    EXPECT_FLOAT_EQ(pushed.items[0].text_pos.x, 208) << "starts 8 points in from the row's left end";
    EXPECT_FALSE(layout(metadata::Shot{}, measure, row, FAR_PHOTO, 500, 5, 1.0f).items.size()) << "nothing to show";
}

TEST(ShotLine, ChipsAreBoxesSnappedToPixels) {
    metadata::Shot s;
    s.iso = "ISO 5";  // 30.5 wide with an odd measure below
    auto odd = [](std::string_view t) { return 6.1f * float(t.size()); };
    Rect row{{0, 700}, {400, 726}};
    // At 2 pixels per point the grid step is half a point, so 40.5 points is exactly 81 pixels and
    // needs no rounding.
    Layout l = layout(s, odd, row, FAR_PHOTO, 200, 5, 2.0f);
    ASSERT_EQ(l.items.size(), 1u);
    const Item& chip = l.items[0];
    EXPECT_TRUE(chip.chip);
    EXPECT_FLOAT_EQ(chip.box.width(), 40.5f) << "30.5 + 10 on the half-point grid";
    EXPECT_FLOAT_EQ(chip.box.height(), 17);
    // A chip's text position is the middle of its box, whereas a name's is its left edge, so
    // drawing code has to treat the two differently.
    EXPECT_EQ(chip.text_pos, chip.box.center());
}

TEST(ShotLine, ColoursOverThePhotoAndOverTheBackground) {
    Rect row{{0, 700}, {800, 726}};
    Layout dark = layout(full(), measure, row, FAR_PHOTO, 400, 5, 1.0f);
    EXPECT_FALSE(dark.backdrop);
    EXPECT_EQ(dark.text_color, (Color32{165, 165, 165, 255}));
    EXPECT_EQ(dark.outline_color, (Color32{74, 74, 74, 115}));
    EXPECT_EQ(layout(full(), measure, row, FAR_PHOTO, 400, 30, 1.0f).text_color, (Color32{255, 255, 255, 255}));
    Layout light = layout(full(), measure, row, FAR_PHOTO, 400, 70, 1.0f);
    EXPECT_EQ(light.text_color, (Color32{0, 0, 0, 255}));
    // Touching the photo's visible rectangle is enough for the backdrop, on any background.
    Rect photo{{0, 0}, {800, 701}};  // the probe box starts at D - 4 = 701
    // A background of 70 gave black text above; here the photo decides instead, and the text turns
    // light on a backdrop.
    Layout over = layout(full(), measure, row, photo, 400, 70, 1.0f);
    ASSERT_TRUE(over.backdrop);
    EXPECT_EQ(over.text_color, (Color32{235, 235, 235, 235}));
    EXPECT_EQ(over.outline_color, (Color32{90, 90, 90, 90}));
    EXPECT_FLOAT_EQ(over.backdrop->width(), over.width + 16);
}

}  // namespace
}  // namespace app::camera_line
