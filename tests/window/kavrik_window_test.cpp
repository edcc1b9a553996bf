// The built kavrik's window under Xvfb, posed by the screenshot harness: the
// pictures it writes show the photo as the command line renders it, the
// floating buttons, the camera line, the empty drop area and the veil; the
// session is written on exit and read back by the next start.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cmath>
#include <map>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/workers/display_image.hpp"
#include "app/theme/theme.hpp"
#include "decode/decode.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "window/png.hpp"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

struct Posed {
    int status = -1;
    std::string err;
    window::ColorImage shot;
};

window::ColorImage read_png(const fs::path& path) {
    std::string bytes = testing_support::read_file(path);
    auto image = window::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::move(image).value() : window::ColorImage{};
}

// kavrik with the arguments under a virtual X server, its picture written
// to dir/name, with preferences of its own. KAVRIK_STATE is always given:
// the test main's own value is a folder, not a script.
Posed pose(const fs::path& dir, const std::string& name, std::vector<std::string> args, Env env) {
    testing_support::ChildOptions options;
    options.env = std::move(env);
    bool has_state = false;
    for (const auto& [k, v] : options.env) has_state |= k == "KAVRIK_STATE";
    if (!has_state) options.env.emplace_back("KAVRIK_STATE", "");
    options.env.emplace_back("KAVRIK_SCREENSHOT", (dir / name).string());
    // Poses that change a preference must not pass it on to the next.
    options.env.emplace_back("KAVRIK_PREFERENCES", (dir / (name + ".preferences.toml")).string());
    options.timeout = std::chrono::seconds(120);
    std::vector<std::string> argv = {KAVRIK_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::ChildRun run = testing_support::run_under_x(argv, options);
    return {run.status, run.out + run.err, read_png(dir / name)};
}

std::array<int, 3> rgb(const window::ColorImage& image, int x, int y) {
    const std::uint8_t* p = image.pixel(std::uint32_t(x), std::uint32_t(y));
    return {p[0], p[1], p[2]};
}

// The mean of each channel over a rectangle.
std::array<double, 3> mean(const window::ColorImage& image, int x0, int y0, int w, int h) {
    std::array<double, 3> sum{};
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            auto c = rgb(image, x, y);
            for (int i = 0; i < 3; ++i) sum[i] += c[i];
        }
    }
    for (double& s : sum) s /= double(w) * h;
    return sum;
}

int darker_than(const window::ColorImage& image, int x0, int y0, int w, int h, int level) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) n += rgb(image, x, y)[0] < level;
    }
    return n;
}

// The menu bar's height: its fill runs down the left edge to its bottom
// line; the viewer starts under that.
int menu_bar_height(const window::ColorImage& shot) {
    int y = 1;
    while (y < 100 && rgb(shot, 3, y) == rgb(shot, 3, 1)) ++y;
    return y + 1;
}

// Where the fitted sample lies in the viewer of a 1400 × 900 window under a
// menu bar `top` high: 1920 × 1280 at the fit scale that leaves 16 points
// around it, centred.
struct Placed {
    int x = 0, y = 0, w = 0, h = 0;
};
// (The poses hide the side panel: the viewer is the whole window's width.)
Placed fitted_sample(int top) {
    const double fit = std::min(1368.0 / 1920.0, (900.0 - top - 32.0) / 1280.0);
    Placed p;
    p.w = int(std::lround(1920 * fit));
    p.h = int(std::lround(1280 * fit));
    p.x = int(std::lround((1400 - 1920 * fit) / 2));
    p.y = int(std::lround(top + (900 - top - 1280 * fit) / 2));
    return p;
}

