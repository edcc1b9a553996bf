// The built kavrik's Export tab under Xvfb, posed by the screenshot
// harness: two photos with two ticked presets write four files into the
// presets' folders, each with its camera's EXIF and an ICC profile, and
// two ticked presets writing one file both show the warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "decode/decode.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "window/png.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

const fs::path SAMPLE = fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg";

window::ColorImage read_png(const fs::path& path) {
    std::string bytes = testing_support::read_file(path);
    auto image = window::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::move(image).value() : window::ColorImage{};
}

struct Posed {
    int status = -1;
    std::string err;
    window::ColorImage shot;
};

// kavrik posed by `script` under a virtual X server, its picture in dir/name.
Posed pose(const fs::path& dir, const std::string& name, const std::string& script, std::vector<std::string> photos) {
    testing_support::ChildOptions options;
    options.env = {{"KAVRIK_STATE", script},
                   {"KAVRIK_SCREENSHOT", (dir / name).string()},
                   {"KAVRIK_PREFERENCES", (dir / (name + ".preferences.toml")).string()},
                   {"KAVRIK_SESSION", (dir / (name + ".session.toml")).string()}};
    options.timeout = std::chrono::seconds(120);
    std::vector<std::string> argv = {KAVRIK_EXE};
    argv.insert(argv.end(), photos.begin(), photos.end());
    const testing_support::ChildRun run = testing_support::run_under_x(argv, options);
    return {run.status, run.out + run.err, read_png(dir / name)};
}

std::string exiftool(const fs::path& file, const std::string& tag) {
    std::string out = testing_support::run_child({"exiftool", "-s", "-s", "-s", "-" + tag, file.string()}).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ExportWindow, TwoPhotosWithTwoPresetsWriteFourFilesWithTheirMetadata) {
    const fs::path dir = testing_support::fresh_dir("export-window");
    fs::copy_file(SAMPLE, dir / "cloud.jpg");
    fs::copy_file(SAMPLE, dir / "road.jpg");
    const fs::path a = dir / "full";
    const fs::path b = dir / "web";
    fs::create_directories(a);
    fs::create_directories(b);
    const std::string script = "select=0+1,export_tab=Full-size JPEG,export_name=Album,export_folder=" + a.string() +
                               ",export_tab=Web 2048 px,export_name=Web,export_folder=" + b.string() +
                               ",export_tick=Album+Web,export_now";
    const Posed posed = pose(dir, "exported.png", script, {(dir / "cloud.jpg").string(), (dir / "road.jpg").string()});
    ASSERT_EQ(posed.status, 0) << posed.err;
    EXPECT_EQ(posed.err.find("no se entiende"), std::string::npos) << posed.err;

    const std::vector<fs::path> full = files_in(a);
    const std::vector<fs::path> web = files_in(b);
    ASSERT_EQ(full.size(), 2u);
    ASSERT_EQ(web.size(), 2u);
    EXPECT_EQ(full[0].filename(), "cloud_ravev_400.jpg");
    EXPECT_EQ(full[1].filename(), "road_ravev_400.jpg");
    EXPECT_EQ(web[0].filename(), "cloud_ravev_400_1920px.jpg") << "the web preset's {size}, never enlarged";
    EXPECT_EQ(web[1].filename(), "road_ravev_400_1920px.jpg");
    const std::string camera = exiftool(SAMPLE, "EXIF:Model");
    ASSERT_FALSE(camera.empty());
    for (const fs::path& f : {full[0], full[1], web[0], web[1]}) {
        EXPECT_EQ(exiftool(f, "EXIF:Model"), camera) << f;
        EXPECT_EQ(exiftool(f, "ICC_Profile:ProfileDescription"), "sRGB built-in") << f;
        EXPECT_TRUE(decode::load(f)) << f;
    }
    ASSERT_EQ(posed.shot.width, 1400u) << "the picture of the tab after the export";
}

// The rows of the panel holding pixels of the warning colour near the
// presets' right end, merged into bands of rows at most 4 apart (one icon).
std::vector<std::pair<int, int>> warning_bands(const window::ColorImage& shot, int x0, int x1, int y0, int y1) {
    std::vector<std::pair<int, int>> bands;
    for (int y = y0; y < y1; ++y) {
        bool warm = false;
        for (int x = x0; x < x1 && !warm; ++x) {
            const std::uint8_t* p = shot.pixel(std::uint32_t(x), std::uint32_t(y));
            warm = p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60;
        }
        if (!warm) continue;
        if (!bands.empty() && bands.back().second >= y - 4) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    return bands;
}

TEST(ExportWindow, TwoTickedPresetsOnOneFileBothWarn) {
    const fs::path dir = testing_support::fresh_dir("export-clash");
    // With the Instagram layout the TIFF preset writes a JPEG of the same
    // name as the full-size one.
    const std::string clash = "export_tab=16-bit TIFF,export_instagram,export_tick=Full-size JPEG+16-bit TIFF";
    const Posed posed = pose(dir, "clash.png", clash, {SAMPLE.string()});
    ASSERT_EQ(posed.status, 0) << posed.err;
    ASSERT_EQ(posed.shot.width, 1400u);
    // The presets lie in the panel's top quarter; the warnings at the rows' right end.
    const auto bands = warning_bands(posed.shot, 1340, 1395, 60, 260);
    EXPECT_EQ(bands.size(), 2u) << "one warning on each of the two rows";

    const Posed apart = pose(dir, "apart.png", "export_tab=,export_tick=Full-size JPEG+16-bit TIFF", {SAMPLE.string()});
    ASSERT_EQ(apart.status, 0) << apart.err;
    EXPECT_TRUE(warning_bands(apart.shot, 1340, 1395, 60, 260).empty()) << "a TIFF beside a JPEG is no clash";
}

}  // namespace
