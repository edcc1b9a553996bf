// kavrik --gpu-check, --render --gpu and --batch --gpu on Mesa's software
// device: the report lines, the files the GPU writes against the ones the
// processor writes, and the runs that find no device.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color_math/color_math.hpp"
#include "e2e/run_kavrik.hpp"
#include "request/check.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

// The software device under the validation layer, which prints what it finds
// on standard output (where these modes print nothing).
const std::vector<std::pair<std::string, std::string>> SOFTWARE = {
    {"KAVRIK_GPU_SOFTWARE", "1"}, {"VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation"}};
// Mesa's processor device runs every shader on the cores the other tests
// share: on a busy machine a run takes minutes, which is not a hang.
const e2e::RunOptions ON_LAVAPIPE{{}, SOFTWARE, std::chrono::minutes(5)};
// No Vulkan driver at all, whatever the machine has.
const std::vector<std::pair<std::string, std::string>> NO_DEVICE = {{"KAVRIK_GPU_SOFTWARE", "0"},
                                                                     {"VK_ICD_FILENAMES", "/nonexistent/icd.json"},
                                                                     {"VK_DRIVER_FILES", "/nonexistent/icd.json"}};

// The number of entries matters as well as the names: the test of the default cases expects one
// report line for each of them.
const char* STOCKS[] = {"ravev",        "cinestill800t", "pro400h",    "ektar100",    "gold200",
                        "portra400",    "vision250d",    "velvia50",   "kodachrome64", "acros100",
                        "hp5plus400",   "orthoplus80",   "doublex5222", "tmax400",    "trix400"};

// KAVRIK_TEST_DATA is a macro, not an environment variable, so it has to be defined when this file
// is compiled.
fs::path clipped_lights() { return fs::path(KAVRIK_TEST_DATA) / "gpu" / "clipped-lights.png"; }

// The groups are the label, padded to at least 40 characters, the units of the two times, the
// largest difference, the mean, the share above one step and the count of values that are not
// finite. The tests read groups 1, 4 and 7, so a new group in the middle would shift them.
const std::regex CHECK_LINE(
    R"((.{40,}) GPU [ 0-9.]{4,}(s|ms|µs|ns) cold, [ 0-9.]{4,}(s|ms|µs|ns) warm  diff max ([ 0-9.]{6})/255 mean (\d+\.\d{4}) >1: (\d+\.\d{3})% not finite: (\d+))");

// The largest difference of two decoded photos, in 1/255 steps of sRGB.
double srgb_steps(const fs::path& a, const fs::path& b) {
    // The checks use EXPECT because gtest's ASSERT macros can't be used in a function that returns
    // a value. Photos that can't be read or differ in size give 1e9 instead, which fails any
    // caller's limit of 1.
    auto x = request::load_input(a);
    auto y = request::load_input(b);
    EXPECT_TRUE(x && y);
    if (!x || !y || x->data.size() != y->data.size()) return 1e9;
    double worst = 0;
    for (std::size_t i = 0; i < x->data.size(); ++i) {
        // The loaded values are linear light, so they are brought to sRGB before they are
        // compared, and clamped first so that differences outside 0 to 1 don't count. A gap of
        // 0.004 in sRGB comes out as 1.02 steps, just over the limit used below.
        const double d = std::fabs(double(color_math::linear_to_srgb_exact(std::clamp(x->data[i], 0.0f, 1.0f))) -
                                   double(color_math::linear_to_srgb_exact(std::clamp(y->data[i], 0.0f, 1.0f))));
        worst = std::max(worst, d * 255.0);
    }
    return worst;
}

TEST(GpuCheck, EveryStockWithHalationOnMatchesTheProcessor) {
    std::vector<std::string> args = {"--gpu-check", clipped_lights().string()};
    for (const char* s : STOCKS) args.push_back(std::string(s) + ":amount=0,halation=100");
    // The empty entry between the two commas passes without a message, while -x brings one
    // warning. The case still runs, and its whole text, 45 characters, stays as its label.
    args.push_back("portra400:amount=0,film_color=40,curve=70,,-x");
    const auto run = e2e::kavrik(args, ON_LAVAPIPE);
    ASSERT_EQ(run.status, 0) << run.err;
    // The validation layer prints on standard output, so a message from it fails the test here
    // even when the pictures agree.
    EXPECT_EQ(run.out, "");
    const auto lines = e2e::lines(run.err);
    // One warning, fifteen stocks and the extra case.
    ASSERT_EQ(lines.size(), 17u) << run.err;
    EXPECT_EQ(lines[0], "ignoring unknown option -x");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, CHECK_LINE)) << lines[i];
        EXPECT_EQ(m[1].str().substr(0, args[i + 1].size()), args[i + 1]);
        EXPECT_LE(std::stod(m[4].str()), 1.0) << lines[i];
        EXPECT_EQ(m[7], "0") << lines[i];
    }
    // A label longer than 40 characters pushes the rest of its line along.
    EXPECT_EQ(lines[16].rfind(args[17] + " GPU ", 0), 0u) << lines[16];
}