TEST(KavrikWindow, ShowsThePhotoAsTheCommandLineRendersIt) {
    const fs::path dir = testing_support::fresh_dir("kavrik-window");
    Posed posed = pose(dir, "storm.png", {SAMPLE.string()},
                       {{"KAVRIK_STATE", "stock=portra400,nopanel"}, {"KAVRIK_SESSION", (dir / "s.toml").string()}});
    ASSERT_EQ(posed.status, 0) << posed.err;
    ASSERT_EQ(posed.shot.width, 1400u);
    ASSERT_EQ(posed.shot.height, 900u);

    const int top = menu_bar_height(posed.shot);
    EXPECT_GT(top, 10) << "the menu bar along the top";
    const Placed p = fitted_sample(top);
    auto cli = testing_support::run_child({KAVRIK_EXE, "--render", SAMPLE.string(), (dir / "cli.tif").string(),
                                           "portra400", "--long-side", std::to_string(p.w)},
                                          {});
    ASSERT_EQ(cli.status, 0) << cli.err;
    auto linear = decode::load(dir / "cli.tif");
    ASSERT_TRUE(linear) << linear.error();
    const window::ColorImage reference = app::to_color_image(*linear);
    ASSERT_EQ(reference.width, std::uint32_t(p.w));

    // Block by block (the grain differs between the two sizes it is made at;
    // the colour must not): the window shows the film's colour, managed the
    // same way as the file written.
    const int block = 31;
    double worst = 0.0;
    int blocks = 0;
    for (int by = 4; by + block < p.h - 4; by += block) {
        for (int bx = 4; bx + block < p.w - 4; bx += block) {
            // Leave out the bottom row of buttons and the camera line.
            if (p.y + by + block > 900 - 40) continue;
            auto shown = mean(posed.shot, p.x + bx, p.y + by, block, block);
            auto expected = mean(reference, bx, by, block, block);
            for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(shown[i] - expected[i]));
            ++blocks;
        }
    }
    EXPECT_GT(blocks, 500);
    EXPECT_LT(worst, 6.0) << "the viewer's colour differs from the command line's render";
    RecordProperty("worst_block_difference", std::to_string(worst));

    // Outside the photo: the viewer's grey (lightness 5).
    const int grey = app::theme::grey_of_lightness(5.0f)[0];
    EXPECT_EQ(rgb(posed.shot, 3, 450), (std::array<int, 3>{grey, grey, grey}));
    // The floating buttons: the zoom button at the bottom left and the panel
    // button at the top right are dark boxes with light marks in them.
    auto zoom = mean(posed.shot, 12, 900 - 34, 8, 20);
    EXPECT_LT(zoom[0], grey + 2) << "the zoom button's background";
    int light = 0;
    for (int y = 900 - 36; y < 900 - 10; ++y) {
        for (int x = 10; x < 62; ++x) light += rgb(posed.shot, x, y)[0] > 150;
    }
    EXPECT_GT(light, 15) << "the zoom button's label \"Fit\"";
    // The camera line sits on a dark backdrop over the photo's lower edge:
    // "Canon EOS 400D DIGITAL" and the chips, centred under the photo.
    int line_light = 0;
    for (int y = 900 - 32; y < 900 - 14; ++y) {
        for (int x = 560; x < 840; ++x) line_light += rgb(posed.shot, x, y)[0] > 180;
    }
    EXPECT_GT(line_light, 80) << "the camera line's text";
}

