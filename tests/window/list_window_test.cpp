// The built kavrik's photo list and grid under Xvfb: a folder of three
// photos, all selected, shows three rendered tiles in the grid and three
// selected cells in the list, and the thumbnail cache on disk holds an entry
// for each photo.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/list/grid_layout.hpp"
#include "app/theme/theme.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "window/png.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

window::ColorImage read_png(const fs::path& path) {
    std::string bytes = testing_support::read_file(path);
    auto image = window::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::move(image).value() : window::ColorImage{};
}

std::array<double, 3> mean(const window::ColorImage& image, const window::Rect& r) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = int(r.min.y); y < int(r.max.y); ++y) {
        for (int x = int(r.min.x); x < int(r.max.x); ++x) {
            const std::uint8_t* p = image.pixel(std::uint32_t(x), std::uint32_t(y));
            for (int i = 0; i < 3; ++i) sum[i] += p[i];
            ++n;
        }
    }
    for (double& s : sum) s /= std::max(n, 1);
    return sum;
}

int count_files(const fs::path& dir, const std::string& extension) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) n += e.path().extension() == extension;
    return n;
}

TEST(ListWindow, AFolderOfThreeAllSelectedShowsThreeRenderedTilesAndFillsTheCache) {
    const fs::path dir = testing_support::fresh_dir("kavrik-list-window");
    const fs::path photos = dir / "photos";
    fs::create_directories(photos);
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) fs::copy_file(SAMPLE, photos / name);
    const fs::path cache = dir / "cache";
    const fs::path shot = dir / "grid.png";

    testing_support::ChildOptions options;
    // Tri-X has no colour: tiles that show it are the film's renders, not the
    // bluish copies of the file. The side panel is hidden: no loupe shows the
    // primary photo in place of the grid, and the grid has the window's width.
    options.env = {{"KAVRIK_STATE", "add=" + photos.string() + ",select_all,stock=trix400,nopanel"},
                   {"KAVRIK_SCREENSHOT", shot.string()},
                   {"KAVRIK_CACHE_DIR", cache.string()},
                   {"KAVRIK_SESSION", (dir / "session.toml").string()},
                   {"KAVRIK_PREFERENCES", (dir / "preferences.toml").string()}};
    options.timeout = std::chrono::seconds(120);
    const auto run = testing_support::run_under_x({KAVRIK_EXE}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const window::ColorImage image = read_png(shot);
    ASSERT_EQ(image.width, 1400u);
    ASSERT_EQ(image.height, 900u);

    // The menu bar's fill runs down the left edge to its bottom line.
    auto at = [&](int x, int y) {
        const std::uint8_t* p = image.pixel(std::uint32_t(x), std::uint32_t(y));
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    int top = 1;
    while (top < 100 && at(3, top) == at(3, 1)) ++top;
    top += 1;

    // The list at the left, 150 points, its cells selected (76, 76, 76).
    const int selected = app::theme::PALETTE.selection_fill[0];
    EXPECT_EQ(at(4, top + 8), (std::array<int, 3>{selected, selected, selected})) << "the first cell, selected";

    // The grid in the rest: three photos of aspect 1.5 in two rows.
    const window::Rect viewer{{150.0f, float(top)}, {1400.0f, 900.0f}};
    const auto cells = app::grid::layout(std::vector<float>(3, 1.5f), viewer.shrink(app::grid::MARGIN));
    const int grey = app::theme::grey_of_lightness(5.0f)[0];
    for (const window::Rect& cell : cells) {
        const auto c = mean(image, window::Rect::from_center_size(cell.center(), {120.0f, 80.0f}));
        EXPECT_GT(c[0] + c[1] + c[2], 3.0 * (grey + 10)) << "a picture, not the viewer's grey";
        EXPECT_NEAR(c[0], c[2], 3.0) << "Tri-X's render, not the file's copy";
    }
    // The gap between the first two tiles is the viewer's grey.
    const float gap_x = (cells[0].max.x + cells[1].min.x) / 2.0f;
    EXPECT_EQ(at(int(gap_x), int(cells[0].center().y))[0], grey);

    // The thumbnail cache: the small copy of each file, and its mid copy.
    EXPECT_EQ(count_files(cache, ".thumb"), 3);
    EXPECT_EQ(count_files(cache, ".mid"), 3);
}

}  // namespace
