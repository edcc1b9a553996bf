// render_batch over real folders: what it writes and names, what it lists as
// failed, and the refusals that end the call before any photo is read.
#include <chrono>

#include <gtest/gtest.h>

#include "decode/decode.hpp"
#include "fixtures.hpp"
#include "mcp/develop.hpp"
#include "support/sandbox.hpp"
#include "support/stuck_pipe.hpp"

namespace {

namespace fs = std::filesystem;
using mcp::Json;

// Runs a batch that must succeed and parses its single text item. A function that returns a value
// cannot use ASSERT, so a failure is recorded with EXPECT and a null Json comes back.
Json batch_ok(const Json& arguments) {
    auto outcome = mcp::develop::render_batch(arguments);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    if (!outcome) return {};
    EXPECT_EQ(outcome->size(), 1u);
    return Json::parse((*outcome)[0]["text"].get<std::string>());
}

TEST(RenderBatch, AFolderWithABrokenPhotoSavesTheRestAndNeverReplacesAFile) {
    const fs::path dir = testing_support::fresh_dir("batch");
    const fs::path in = dir / "in", out = dir / "out";
    fs::create_directories(in / "sub");
    fs::create_directories(out);
    mcp_fixtures::write_jpeg(in / "a.jpg", 160, 120);
    mcp_fixtures::write_jpeg(in / "c.jpg", 120, 160);
    mcp_fixtures::write_jpeg(in / "sub" / "deep.jpg", 64, 64);
    // The first 600 bytes of a real JPEG give a file that has the right name and beginning but
    // cannot be decoded, so it has to fail as a photo and not be left out as some other file type.
    testing_support::write_file(in / "b.jpg", testing_support::read_file(in / "a.jpg").substr(0, 600));
    testing_support::write_file(in / "notes.txt", "not a photo");

    // The inner braces around the folder make an array of one path; a bare string would be
    // refused.
    const Json arguments = {{"inputs", {in.string()}}, {"save_to_folder", out.string()}, {"stock", "trix400"}};
    const Json first = batch_ok(arguments);
    ASSERT_EQ(first["saved"].size(), 2u);
    // The output name is the input's stem followed by the stock part, and the photos are listed by
    // name, a before c, with the broken b missing between them.
    EXPECT_EQ(first["saved"][0], (Json{{"input", (in / "a.jpg").string()}, {"saved", (out / "a_trix400_400.jpg").string()}}));
    EXPECT_EQ(first["saved"][1]["saved"], (out / "c_trix400_400.jpg").string());
    ASSERT_EQ(first["failed"].size(), 1u);
    EXPECT_EQ(first["failed"][0]["input"], (in / "b.jpg").string());
    EXPECT_TRUE(first["failed"][0]["error"].get<std::string>().starts_with("input " + (in / "b.jpg").string() +
                                                                           ": cannot read the image: "));
    // The one subfolder is sub and the one other file is notes.txt. The broken b.jpg is not
    // counted here, because it is already listed under failed.
    EXPECT_EQ(first["warnings"][0],
              "input " + in.string() + ": left out subfolders: 1, files that are no JPEG, TIFF, PNG or HEIC: 1");
    EXPECT_EQ(first["settings"]["stock"], "trix400");
    EXPECT_TRUE(first.contains("effective"));
    // Photos in a subfolder are not rendered: a folder given as input is read one level deep.
    EXPECT_FALSE(fs::exists(out / "deep_trix400_400.jpg"));
    auto written = decode::load(out / "c_trix400_400.jpg");
    ASSERT_TRUE(written);
    // c.jpg is 120 wide and 160 high, so without long_side the written file keeps the photo's own
    // size.
    EXPECT_EQ(written->width, 120u);

    // The same batch again: new names beside the old files, which stay as they were.
    const std::string before = testing_support::read_file(out / "a_trix400_400.jpg");
    const Json second = batch_ok(arguments);
    // A taken name gets a space and a number before the extension, here " 1".
    EXPECT_EQ(second["saved"][0]["saved"], (out / "a_trix400_400 1.jpg").string());
    EXPECT_EQ(testing_support::read_file(out / "a_trix400_400.jpg"), before);
}

// A pipe named like a photo beside a good one: the call answers (the server
// is not stuck on it), with the good photo saved and the pipe left out.
TEST(RenderBatch, APipeInTheFolderIsLeftOutAndTheCallAnswers) {
    const fs::path dir = testing_support::fresh_dir("batch-pipe");
    const fs::path in = dir / "in", out = dir / "out";
    fs::create_directories(in);
    fs::create_directories(out);
    // Opening a pipe for reading normally waits until some writer opens it, so the tool has to
    // look at the kind of file and not just at the .jpg in its name.
    ASSERT_TRUE(testing_support::make_stuck_pipe(in / "a.jpg"));
    mcp_fixtures::write_jpeg(in / "b.jpg", 160, 120);
    Json answer;
    // The time limit turns a call that hangs into a failed expectation. The answer is filled in
    // through the reference capture and checked after the call has returned.
    EXPECT_TRUE(testing_support::returns_within(in / "a.jpg", std::chrono::seconds(30), [&] {
        answer = batch_ok({{"inputs", {in.string()}}, {"save_to_folder", out.string()}, {"stock", "trix400"}});
    }));
    ASSERT_EQ(answer["saved"].size(), 1u);
    EXPECT_EQ(answer["saved"][0]["input"], (in / "b.jpg").string());
    EXPECT_TRUE(answer["failed"].empty()) << answer["failed"];
    // The pipe is the one file counted, although its name ends in .jpg, and it does not appear
    // under failed.
    EXPECT_EQ(answer["warnings"],
              Json::array({"input " + in.string() + ": left out subfolders: 0, files that are no JPEG, TIFF, PNG or HEIC: 1"}));
}

TEST(RenderBatch, FileFormatQualityAndTheLook) {
    const fs::path dir = testing_support::fresh_dir("batch-tiff");
    mcp_fixtures::write_jpeg(dir / "p.jpg", 160, 120);
    const fs::path style = dir / "look.kvstyle";
    // The stock comes only from this style file; no stock argument is given, yet the written name
    // below carries velvia50.
    testing_support::write_file(style, "name = \"Look\"\n[film]\nstock = \"velvia50\"\n");
    const Json tiff = batch_ok(Json{{"inputs", {(dir / "p.jpg").string()}},
                                    {"save_to_folder", dir.string()},
                                    {"file_format", "tiff"},
                                    {"quality", 90},
                                    {"style", style.string()},
                                    {"settings", {{"grain_seed", "name"}}}});
    EXPECT_EQ(tiff["saved"][0]["saved"], (dir / "p_velvia50_50.tif").string());
    // A quality within its range is accepted for a TIFF and only noted in a warning; the call
    // still succeeds.
    EXPECT_EQ(tiff["warnings"], Json::array({"quality has no effect on a TIFF"}));
    EXPECT_EQ(tiff["style"], "Look");
    // The batch reports the seed setting as the word it was given, not as a number.
    EXPECT_EQ(tiff["settings"]["grain_seed"], "name");
    // A little-endian TIFF starts with the bytes I, I, 42 (the character *) and 0. The explicit
    // length 4 keeps the final zero byte, at which the literal would otherwise end.
    EXPECT_EQ(testing_support::read_file(dir / "p_velvia50_50.tif").substr(0, 4), std::string("II*\0", 4));

    const Json post = batch_ok(Json{{"inputs", {(dir / "p.jpg").string()}},
                                    {"save_to_folder", dir.string()},
                                    {"instagram", {{"canvas", "4:5"}}}});
    // The written path is taken from the reply, because the tool chooses the name itself.
    auto written = decode::load(post["saved"][0]["saved"].get<std::string>());
    ASSERT_TRUE(written);
    // The 4:5 canvas is 1080 wide and 1080 * 5 / 4 = 1350 high, even for a source of only 160x120.
    EXPECT_EQ(written->width, 1080u);
    EXPECT_EQ(written->height, 1350u);

    const Json small = batch_ok(Json{{"inputs", {(dir / "p.jpg").string()}},
                                     {"save_to_folder", dir.string()},
                                     {"long_side", 256},
                                     {"stock", "gold200"}});
    auto reduced = decode::load(small["saved"][0]["saved"].get<std::string>());
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width, 160u) << "a smaller photo is not enlarged";
}