TEST(KavrikWindow, ZoomBackgroundEmptyAreaAndVeil) {
    const fs::path dir = testing_support::fresh_dir("kavrik-window-poses");
    {
        // 100 % on a light background: the photo fills the area, the texts
        // of the camera line are dark where it does not meet the photo.
        Posed posed = pose(dir, "zoom.png", {SAMPLE.string()},
                           {{"KAVRIK_STATE", "stock=portra400,viewer_bg=60,nopanel"},
                            {"KAVRIK_ZOOM", "1"},
                            {"KAVRIK_SESSION", (dir / "zoom.toml").string()}});
        ASSERT_EQ(posed.status, 0) << posed.err;
        ASSERT_EQ(posed.shot.width, 1400u);
        // 1920 × 1280 at 100 % covers the whole viewer: no background.
        const int light_grey = app::theme::grey_of_lightness(60.0f)[0];
        EXPECT_NE(rgb(posed.shot, 3, 450)[0], light_grey);
        // The zoom label reads "100 %": wider than "Fit", so the button is too.
        int dark_row = 0;
        for (int x = 10; x < 140; ++x) dark_row += rgb(posed.shot, x, 900 - 23)[0] < 40;
        EXPECT_GT(dark_row, 60) << "the zoom button is wider than the 52 points of \"Fit\"";
        const std::string preferences = testing_support::read_file(dir / "zoom.png.preferences.toml");
        EXPECT_NE(preferences.find("viewer_lightness = 60"), std::string::npos)
            << "the changed preferences are written\n" << preferences;
    }
    {
        // An empty session on a light background: the drop area in black.
        Posed posed = pose(dir, "empty.png", {}, {{"KAVRIK_STATE", "viewer_bg=60,nopanel"}, {"KAVRIK_SESSION", (dir / "none.toml").string()}});
        ASSERT_EQ(posed.status, 0) << posed.err;
        ASSERT_EQ(posed.shot.width, 1400u);
        const int light_grey = app::theme::grey_of_lightness(60.0f)[0];
        EXPECT_EQ(rgb(posed.shot, 3, 450), (std::array<int, 3>{light_grey, light_grey, light_grey}));
        // The box: 640 × 426.67, centred in the viewer; its top left corner
        // mark is the base colour (black) × 0.5: black at half alpha.
        const int top = menu_bar_height(posed.shot);
        const int box_top = int(top + (900 - top - 426.67) / 2);
        EXPECT_GT(darker_than(posed.shot, 380, box_top - 1, 20, 4, light_grey - 30), 10) << "the corner mark";
        const int middle = top + (900 - top) / 2;
        EXPECT_GT(darker_than(posed.shot, 450, middle - 30, 500, 60, 60), 200) << "the two lines of text";
    }
    {
        // Two files dragged over the empty window: the veil darkens it all.
        Posed posed = pose(dir, "veil.png", {}, {{"KAVRIK_STATE", "drop=2,nopanel"}, {"KAVRIK_SESSION", (dir / "none.toml").string()}});
        ASSERT_EQ(posed.status, 0) << posed.err;
        ASSERT_EQ(posed.shot.width, 1400u);
        const int grey = app::theme::grey_of_lightness(5.0f)[0];
        EXPECT_LT(rgb(posed.shot, 3, 450)[0], grey) << "the black veil at alpha 140";
        // Its frame, 6 points in, 2 points wide, light grey.
        auto frame = rgb(posed.shot, 7, 450);
        EXPECT_GT(frame[0], 150) << "the veil's frame";
        const int top = menu_bar_height(posed.shot);
        int text = 0;
        for (int y = top + (900 - top) / 2 - 6; y < top + (900 - top) / 2 + 6; ++y) {
            for (int x = 550; x < 850; ++x) text += rgb(posed.shot, x, y)[0] > 200;
        }
        EXPECT_GT(text, 5) << "the drop text \"Drop to import 2 styles\"";
    }
}

TEST(KavrikWindow, AFilmChosenInTheMenuBarIsKeptInTheSessionAndRestored) {
    const fs::path dir = testing_support::fresh_dir("kavrik-window-session");
    const fs::path session = dir / "session.toml";
    // A click on Film in the menu bar, then on its last item, Kodak Tri-X 400.
    Posed first = pose(dir, "first.png", {SAMPLE.string()},
                       {{"KAVRIK_STATE", "stock=portra400,pointer=140:10,click,pointer=170:284,click,pointer=700:500"},
                        {"KAVRIK_SESSION", session.string()}});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(first.shot.width, 1400u);
    const Placed shown = fitted_sample(menu_bar_height(first.shot));
    auto bw = mean(first.shot, shown.x + 100, shown.y + 100, 200, 200);
    EXPECT_NEAR(bw[0], bw[2], 2.0) << "Tri-X has no colour";
    const std::string text = testing_support::read_file(session);
    EXPECT_NE(text.find("storm.jpg"), std::string::npos) << text;
    EXPECT_NE(text.find("trix400"), std::string::npos) << text;

    // A start without photos shows the photo of the session, in black and white.
    Posed second = pose(dir, "second.png", {}, {{"KAVRIK_SESSION", session.string()}});
    ASSERT_EQ(second.status, 0) << second.err;
    ASSERT_EQ(second.shot.width, 1400u);
    const Placed p = fitted_sample(menu_bar_height(second.shot));
    auto c = mean(second.shot, p.x + 100, p.y + 100, 200, 200);
    EXPECT_NEAR(c[0], c[2], 2.0) << "Tri-X has no colour";
    EXPECT_GT(c[0], 20.0) << "the photo, not the empty area";
}

