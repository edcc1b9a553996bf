// The UI kit's widgets drawn in a real window under Xvfb, at 1× and 2×: the
// picture holds the colours of the groove, the value bar, the knob, the
// changed dot, a set and a mixed segmented control and the open list's
// current row at the places the gallery draws them; and on its other pages
// the tick boxes, a swatch, a section's rule, and an alert's stacked
// buttons over the darkened window.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>
#include <span>
#include <string>

#include "gallery_layout.hpp"
#include "kit_layout.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "window/png.hpp"

namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

window::ColorImage shot(const fs::path& out, const char* scale, const char* page = "rows") {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_SCALE", scale}};
    options.timeout = std::chrono::seconds(120);
    const testing_support::ChildRun run = testing_support::run_under_x({KAVRIK_GALLERY, out.string(), page}, options);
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

// The runs of `colour` (within 1 of each channel) down the column x, as
// (first row, length) in pixels.
std::vector<std::pair<int, int>> runs_down(const window::ColorImage& image, int x, Rgb colour) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int y = 0; y <= int(image.height); ++y) {
        bool near = false;
        if (y < int(image.height)) {
            const std::uint8_t* px = image.pixel(std::uint32_t(x), std::uint32_t(y));
            near = std::abs(px[0] - colour[0]) <= 1 && std::abs(px[1] - colour[1]) <= 1 && std::abs(px[2] - colour[2]) <= 1;
        }
        if (near && start < 0) start = y;
        if (!near && start >= 0) {
            runs.emplace_back(start, y - start);
            start = -1;
        }
    }
    return runs;
}

TEST(WidgetGallery, TickBoxesSwatchesSectionsAndAStackedAlert) {
    const fs::path dir = testing_support::fresh_dir("gallery-kit");
    const Rgb amber{224, 168, 74};
    for (int scale : {1, 2}) {
        const char* s = scale == 1 ? "1" : "2";
        const window::ColorImage page = shot(dir / ("sections" + std::to_string(scale) + ".png"), s, "sections");
        ASSERT_EQ(page.width, std::uint32_t(gallery::kit::WIDTH) * std::uint32_t(scale));
        EXPECT_EQ(at(page, gallery::kit::TICKED_FILL, scale), amber) << "a ticked box at " << scale << "x";
        EXPECT_EQ(at(page, gallery::kit::UNTICKED_FILL, scale), (Rgb{20, 20, 20})) << scale << "x";
        EXPECT_EQ(at(page, gallery::kit::BLUE_SWATCH, scale), (Rgb{148, 166, 228})) << scale << "x";
        // The hairline is a pixel row at 1x; at 2x the toolkit's smoothing
        // of a 1-point line softens it a little.
        EXPECT_NEAR(at(page, {200.0f, gallery::kit::SECTIONS_TOP + 0.5f}, scale)[0], 52, scale == 1 ? 0 : 6)
            << "the rule over the first section at " << scale << "x";

        const window::ColorImage alert = shot(dir / ("alert" + std::to_string(scale) + ".png"), s, "alert");
        ASSERT_EQ(alert.width, std::uint32_t(gallery::kit::WIDTH) * std::uint32_t(scale));
        const Rgb backdrop = at(alert, gallery::kit::BACKDROP, scale);
        EXPECT_NEAR(backdrop[0], 25, 1) << "36 under black at 80 of 255, at " << scale << "x";
        // Down a column through the block: one accent button, then two plain
        // ones, each 28 points high, stacked 6 apart.
        const int x = int(gallery::kit::WIDTH / 2.0f * float(scale)) - 100 * scale;
        const auto accent_runs = runs_down(alert, x, amber);
        ASSERT_EQ(accent_runs.size(), 1u) << scale << "x";
        EXPECT_NEAR(accent_runs[0].second, 26 * scale, 2 * scale) << "inside its 1-point frame";
        std::vector<std::pair<int, int>> plain;
        for (const auto& run : runs_down(alert, x, {46, 46, 46})) {
            if (run.first > accent_runs[0].first && run.second >= 20 * scale) plain.push_back(run);
        }
        ASSERT_EQ(plain.size(), 2u) << "two plain buttons under the default one at " << scale << "x";
        EXPECT_NEAR(plain[0].first - (accent_runs[0].first + accent_runs[0].second), 8 * scale, 2 * scale)
            << "6 apart, frames included";
        // The default button spans the 248-point column.
        const int middle = accent_runs[0].first + accent_runs[0].second / 2;
        int left = -1;
        int right = -1;
        for (int px = 0; px < int(alert.width); ++px) {
            const std::uint8_t* p = alert.pixel(std::uint32_t(px), std::uint32_t(middle));
            if (Rgb{p[0], p[1], p[2]} != amber) continue;
            if (left < 0) left = px;
            right = px;
        }
        EXPECT_NEAR(right + 1 - left, 246 * scale, 2 * scale) << "inside its frame, at " << scale << "x";
    }
}

}  // namespace