TEST(RenderBatch, WhenEveryPhotoFailsTheCallFailsWithEachText) {
    const fs::path dir = testing_support::fresh_dir("batch-all-fail");
    testing_support::write_file(dir / "x.jpg", "no jpeg");
    testing_support::write_file(dir / "y.png", "no png");
    // y.png is given before x.jpg, so the order of the error lines below shows that the inputs are
    // reported as given and not sorted by name.
    auto outcome = mcp::develop::render_batch(
        Json{{"inputs", {(dir / "y.png").string(), (dir / "x.jpg").string()}}, {"save_to_folder", dir.string()}});
    ASSERT_FALSE(outcome);
    const std::string& text = outcome.error();
    // The error text holds one line for each photo. The first newline splits it, and the last
    // check finds no second one, so there are exactly two lines and no newline at the end.
    const auto line = text.find('\n');
    ASSERT_NE(line, std::string::npos);
    EXPECT_TRUE(text.starts_with("input " + (dir / "y.png").string() + ": cannot read the image: ")) << text;
    EXPECT_TRUE(text.substr(line + 1).starts_with("input " + (dir / "x.jpg").string() + ": cannot read the image: "));
    EXPECT_EQ(text.find('\n', line + 1), std::string::npos);
}

TEST(RenderBatch, RefusalsInCheckOrder) {
    const fs::path dir = testing_support::fresh_dir("batch-refusals");
    mcp_fixtures::write_jpeg(dir / "p.jpg", 64, 64);
    const std::string photo = (dir / "p.jpg").string(), folder = dir.string();
    // Entries with more than one mistake fix the order of the checks. The first has a bad
    // save_to_folder and no inputs, and the inputs are reported; the unknown stock is reported
    // although save_to_folder is missing too. Arguments that are no object, such as the number 5,
    // count as lacking inputs.
    const struct {
        Json arguments;
        std::string text;
    } cases[] = {
        {Json{{"save_to_folder", 3}}, "inputs is required"},
        {Json(5), "inputs is required"},
        {Json{{"inputs", nullptr}}, "inputs: expected an array of paths"},
        {Json{{"inputs", photo}}, "inputs: expected an array of paths"},
        {Json{{"inputs", {"a", 3}}}, "inputs[1]: expected a path (a string), got 3"},
        {Json{{"inputs", Json::array()}, {"save_to_folder", folder}}, "no photos given"},
        {Json{{"inputs", {(dir / "missing.jpg").string()}}}, "input " + (dir / "missing.jpg").string() + ": no such file"},
        {Json{{"inputs", {photo}}, {"stock", "nope"}}, "unknown stock"},
        {Json{{"inputs", {photo}}}, "save_to_folder is required"},
        {Json{{"inputs", {photo}}, {"save_to_folder", 5}}, "save_to_folder: expected a string, got 5"},
        {Json{{"inputs", {photo}}, {"save_to_folder", "out"}}, "save_to_folder out: must be an absolute path"},
        {Json{{"inputs", {photo}}, {"save_to_folder", folder + "/none"}},
         "save_to_folder " + folder + "/none: not an existing folder"},
        {Json{{"inputs", {photo}}, {"save_to_folder", folder}, {"file_format", "png"}}, "file format \"png\": use jpeg or tiff"},
        {Json{{"inputs", {photo}}, {"save_to_folder", folder}, {"quality", 50}}, "quality: 50 is out of range (60 to 100)"},
        {Json{{"inputs", {photo}}, {"save_to_folder", folder}, {"clean_exif", "yes"}}, "clean_exif: expected true or false"},
        {Json{{"inputs", {photo}}, {"save_to_folder", folder}, {"instagram", true}, {"quality", 90}},
         "instagram decides the file: quality does not go with it"},
    };
    for (const auto& c : cases) {
        auto outcome = mcp::develop::render_batch(c.arguments);
        ASSERT_FALSE(outcome) << c.arguments.dump();
        // The expected text only has to be the beginning of the error, so an entry such as
        // "unknown stock" leaves the rest of the message open.
        EXPECT_TRUE(outcome.error().starts_with(c.text)) << c.arguments.dump() << " -> " << outcome.error();
    }
    // The folder held only p.jpg at the start. Several cases name this same folder as
    // save_to_folder, so any file written before a refusal would raise the count above 1.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "nothing written";
}

}  // namespace