// The runs of pixels of the grey `level` (within 1) along row y, as (first
// x, length).
std::vector<std::pair<int, int>> grey_runs(const window::ColorImage& image, int y, int level) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    for (int x = 0; x <= int(image.width); ++x) {
        const bool near = x < int(image.width) && std::abs(rgb(image, x, y)[0] - level) <= 1 &&
                          std::abs(rgb(image, x, y)[2] - level) <= 1;
        if (near && start < 0) start = x;
        if (!near && start >= 0) {
            runs.emplace_back(start, x - start);
            start = -1;
        }
    }
    return runs;
}

// The harness poses an error alert, a notice offering to show the file and
// the question asked on closing during an export; none of these steps is
// reported as not understood.
TEST(KavrikWindow, TheErrorAlertTheNoticeAndTheCloseQuestion) {
    const fs::path dir = testing_support::fresh_dir("kavrik-window-alerts");
    const int grey = app::theme::grey_of_lightness(5.0f)[0];
    {
        Posed posed = pose(dir, "error.png", {},
                           {{"KAVRIK_STATE", "error=Couldn’t export storm.jpg.|the disk is full"},
                            {"KAVRIK_SESSION", (dir / "none.toml").string()}});
        ASSERT_EQ(posed.status, 0) << posed.err;
        ASSERT_EQ(posed.shot.width, 1400u);
        EXPECT_EQ(posed.err.find("no se entiende"), std::string::npos) << posed.err;
        EXPECT_LT(rgb(posed.shot, 3, 450)[0], grey) << "the window darkened behind the alert";
        // The card: 248 + 2 × 20 wide, centred, filled (36, 36, 36); its one
        // OK button spans the column in the accent (white at start).
        EXPECT_EQ(rgb(posed.shot, 700 - 144 + 6, 450), (std::array<int, 3>{36, 36, 36}));
        int ok_rows = 0;
        for (int y = 300; y < 650; ++y) {
            for (const auto& [x, length] : grey_runs(posed.shot, y, 222)) ok_rows += length > 200 && std::abs(x - 577) < 4;
        }
        EXPECT_GT(ok_rows, 10) << "the OK button, 246 of its 248 points inside its frame, above and below its label";
    }
    {
        Posed posed = pose(dir, "notice.png", {},
                           {{"KAVRIK_STATE", "notice_finder=Exported storm-portra400.jpg"},
                            {"KAVRIK_SESSION", (dir / "none.toml").string()}});
        ASSERT_EQ(posed.status, 0) << posed.err;
        EXPECT_EQ(posed.err.find("no se entiende"), std::string::npos) << posed.err;
        // The box: 12 under the viewer's top, 26 high, centred, (36, 36, 36).
        const int top = menu_bar_height(posed.shot);
        int box = 0;
        for (const auto& [x, length] : grey_runs(posed.shot, top + 14, 36)) box = std::max(box, length);
        EXPECT_GT(box, 150) << "the notice's box along the top of the viewer";
        int underline = 0;
        for (int y = top + 12; y < top + 38; ++y) {
            for (const auto& [x, length] : grey_runs(posed.shot, y, 165)) underline = std::max(underline, length);
        }
        EXPECT_GT(underline, 40) << "the Show in Folder button's underline";
    }
    {
        Posed posed = pose(dir, "closing.png", {},
                           {{"KAVRIK_STATE", "closing"}, {"KAVRIK_SESSION", (dir / "none.toml").string()}});
        ASSERT_EQ(posed.status, 0) << posed.err << " (the shot closes the window through the question)";
        EXPECT_EQ(posed.err.find("no se entiende"), std::string::npos) << posed.err;
        // Cancel and Close side by side: two plain buttons of 120 on one row.
        bool pair = false;
        for (int y = 300; y < 650 && !pair; ++y) {
            int wide = 0;
            for (const auto& [x, length] : grey_runs(posed.shot, y, 46)) wide += length > 100 && length < 120;
            pair = wide == 2;
        }
        EXPECT_TRUE(pair) << "two buttons side by side";
    }
}