// With no cases on the command line the program picks its own, and the count shows that it runs
// one for each stock.
TEST(GpuCheck, TheDefaultCasesWithGrainMatchTheProcessor) {
    const auto run = e2e::kavrik({"--gpu-check", clipped_lights().string()}, ON_LAVAPIPE);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const auto lines = e2e::lines(run.err);
    ASSERT_EQ(lines.size(), std::size(STOCKS)) << run.err;
    for (const std::string& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, CHECK_LINE)) << line;
        EXPECT_LE(std::stod(m[4].str()), 1.0) << line;
        EXPECT_EQ(m[7], "0") << line;
    }
}

// Entries far beyond what the film holds made the two renderers overflow
// differently; such an override is refused and the stocks keep theirs.
TEST(GpuCheck, AnInterimageOverrideTheFilmCannotHoldIsRefusedOnce) {
    // A copy, because the shared options are const and the other tests must not run with the
    // override.
    e2e::RunOptions options = ON_LAVAPIPE;
    options.env.emplace_back("KAVRIK_INTERIMAGE", "100,100,100,100,100,100");
    const auto run = e2e::kavrik({"--gpu-check", clipped_lights().string(), "portra400:amount=0", "gold200:amount=0"},
                                 options);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = e2e::lines(run.err);
    // Two cases but a single warning: the refusal is reported once for the run and not per case,
    // and both cases are still measured.
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines[0], "warning: KAVRIK_INTERIMAGE: 100 is not a number from -2 to 2; the stocks keep their own "
                        "inter-image matrices");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, CHECK_LINE)) << lines[i];
        EXPECT_LE(std::stod(m[4].str()), 1.0) << lines[i];
    }
}

// The photo in the last two cases doesn't exist, yet the error names the stock or the setting.
// That is what shows the arguments are checked before the file is opened.
TEST(GpuCheck, RefusalsComeBeforeThePhotoIsRead) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string last_line;
    };
    const std::string missing = (testing_support::sandbox_root() / "no-such.jpg").string();
    const Case cases[] = {
        {{"--gpu-check"}, 2, "usage: kavrik --gpu-check <photo> [slug[:key=value,...] ...]"},
        {{"--gpu-check", missing, "portra401"}, 1, "kavrik: unknown stock \"portra401\""},
        {{"--gpu-check", missing, "portra400:amount=500"}, 1, "kavrik: amount: 500 is out of range"},
    };
    for (const Case& c : cases) {
        const auto run = e2e::kavrik(c.args, ON_LAVAPIPE);
        EXPECT_EQ(run.status, c.status) << run.err;
        // Stops the test when nothing was printed, since back() on an empty list of lines is
        // undefined.
        ASSERT_FALSE(run.err.empty());
        // Tests for a prefix: rfind with position 0 can only match at the start, so a message may
        // go on after "out of range".
        EXPECT_EQ(e2e::lines(run.err).back().rfind(c.last_line, 0), 0u) << run.err;
    }
}

// Unlike --render --gpu, which falls back to the processor, the check has nothing to compare
// without a device, so it fails. The whole of the error output is compared, so an extra line would
// fail too.
TEST(GpuCheck, WithoutADeviceItSaysSo) {
    const auto run = e2e::kavrik({"--gpu-check", clipped_lights().string(), "ravev"}, {{}, NO_DEVICE});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrik: no GPU adapter available\n");
}

