// kavrik --render: the written files, the report line and the refusals,
// each of which must come before the photo is read.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/image_probe.hpp"
#include "e2e/run_kavrik.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "util/png_encode.hpp"

namespace fs = std::filesystem;

namespace {

// Shared by the refusal in brackets and the plain usage line, so both must show the same text.
const std::string RENDER_USAGE =
    "--render <input> <output> [stock-slug] [--style <file.kvstyle>] [--quality <60-100>] [--long-side <px>] "
    "[--clean-exif] [--gpu] [key=value ...]";

// regex_match needs the whole line to fit. Width and height are groups 1 and 2 and must stay the
// first ones, as the tests read them by number. The units are alternatives and not a character
// class because µ takes two bytes in UTF-8.
const std::regex REPORT(R"(rendered (\d+)x(\d+) in \d+(\.\d+)?(s|ms|µs|ns) on the CPU, grain_seed=\d+)");

// The default run with no options: nothing on standard output, and the report as the single line
// on standard error, so any added warning fails the test.
TEST(RenderMode, WritesJpegWithTheSourceMetadata) {
    auto dir = testing_support::fresh_dir("render-jpeg");
    auto out = dir / "out.jpg";
    auto run = e2e::kavrik({"--render", e2e::sample_photo().string(), out.string(), "portra400"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    auto lines = e2e::lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, REPORT)) << lines[0];
    EXPECT_EQ(m[1], "1920");
    EXPECT_EQ(m[2], "1280");

    auto bytes = e2e::read_file(out);
    // The size is read from the file itself as well, so a right report over a wrong image is
    // caught.
    auto probe = e2e::probe_jpeg(bytes);
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->width, 1920u);
    EXPECT_EQ(probe->height, 1280u);
    // The camera's EXIF travels into the developed file.
    EXPECT_NE(bytes.find("Canon EOS 400D DIGITAL"), std::string::npos);
    // No temporary is left beside the output.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The quality is within its range but has no meaning for a TIFF, so it gives a warning and not a
// refusal.
TEST(RenderMode, TiffWithQualityWarnsAndWrites16Bits) {
    auto dir = testing_support::fresh_dir("render-tiff");
    auto out = dir / "out.tif";
    auto run = e2e::kavrik(
        {"--render", e2e::sample_photo().string(), out.string(), "trix400", "--quality", "80", "--long-side", "256"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = e2e::lines(run.err);
    // The warning comes first and the report last.
    ASSERT_EQ(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], "warning: quality has no effect on a TIFF");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, REPORT)) << lines[1];
    EXPECT_EQ(m[1], "256");
    // The long side goes from 1920 to 256, so the short one is 1280 * 256 / 1920 = 170.67, rounded
    // to 171.
    EXPECT_EQ(m[2], "171");

    auto probe = e2e::probe_tiff(e2e::read_file(out));
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(probe->width, 256u);
    EXPECT_EQ(probe->height, 171u);
    EXPECT_EQ(probe->bits, 16u);
}