// Rows holding a run of one grey whose length is within [shortest, longest].
int rows_with_run(const window::ColorImage& image, int level, int shortest, int longest) {
    int rows = 0;
    for (int y = 0; y < int(image.height); ++y) {
        bool found = false;
        for (const auto& [x, length] : grey_runs(image, y, level)) found = found || (length >= shortest && length <= longest);
        rows += found;
    }
    return rows;
}

TEST(KavrikWindow, HelpTourAndReportArePosedInsideTheShot) {
    const fs::path dir = testing_support::fresh_dir("kavrik-window-guides");
    struct Case {
        const char* name;
        const char* state;
        int grey;     // the fill the window or modal shows
        int at_least; // the width of its fill, points
        int at_most;
    };
    const Case cases[] = {
        {"films.png", "help=films", 30, 740, 760},          // the Help window, 754 wide
        {"shortcuts.png", "help=shortcuts", 30, 740, 760},
        {"agents.png", "help=agents", 30, 740, 760},
        {"tour-1.png", "tour=1", 36, 400, 820},             // the tour's column beside its photo
        {"tour-4.png", "tour=4", 36, 400, 820},
        {"report.png", "report=offline", 30, 450, 470},     // the Report window, 460 wide
        {"crash.png", "report=crash", 36, 200, 400},        // the crash question's card
    };
    std::map<std::string, window::ColorImage> shots;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Posed posed = pose(dir, c.name, {}, {{"KAVRIK_STATE", c.state}, {"KAVRIK_SESSION", (dir / "none.toml").string()}});
        ASSERT_EQ(posed.status, 0) << posed.err;
        ASSERT_EQ(posed.shot.width, 1400u);
        EXPECT_EQ(posed.err.find("no se entiende"), std::string::npos) << posed.err;
        EXPECT_GT(rows_with_run(posed.shot, c.grey, c.at_least, c.at_most), 5) << "its fill across the window";
        shots.emplace(c.name, std::move(posed.shot));
    }
    // Each step poses its own photo: HP5 Plus's grey storm, Gold 200's flower.
    const window::ColorImage& first = shots.at("tour-1.png");
    const window::ColorImage& last = shots.at("tour-4.png");
    const auto grey_storm = mean(first, 300, 300, 100, 100);
    const auto flower = mean(last, 300, 300, 100, 100);
    EXPECT_NEAR(grey_storm[0], grey_storm[2], 6.0) << "black and white";
    EXPECT_GT(flower[0], flower[2] + 40.0) << "yellow";
    // The offline problem in the error colour.
    int error_pixels = 0;
    const window::ColorImage& report = shots.at("report.png");
    for (std::uint32_t y = 0; y < report.height; ++y)
        for (std::uint32_t x = 0; x < report.width; ++x) {
            const auto c = rgb(report, int(x), int(y));
            error_pixels += c[0] > 200 && c[1] < 140 && c[2] < 130;
        }
    EXPECT_GT(error_pixels, 50);
}

}  // namespace
