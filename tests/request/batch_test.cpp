/*
 * Follows a batch from the paths a user gives to the files written: inputs() turns files and
 * folders into a list of photos, output() settles format and folder, and run() develops the photos
 * one by one and reports each step. The first two refuse the whole call with a message, which is
 * compared word for word. run() instead keeps going past a photo it cannot read, so its report
 * holds both written and failed ones.
 */
#include "request/batch.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

// One byte is enough wherever inputs() is tested, since it goes by names and does not decode the
// photos.
void touch(const fs::path& path, const std::string& bytes = "x") { std::ofstream(path, std::ios::binary) << bytes; }

// A real photo, needed where run() has to decode it.
fs::path sample() { return fs::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg"; }

std::vector<std::string> texts(std::initializer_list<fs::path> paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.string());
    return out;
}

TEST(BatchInputs, FolderOneLevelDeepSortedByteOrder) {
    auto dir = testing_support::fresh_dir("batch-inputs");
    fs::create_directory(dir / "sub");
    touch(dir / "sub" / "inner.jpg");
    // Three of these are photos. raw.cr3 and notes.txt make up the 2 in the note, while
    // .hidden.jpg is neither taken nor counted.
    for (const char* name : {"b.jpg", "B.png", "a.TIF", "raw.cr3", "notes.txt", ".hidden.jpg"}) touch(dir / name);

    auto r = request::batch::inputs(texts({dir}));
    ASSERT_TRUE(r.ok()) << r.error();
    // Byte order puts capitals first, so B.png comes before a.TIF, and a.TIF before b.jpg.
    EXPECT_EQ(r->photos, (std::vector<fs::path>{dir / "B.png", dir / "a.TIF", dir / "b.jpg"}));
    ASSERT_EQ(r->notes.size(), 1u);
    EXPECT_EQ(r->notes[0], "input " + dir.string() +
                               ": left out subfolders: 1, files that are no JPEG, TIFF, PNG or HEIC: 2");
}

