// The UI kit's widgets drawn in a real window under Xvfb, at 1× and 2×: the
// picture holds the colours of the groove, the value bar, the knob, the
// changed dot, a set and a mixed segmented control and the open list's
// current row at the places the gallery draws them.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "gallery_layout.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "window/png.hpp"

namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

window::ColorImage shot(const fs::path& out, const char* scale) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_SCALE", scale}};
    options.timeout = std::chrono::seconds(120);
    const testing_support::ChildRun run = testing_support::run_under_x({KAVRIK_GALLERY, out.string()}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = testing_support::read_file(out);
    auto image = window::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::move(image).value() : window::ColorImage{};
}

Rgb at(const window::ColorImage& image, gallery::Point p, int scale) {
    const std::uint8_t* px = image.pixel(std::uint32_t(p.x * float(scale)), std::uint32_t(p.y * float(scale)));
    return {px[0], px[1], px[2]};
}

TEST(WidgetGallery, ColoursAtTheirPlacesAtOneAndTwoTimes) {
    const fs::path dir = testing_support::fresh_dir("gallery");
    struct Sample {
        const char* what;
        gallery::Point where;
        Rgb colour;
    };
    const Sample samples[] = {
        {"groove", gallery::GROOVE, {12, 12, 12}},
        {"value bar in amber's dim tone", gallery::VALUE_BAR, {156, 120, 59}},
        {"mixed row: no value bar", gallery::MIXED_BAR, {12, 12, 12}},
        {"changed dot", gallery::DOT, {224, 168, 74}},
        {"selected segment", gallery::SET_SEGMENT, {224, 168, 74}},
        {"mixed track", gallery::MIXED_TRACK, {15, 15, 15}},
        {"open list's current row", gallery::SELECTED_ROW, {76, 76, 76}},
    };
    for (int scale : {1, 2}) {
        const window::ColorImage image = shot(dir / ("gallery" + std::to_string(scale) + ".png"),
                                              scale == 1 ? "1" : "2");
        ASSERT_EQ(image.width, std::uint32_t(gallery::WIDTH) * std::uint32_t(scale));
        ASSERT_EQ(image.height, std::uint32_t(gallery::HEIGHT) * std::uint32_t(scale));
        for (const Sample& s : samples) EXPECT_EQ(at(image, s.where, scale), s.colour) << s.what << " at " << scale << "x";
        const Rgb knob = at(image, gallery::KNOB, scale);
        EXPECT_GT(knob[0], 180) << "the knob's light grey at " << scale << "x";
    }
}

}  // namespace