TEST(RenderOnGpu, TheFileIsTheProcessorsWithinOneStep) {
    const auto dir = testing_support::fresh_dir("render-on-gpu");
    // TIFF rather than JPEG, so that lossy compression doesn't add differences of its own to those
    // between the renderers.
    const fs::path on_gpu = dir / "gpu.tif", on_cpu = dir / "cpu.tif";
    const std::string photo = e2e::sample_photo().string();
    const auto g = e2e::kavrik({"--render", photo, on_gpu.string(), "kodachrome64", "--gpu", "amount=0", "halation=60",
                                "--long-side", "800"},
                               ON_LAVAPIPE);
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, "");
    // Needed for the comparison to mean anything: --gpu falls back to the processor when no device
    // is found, and two processor files would agree trivially. No seed is given, so the number
    // after the equals sign is left out.
    EXPECT_NE(g.err.find(" on the GPU, grain_seed="), std::string::npos) << g.err;
    const auto c = e2e::kavrik(
        {"--render", photo, on_cpu.string(), "kodachrome64", "amount=0", "halation=60", "--long-side", "800"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.err.find(" on the CPU, grain_seed="), std::string::npos) << c.err;
    EXPECT_LE(srgb_steps(on_gpu, on_cpu), 1.0);
}

TEST(RenderOnGpu, WithGrainTheFileIsTheProcessorsWithinOneStep) {
    const auto dir = testing_support::fresh_dir("render-grain-on-gpu");
    const fs::path on_gpu = dir / "gpu.tif", on_cpu = dir / "cpu.tif";
    const std::string photo = e2e::sample_photo().string();
    // The seed is fixed so that both runs draw the same grain; with different seeds the files
    // would differ however well the renderers agree.
    const std::vector<std::string> settings = {"portra400", "amount=90", "grain_seed=11", "--long-side", "700"};
    // The two command lines differ in the output path and the final --gpu alone, so a difference
    // in the files comes from the renderer.
    auto args = [&](const fs::path& out, bool gpu) {
        std::vector<std::string> a = {"--render", photo, out.string()};
        a.insert(a.end(), settings.begin(), settings.end());
        if (gpu) a.push_back("--gpu");
        return a;
    };
    const auto g = e2e::kavrik(args(on_gpu, true), ON_LAVAPIPE);
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, "");
    EXPECT_NE(g.err.find(" on the GPU, grain_seed=11"), std::string::npos) << g.err;
    const auto c = e2e::kavrik(args(on_cpu, false));
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.err.find(" on the CPU, grain_seed=11"), std::string::npos) << c.err;
    EXPECT_LE(srgb_steps(on_gpu, on_cpu), 1.0);
}

// A missing device is no failure here: the exit status stays 0, one line announces the fallback,
// and the report line then names the CPU as what really rendered.
TEST(RenderOnGpu, WithoutADeviceTheProcessorRendersAndTheReportSaysSo) {
    const auto dir = testing_support::fresh_dir("render-no-device");
    const auto run = e2e::kavrik({"--render", clipped_lights().string(), (dir / "out.jpg").string(), "--gpu", "amount=0"},
                                 {{}, NO_DEVICE});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = e2e::lines(run.err);
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "export: no GPU adapter, rendering on the CPU");
    EXPECT_NE(lines[1].find(" on the CPU, grain_seed="), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir / "out.jpg"));
}

TEST(BatchOnGpu, EveryFileIsTheProcessorsWithinOneStep) {
    const auto dir = testing_support::fresh_dir("batch-on-gpu");
    // Each run gets its own directory because both write files of the same names, and the
    // comparison below pairs them by name.
    fs::create_directories(dir / "gpu");
    fs::create_directories(dir / "cpu");
    const std::vector<std::string> inputs = {e2e::sample_photo().string(), clipped_lights().string()};
    auto args_for = [&](const fs::path& out, bool gpu) {
        std::vector<std::string> a = {"--batch"};
        a.insert(a.end(), inputs.begin(), inputs.end());
        a.insert(a.end(), {"--out", out.string(), "trix400", "--file-format", "tiff", "--long-side", "600", "amount=0"});
        if (gpu) a.push_back("--gpu");
        return a;
    };
    const auto g = e2e::kavrik(args_for(dir / "gpu", true), ON_LAVAPIPE);
    ASSERT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, "");
    const auto c = e2e::kavrik(args_for(dir / "cpu", false));
    ASSERT_EQ(c.status, 0) << c.err;
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(dir / "gpu")) written.push_back(e.path());
    // Without this an empty directory would pass, as the loop below would compare nothing. A file
    // that has no partner in the other directory fails too, through the 1e9 of srgb_steps.
    ASSERT_EQ(written.size(), 2u);
    for (const fs::path& p : written) EXPECT_LE(srgb_steps(p, dir / "cpu" / p.filename()), 1.0) << p;
}

}  // namespace