TEST(BatchInputs, EachPhotoOnceAtItsFirstPlace) {
    auto dir = testing_support::fresh_dir("batch-dedup");
    fs::create_directory(dir / "photos");
    touch(dir / "photos" / "a.jpg");
    touch(dir / "photos" / "b.jpg");
    fs::create_symlink(dir / "photos" / "b.jpg", dir / "link.jpg");

    // b.jpg is named first and keeps that place. The folder then adds only a.jpg, and the link,
    // the path with "." in it and the repeated b.jpg all lead to photos already listed.
    auto r = request::batch::inputs(texts({dir / "photos" / "b.jpg", dir / "photos", dir / "link.jpg",
                                           dir / "photos" / "." / "a.jpg", dir / "photos" / "b.jpg"}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->photos, (std::vector<fs::path>{dir / "photos" / "b.jpg", dir / "photos" / "a.jpg"}));
    EXPECT_TRUE(r->notes.empty());
}

TEST(BatchInputs, RefusalsFailTheWholeCall) {
    auto dir = testing_support::fresh_dir("batch-refused");
    fs::create_directory(dir / "raws");
    touch(dir / "raws" / "a.nef");
    touch(dir / "good.jpg");
    touch(dir / "shot.dng");
    struct Case {
        std::vector<std::string> paths;
        std::string expected;
    } cases[] = {
        {texts({dir / "good.jpg", dir / "raws"}),
         "input " + (dir / "raws").string() + ": no photos right inside this folder (subfolders are not opened)"},
        {texts({dir / "good.jpg", dir / "missing.jpg"}), "input " + (dir / "missing.jpg").string() + ": no such file"},
        {texts({dir / "shot.dng"}),
         "input " + (dir / "shot.dng").string() +
             ": this is a RAW. Kavrik works on developed photos: export it as a 16-bit TIFF or a JPEG from your "
             "developer and use that"},
        {{}, "no photos given"},
    };
    for (const auto& c : cases) {
        auto r = request::batch::inputs(c.paths);
        ASSERT_FALSE(r.ok()) << c.expected;
        EXPECT_EQ(r.error(), c.expected);
    }
}

TEST(BatchOutput, FormatWordAndFolder) {
    auto dir = testing_support::fresh_dir("batch-output");
    // No format word means JPEG.
    auto jpeg = request::batch::output("output", dir.string(), false, std::nullopt);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error();
    EXPECT_EQ(jpeg->format, export_::ExportFormat::Jpeg);
    EXPECT_EQ(jpeg->folder, dir.string());
    EXPECT_EQ(jpeg->template_, "{name}_{film}_{iso}");
    EXPECT_EQ(jpeg->quality, 95);
    // Left empty, so no size limit is set unless the caller adds one.
    EXPECT_FALSE(jpeg->long_side);
    auto tiff = request::batch::output("save_to_folder", dir.string(), true, std::string("tif"));
    ASSERT_TRUE(tiff.ok()) << tiff.error();
    EXPECT_EQ(tiff->format, export_::ExportFormat::Tiff16);

    // The format word is matched by case: "tif" passed above, but "JPG" is refused. The folder
    // exists in the first two cases, so only the word can be at fault there.
    struct Case {
        std::string folder;
        bool absolute;
        std::optional<std::string> word;
        std::string expected;
    } cases[] = {
        {dir.string(), false, "JPG", "file format \"JPG\": use jpeg or tiff"},
        {dir.string(), false, "png", "file format \"png\": use jpeg or tiff"},
        // Relative is refused before the folder is looked for.
        {"nowhere", true, std::nullopt, "save_to_folder nowhere: must be an absolute path"},
        {(dir / "nowhere").string(), true, std::nullopt,
         "save_to_folder " + (dir / "nowhere").string() + ": not an existing folder"},
    };
    for (const auto& c : cases) {
        auto r = request::batch::output("save_to_folder", c.folder, c.absolute, c.word);
        ASSERT_FALSE(r.ok()) << c.expected;
        EXPECT_EQ(r.error(), c.expected);
    }
}

TEST(BatchRun, ABrokenPhotoFailsAloneAndNamesDoNotCollide) {
    auto dir = testing_support::fresh_dir("batch-run");
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    fs::create_directories(dir / "out");
    fs::copy_file(sample(), dir / "one" / "a.jpg");
    // Its extension looks right, so the failure comes only when run() tries to decode it.
    touch(dir / "one" / "b.jpg", "not a photo");
    fs::copy_file(sample(), dir / "two" / "a.jpg");
    // Both a.jpg files would get the same name in the output folder, and the broken photo stands
    // between them to show that the work goes on after it.
    std::vector<fs::path> photos = {dir / "one" / "a.jpg", dir / "one" / "b.jpg", dir / "two" / "a.jpg"};

    request::Built built = *request::build({});
    auto options = *request::batch::output("output", (dir / "out").string(), false, std::nullopt);
    // A small long side keeps the renders quick.
    options.long_side = 256;
    int makers = 0;
    std::vector<std::string> steps;
    // run() is given a way to make a renderer, not a renderer. The counter shows that it is called
    // once for three photos.
    auto report = request::batch::run(
        photos, built, options,
        [&] {
            ++makers;
            return export_::engine::Renderer::cpu();
        },
        [&](const request::batch::Step& step) {
            // A step without a written path must carry a message, which is read only in that case.
            steps.push_back(std::to_string(step.number) + "/" + std::to_string(step.total) + " " +
                            (step.written ? step.written->filename().string() : *step.message));
        });

    EXPECT_EQ(makers, 1);
    ASSERT_EQ(report.written.size(), 2u);
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_EQ(report.written[0].first, photos[0]);
    EXPECT_EQ(report.written[1].first, photos[2]);
    // The second photo of the same name gets the first free name.
    auto first = report.written[0].second.filename().string();
    auto second = report.written[1].second.filename().string();
    // The template {name}_{film}_{iso} filled in with a, portra400 and 400.
    EXPECT_EQ(first, "a_portra400_400.jpg");
    EXPECT_EQ(second, "a_portra400_400 1.jpg");
    EXPECT_EQ(report.failed[0].first, photos[1]);
    // rfind() from position 0 tests for a prefix, which leaves the decoder's own reason open.
    EXPECT_EQ(report.failed[0].second.rfind("input " + photos[1].string() + ": cannot read the image: ", 0), 0u)
        << report.failed[0].second;
    ASSERT_EQ(steps.size(), 3u);
    // Steps count from 1 and include the failed photo, so the total stays 3.
    EXPECT_EQ(steps[0], "1/3 " + first);
    EXPECT_EQ(steps[1], "2/3 " + report.failed[0].second);
    EXPECT_EQ(steps[2], "3/3 " + second);
}

}  // namespace