// Passes where no GPU can be used: the run must still succeed, and REPORT accepts no line but one
// that says "on the CPU".
TEST(RenderMode, GpuWithoutADeviceRendersOnTheProcessor) {
    auto dir = testing_support::fresh_dir("render-gpu");
    auto out = dir / "out.jpg";
    auto run = e2e::kavrik({"--render", e2e::sample_photo().string(), out.string(), "--gpu", "--long-side", "512"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Just the last line is matched, so messages before the report are allowed.
    EXPECT_TRUE(std::regex_match(e2e::lines(run.err).back(), REPORT)) << run.err;
    EXPECT_TRUE(fs::exists(out));
}

// Root writes everywhere; without its capabilities it is held to the
// folder's modes like anyone.
TEST(RenderMode, AnOutputFolderThatTakesNoFileIsRefusedBeforeThePhotoIsRead) {
    auto dir = testing_support::fresh_dir("render-closed");
    auto in = dir / "broken.jpg";  // refused unread: reading it would fail otherwise
    e2e::write_file(in, "not a photo at all");
    auto closed = dir / "closed";
    fs::create_directory(closed);
    // Listing and entering the folder stay possible, but creating a file in it does not.
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "root writes everywhere";
        // Emptying the bounding and inheritable sets leaves the program started after `--` with no
        // capability to pass over the modes, although it still runs as root.
        prefix = {"/usr/bin/setpriv", "--bounding-set=-all", "--inh-caps=-all", "--"};
    }
    // A render refuses the file it was to write, a batch the folder it was given.
    struct Case {
        std::vector<std::string> args;
        fs::path named;  // the path the refusal names
    } cases[] = {
        {{"--render", in.string(), (closed / "out.jpg").string()}, closed / "out.jpg"},
        {{"--batch", in.string(), "--out", closed.string()}, closed},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = prefix;
        argv.push_back(KAVRIK_EXE);
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto run = testing_support::run_child(argv);
        EXPECT_EQ(run.status, 1) << c.args[0];
        // The input is no photo, so a message about the output shows that the output was tried
        // first. Were the input decoded earlier, the message would name it.
        EXPECT_EQ(run.err, "kavrik: output " + c.named.string() + ": cannot write: Permission denied\n") << c.args[0];
    }
    fs::permissions(closed, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(closed));
}

TEST(RenderMode, CleanExifLeavesTheCameraOut) {
    auto dir = testing_support::fresh_dir("render-clean");
    auto out = dir / "out.jpg";
    auto run = e2e::kavrik({"--render", e2e::sample_photo().string(), out.string(), "--clean-exif", "--long-side", "256"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto bytes = e2e::read_file(out);
    // The file must be a real JPEG first; the search below would also find no camera in an empty
    // or missing output.
    ASSERT_TRUE(e2e::probe_jpeg(bytes).has_value());
    // The same text that WritesJpegWithTheSourceMetadata expects to find, so the two tests show
    // that the option makes the difference.
    EXPECT_EQ(bytes.find("Canon EOS 400D DIGITAL"), std::string::npos);
}

TEST(RenderMode, NamesTheAppliedStyleAndItsGroups) {
    auto dir = testing_support::fresh_dir("render-style");
    // A library folder of its own, so no other test sees this style.
    auto library = testing_support::fresh_dir("render-style-library");
    e2e::RunOptions in_library{.cwd = {}, .env = {{"KAVRIK_STYLES_DIR", library.string()}}};
    // The style sets one value in each of two tables, which is why the report names the groups
    // film and grain.
    e2e::write_file(library / "Moody.kvstyle", "name = \"Moody\"\n\n[film]\nstock = \"trix400\"\n\n[grain]\namount = 70\n");

    // The lower case and the spaces round the name are on purpose: the style must still be found,
    // and be reported under its own spelling.
    auto by_name = e2e::kavrik({"--render", e2e::sample_photo().string(), (dir / "a.jpg").string(), "--style",
                                " moody ", "--long-side", "256"},
                               in_library);
    ASSERT_EQ(by_name.status, 0) << by_name.err;
    auto lines = e2e::lines(by_name.err);
    // The style line and then the report.
    ASSERT_EQ(lines.size(), 2u) << by_name.err;
    EXPECT_EQ(lines[0], "style: Moody (film, grain)");

    // A slug over the style's own stock is applied with a warning first.
    auto with_slug = e2e::kavrik({"--render", e2e::sample_photo().string(), (dir / "b.jpg").string(), "portra400",
                                  "--style", (library / "Moody.kvstyle").string(), "--long-side", "256"},
                                 in_library);
    ASSERT_EQ(with_slug.status, 0) << with_slug.err;
    lines = e2e::lines(with_slug.err);
    // The warning, the style line and then the report. This run gives the style by its path, where
    // the first gave its name.
    ASSERT_EQ(lines.size(), 3u) << with_slug.err;
    EXPECT_EQ(lines[0],
              "warning: stock portra400 replaces the one of style Moody (trix400); its settings are applied over "
              "portra400");
    EXPECT_EQ(lines[1], "style: Moody (film, grain)");
}

// Each refusal of one command line: the exact message and status, and that
// nothing new appears in the folder.
struct Refusal {
    // Also part of the scratch folder's name and of the test's name, so it must be unique and hold
    // just letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;  // {in} and {out} stand for the input and output paths
    // The garbage bytes make a decode fail, so a case passes only if its refusal comes before the
    // photo is decoded.
    std::string input_name;         // created in the folder with garbage bytes, except missing.jpg
    std::string output_name;        // a name starting with "taken" is created beforehand
    std::string expected;           // the whole standard error; {in} and {out} as above
    int status;
};

// Test names show the case, not its bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }


// Puts the real paths in place of the markers, in the arguments and in the expected message alike.
// Each search starts again from the front, so neither path may contain a marker of its own.
std::string fill(std::string text, const fs::path& in, const fs::path& out) {
    // The first pair spells out its type because the type of the list is deduced from it; the
    // second is then converted to the same type.
    for (auto [key, value] : {std::pair{std::string("{in}"), in.string()}, {std::string("{out}"), out.string()}}) {
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
}

class RenderRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RenderRefusal, StopsBeforeReadingThePhoto) {
    const Refusal& c = GetParam();
    auto dir = testing_support::fresh_dir(std::string("refusal-") + c.name);
    auto in = dir / c.input_name;
    auto out = dir / c.output_name;
    // missing.jpg is the one name that is not created, which gives the "no such file" cases their
    // input.
    if (!c.input_name.empty() && c.input_name != "missing.jpg") e2e::write_file(in, "not a photo at all");
    // The prefix alone decides: taken.jpg exists before the run, out.jpg and nowhere/out.jpg do
    // not.
    if (c.output_name.rfind("taken", 0) == 0) e2e::write_file(out, "keep me");
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(fill(a, in, out));
    // Counted after the input and any taken output are in place, so the run alone can change the
    // number.
    auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());

    auto run = e2e::kavrik(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, fill(c.expected, in, out));
    EXPECT_TRUE(run.out.empty());
    // An equal count rules out temporaries as well as an output file, which a check of the output
    // name alone would not.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
}

// Several rows hold two faults at once, and the expected message tells which check comes first. In
// output_before_quality the output exists and 59 is below 60: the output must be named. A single
// path is a wrong use and gives 2; the other rows give 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefusal,
    testing::Values(
        // The existing output is found before the (broken) photo is decoded.
        Refusal{"existing_output",
                {"--render", "{in}", "{out}"},
                "broken.jpg",
                "taken.jpg",
                "kavrik: output {out}: the file already exists, choose another name\n",
                1},
        Refusal{"unexpected_argument",
                {"--render", "{in}", "{out}", "portra400", "velvia50"},
                "broken.jpg",
                "out.jpg",
                "kavrik: unexpected argument \u201cvelvia50\u201d (usage: kavrik " + RENDER_USAGE + ")\n",
                1},
        Refusal{"raw_input",
                {"--render", "{in}", "{out}"},
                "photo.dng",
                "out.jpg",
                "kavrik: input {in}: this is a RAW. Kavrik works on developed photos: export it as a 16-bit TIFF or "
                "a JPEG from your developer and use that\n",
                1},
        Refusal{"input_extension",
                {"--render", "{in}", "{out}"},
                "photo.webp",
                "out.jpg",
                "kavrik: input {in}: Kavrik opens JPEG, TIFF, PNG or HEIC (.jpg, .jpeg, .tif, .tiff, .png, .heic, "
                ".heif, .hif), not .webp\n",
                1},
        Refusal{"missing_input",
                {"--render", "{in}", "{out}"},
                "missing.jpg",
                "out.jpg",
                "kavrik: input {in}: no such file\n",
                1},
        Refusal{"output_extension",
                {"--render", "{in}", "{out}"},
                "broken.jpg",
                "out.png",
                "kavrik: output {out}: use a JPEG or TIFF extension (.jpg, .jpeg, .tif, .tiff)\n",
                1},
        Refusal{"output_is_input",
                {"--render", "{in}", "{in}"},
                "broken.jpg",
                "",
                "kavrik: output must not be the input\n",
                1},
        Refusal{"output_folder_missing",
                {"--render", "{in}", "{out}"},
                "broken.jpg",
                "nowhere/out.jpg",
                "kavrik: output {out}: the folder does not exist\n",
                1},
        Refusal{"quality_out_of_range",
                {"--render", "{in}", "{out}", "--quality", "59"},
                "broken.jpg",
                "out.jpg",
                "kavrik: quality: 59 is out of range (60 to 100)\n",
                1},
        // The order of the checks: input, extra arguments, output, file options.
        Refusal{"input_before_extra_argument",
                {"--render", "{in}", "{out}", "portra400", "velvia50"},
                "missing.jpg",
                "out.jpg",
                "kavrik: input {in}: no such file\n",
                1},
        Refusal{"output_before_quality",
                {"--render", "{in}", "{out}", "--quality", "59"},
                "broken.jpg",
                "taken.jpg",
                "kavrik: output {out}: the file already exists, choose another name\n",
                1},
        Refusal{"one_path",
                {"--render", "{in}"},
                "broken.jpg",
                "out.jpg",
                "usage: kavrik " + RENDER_USAGE + "\n",
                2}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Uses a real photo, so the input gives no other cause to fail, and reads the old file back to
// show that its bytes are untouched.
TEST(RenderMode, ExistingOutputIsLeftAlone) {
    auto dir = testing_support::fresh_dir("render-keep");
    auto out = dir / "taken.jpg";
    e2e::write_file(out, "keep me");
    auto run = e2e::kavrik({"--render", e2e::sample_photo().string(), out.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(e2e::read_file(out), "keep me");
}

// Not a photo at all, and a real photo cut half-way (its fault is found
// while the rows above it are already being rendered): the same failure,
// and no file.
TEST(RenderMode, UnreadablePhotoFailsAndLeavesNoFile) {
    auto dir = testing_support::fresh_dir("render-broken");
    const std::string photo = e2e::read_file(e2e::sample_photo());
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Half of the real file still begins with a valid header, so the program accepts it as a JPEG
    // and meets the fault later than with the garbage bytes.
    const Case cases[] = {{"broken.jpg", "not a photo at all"}, {"cut.jpg", photo.substr(0, photo.size() / 2)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = dir / c.name;
        e2e::write_file(in, c.bytes);
        // Both output formats, as a failure in the middle of the work must leave no file whichever
        // one is being written.
        for (const char* out : {"out.jpg", "out.tif"}) {
            auto run = e2e::kavrik({"--render", in.string(), (dir / out).string()});
            EXPECT_EQ(run.status, 1);
            // Just the start is compared, because the reason after it depends on how the bytes are
            // broken.
            EXPECT_EQ(run.err.rfind("kavrik: input " + in.string() + ": cannot read the image: ", 0), 0u) << run.err;
            EXPECT_FALSE(fs::exists(dir / out));
        }
    }
}

TEST(RenderMode, ControlCharactersInPathsAreEscaped) {
    auto dir = testing_support::fresh_dir("render-escape");
    // \x1b[2J is the terminal sequence that clears the screen. The file is never created, so the
    // refusal has to print this path.
    auto in = dir / "bad\x1b[2Jname.jpg";
    auto run = e2e::kavrik({"--render", in.string(), (dir / "out.jpg").string()});
    EXPECT_EQ(run.status, 1);
    // No raw escape byte may reach standard error, or the path could act on the terminal that
    // shows the message.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no such file"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// A photo 65,000 pixels wide and 800 tall, rows of a gradient, as a PNG of
// a few hundred kilobytes.
void write_wide_png(const fs::path& path) {
    // The width stays under 65535, the most that the 16-bit field of a JPEG frame header can hold,
    // so the render can be written as a JPEG at full size. The raw pixels take 65000 * 800 * 3 =
    // 156,000,000 bytes.
    constexpr std::uint32_t W = 65000, H = 800;
    std::vector<std::uint8_t> rgb(std::size_t(W) * H * 3);
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            std::uint8_t* p = rgb.data() + (std::size_t(y) * W + x) * 3;
            // The divisors keep the values inside a byte: red runs from 40 to 40 + 799 / 5 = 199,
            // green from 60 to 60 + 64999 / 400 = 222. A wrap would put hard edges into the
            // gradient.
            p[0] = std::uint8_t(40 + y / 5);
            p[1] = std::uint8_t(60 + x / 400);
            p[2] = 120;
        }
    auto png = util::encode_png(W, H, util::PngPixels::Rgb, rgb);
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper, not
    // the test that called it.
    ASSERT_TRUE(png) << png.error();
    e2e::write_file(path, std::string(png->begin(), png->end()));
}

// kavrik --render under an address-space limit of `mib` MiB.
e2e::Run render_within(int mib, const fs::path& in, const fs::path& out) {
    // ulimit -v counts in KiB, hence the factor: 1024 MiB becomes 1048576. The limit set in the
    // shell stays in force over exec. KAVRIK_EXE arrives as $0 and the rest as "$@", so paths with
    // spaces need no quoting.
    std::vector<std::string> argv = {"/bin/bash", "-c", "ulimit -v " + std::to_string(mib * 1024) + " && exec \"$0\" \"$@\"",
                                     KAVRIK_EXE, "--render", in.string(), out.string(), "portra400"};
    testing_support::ChildOptions options;
    // Bounds a run that slows down or hangs for lack of memory, so that it cannot hold up the
    // suite.
    options.timeout = std::chrono::seconds(120);
    return testing_support::run_child(argv, options);
}

}  // namespace

// A photo far wider than tall, whose margins follow its width: under a cap
// of 1 GiB (its eight-margin band alone took 4 GB, and its band's rows across
// the whole width a gigabyte more) it renders; under tighter ones it renders
// or is refused with the text, and is never killed or left half-written.
TEST(RenderMode, AWidePhotoRendersWithinAnAddressSpaceCapOrIsRefused) {
    auto dir = testing_support::fresh_dir("render-wide");
    write_wide_png(dir / "wide.png");
    // 16 << 20 is 16 MiB. The file itself must be small against the caps, so that the memory
    // needed comes from the pixels and not from loading the file.
    ASSERT_LT(fs::file_size(dir / "wide.png"), std::uintmax_t(16) << 20);
    const std::string refused = "kavrik: not enough memory to render a 65000 × 800 photo";
    // 1024 has to succeed; at 384 a full render and a clean refusal are both accepted, as the
    // outcome there may depend on the machine.
    for (int mib : {1024, 384}) {
        SCOPED_TRACE(mib);
        const fs::path out = dir / ("wide-" + std::to_string(mib) + ".jpg");
        auto run = render_within(mib, dir / "wide.png", out);
        if (mib == 1024) {
            ASSERT_EQ(run.status, 0) << run.err;
        }
        // A success under either cap must give the photo at its full size, not a reduced one.
        if (run.status == 0) {
            auto probe = e2e::probe_jpeg(e2e::read_file(out));
            ASSERT_TRUE(probe.has_value());
            EXPECT_EQ(probe->width, 65000u);
            EXPECT_EQ(probe->height, 800u);
            continue;
        }
        // Status 1 is the program's own refusal; a death by signal or a crash would not give it.
        EXPECT_EQ(run.status, 1) << run.err;
        const auto lines = e2e::lines(run.err);
        ASSERT_FALSE(lines.empty());
        // Memory can run out at different steps, so either of two texts may end the output: the
        // refusal above, compared whole, or a message that contains this sentence. The apostrophe
        // is the typographic one and has to match byte for byte.
        const bool too_large = lines.back().find("It’s too large.") != std::string::npos;
        EXPECT_TRUE(lines.back() == refused || too_large) << run.err;
        // A refused run leaves nothing under the output name, not even the first part of a JPEG.
        EXPECT_FALSE(fs::exists(out));
    }
}
