// The render tool on real files: its answer, its preview, the file it writes
// and the order of its refusals.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <png.h>

#include "decode/decode.hpp"
#include "decode/profile.hpp"
#include "file/file.hpp"
#include "fixtures.hpp"
#include "mcp/args.hpp"
#include "mcp/content.hpp"
#include "mcp/develop.hpp"
#include "mcp/photo_cache.hpp"
#include "mcp/save_to.hpp"
#include "metadata/metadata.hpp"
#include "support/sandbox.hpp"

namespace {

using mcp::Json;
namespace fs = std::filesystem;

// A successful reply taken apart. The raw text is kept beside the parsed answer because the order
// in which the keys were written can be checked only on the text.
struct Rendered {
    Json answer;                // the pretty text parsed back
    std::string text;           // as written
    image_buf::RgbImage image;  // the preview, decoded
};

// Runs a render that must succeed. The reply holds two items, first the text and then the preview
// image. On failure the error is recorded and an empty Rendered comes back, since a function that
// returns a value cannot use ASSERT.
Rendered render_ok(const Json& arguments) {
    auto outcome = mcp::develop::render(arguments);
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
    if (!outcome) return {};
    EXPECT_EQ(outcome->size(), 2u);
    Rendered out;
    out.text = (*outcome)[0]["text"].get<std::string>();
    out.answer = Json::parse(out.text);
    out.image = mcp_fixtures::decode_item((*outcome)[1]);
    return out;
}

// Gives the error text, or the marker "<ok>" for a call that succeeded. A call accepted by mistake
// then shows up as an ordinary mismatch, and error() is not asked of a successful outcome.
std::string render_error(const Json& arguments) {
    auto outcome = mcp::develop::render(arguments);
    return outcome ? std::string("<ok>") : outcome.error();
}

TEST(RenderTool, APreviewOfARealPhoto) {
    const std::string input = mcp_fixtures::sample_photo().string();
    Rendered r = render_ok(Json{{"input", input}, {"settings", {{"amount", 70}}}});
    EXPECT_EQ(r.answer["rendered"]["width"], 1024);
    // The sample photo is 1920x1280, and the preview's long side is 1024 when no preview_size is
    // given: 1024 * 1280 / 1920 = 682.7, rounded to 683.
    EXPECT_EQ(r.answer["rendered"]["height"], 683);
    EXPECT_TRUE(r.answer["rendered"]["ms"].is_number_float());
    EXPECT_EQ(r.answer["preview"], Json::parse("{\"height\":683,\"width\":1024}"));
    EXPECT_EQ(r.image.width, 1024u);
    EXPECT_EQ(r.image.height, 683u);
    // No stock was given, so this is the default one, filled into the settings of the reply.
    EXPECT_EQ(r.answer["settings"]["stock"], "portra400");
    EXPECT_EQ(r.answer["settings"]["amount"], 70.0);
    EXPECT_TRUE(r.answer["settings"]["grain_seed"].is_number_unsigned()) << "the seed drawn, as a number";
    EXPECT_EQ(r.answer["effective"]["grain_iso"], 400.0);
    // Keys that have nothing to say are left out of the reply; they are not written as null or as
    // an empty list.
    for (const char* absent : {"saved", "style", "warnings"}) EXPECT_FALSE(r.answer.contains(absent)) << absent;

    // A smaller preview, and one larger than the photo (its own size).
    Rendered small = render_ok(Json{{"input", input}, {"preview_size", 64}});
    // 64 * 1280 / 1920 = 42.7, rounded to 43.
    EXPECT_EQ(small.answer["preview"], Json::parse("{\"height\":43,\"width\":64}"));
    // Without a file to write, the render itself is done at the preview's size.
    EXPECT_EQ(small.answer["rendered"]["width"], 64);
    Rendered whole = render_ok(Json{{"input", input}, {"preview_size", 2048}});
    // 2048 is within the accepted range but larger than the photo, so the photo's own 1920 is
    // used.
    EXPECT_EQ(whole.answer["rendered"]["width"], 1920);
    EXPECT_EQ(whole.answer["preview"], Json::parse("{\"height\":1280,\"width\":1920}"));
}

TEST(RenderTool, SaveToWritesTheFileWithMetadata) {
    const fs::path dir = testing_support::fresh_dir("render-save");
    const fs::path out = dir / "out.jpg";
    const fs::path input = mcp_fixtures::sample_photo();
    Rendered r = render_ok(Json{{"input", input.string()}, {"save_to", out.string()}, {"long_side", 256}, {"quality", 80}});
    EXPECT_EQ(r.answer["saved"], out.string());
    // The time differs from run to run, so it is copied from the answer itself. Comparing the
    // whole object also shows that it has no further keys. The height is 256 * 1280 / 1920 =
    // 170.7, rounded to 171.
    EXPECT_EQ(r.answer["rendered"], Json({{"width", 256}, {"height", 171}, {"ms", r.answer["rendered"]["ms"]}}));
    auto written = decode::load(out);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->width, 256u);
    EXPECT_EQ(written->height, 171u);
    auto shot = metadata::shot_info(out);
    // The camera must be present before it is compared; two missing values would compare equal and
    // prove nothing.
    ASSERT_TRUE(shot && shot->camera);
    EXPECT_EQ(shot->camera, metadata::shot_info(input)->camera) << "EXIF carried over";
    EXPECT_TRUE(decode::icc_profile(out).has_value()) << "an ICC profile in the file";

    // A TIFF, with the quality note; the reply's keys in order.
    const fs::path tiff = dir / "out.tif";
    const fs::path style = dir / "look.kvstyle";
    testing_support::write_file(style, "name = \"Look\"\n[film]\nstock = \"trix400\"\n");
    // A stock beside a style and a quality for a TIFF are both accepted, and each adds a warning,
    // in this order.
    Rendered t = render_ok(Json{{"input", input.string()}, {"save_to", tiff.string()}, {"long_side", 256}, {"quality", 90},
                                {"style", style.string()}, {"stock", "portra400"}});
    // The length 4 keeps the zero byte of the TIFF signature in the compared string.
    EXPECT_EQ(testing_support::read_file(tiff).substr(0, 4), std::string("II*\0", 4));
    EXPECT_EQ(t.answer["style"], "Look");
    ASSERT_EQ(t.answer["warnings"].size(), 2u);
    EXPECT_TRUE(t.answer["warnings"][0].get<std::string>().starts_with("stock "));
    EXPECT_EQ(t.answer["warnings"][1], "quality has no effect on a TIFF");
    // Starting at 0 works for the first key too: the text opens with a brace, so the first newline
    // is at position 1 or later.
    std::size_t last = 0;
    for (const char* key : {"effective", "preview", "rendered", "saved", "settings", "style", "warnings"}) {
        // The newline with exactly two spaces matches top-level keys only, so a key of the same
        // name nested deeper is not taken for one of them.
        const std::size_t at = t.text.find("\n  \"" + std::string(key) + "\": ");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

// Renders the same photo whole and as a crop with the same seed, 1234, and compares the
// overlapping pixels. The grain must depend on the position in the photo, not on the position in
// the rendered piece.
TEST(RenderTool, ACropHasTheGrainItHasInTheWholePhoto) {
    const fs::path dir = testing_support::fresh_dir("render-crop");
    mcp_fixtures::write_jpeg(dir / "small.jpg", 160, 120);
    auto photo = mcp::photo_cache::load(dir / "small.jpg");
    ASSERT_TRUE(photo);
    film::params::FilmParams params;
    params.amount = 100;
    auto whole = mcp::develop::plain_render(Json::object(), *photo, params, 1234, true, std::nullopt, 1024);
    // The crop is x 40, y 30, width 50 and height 40. It comes out at that size, in the photo's
    // own pixels.
    auto crop = mcp::develop::plain_render(Json{{"crop", {40, 30, 50, 40}}}, *photo, params, 1234, false, std::nullopt, 64);
    ASSERT_TRUE(whole && crop);
    // The loops below rely on these sizes, so a wrong one has to end the test here.
    ASSERT_EQ(crop->width, 50u);
    ASSERT_EQ(crop->height, 40u);
    double worst = 0;
    // Rows hold three floats for each pixel, so a crop row has 50 * 3 = 150 of them. The crop's
    // row 0, float 0 lies at row 30, float 40 * 3 = 120 of the whole render.
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 150; ++x)
            worst = std::max(worst, double(std::abs(crop->row(y)[x] - whole->row(30 + y)[40 * 3 + x])));
    // A small tolerance and not equality: the two renders are floating-point results worked out
    // over different areas.
    EXPECT_LT(worst, 2e-3) << "the crop's pixels are those of the whole render";

    // Through the tool: the crop's size is rendered, the preview reduces it.
    Rendered r = render_ok(Json{{"input", (dir / "small.jpg").string()}, {"crop", {0, 0, 160, 120}}, {"preview_size", 64}});
    // With a crop the render keeps the crop's 160 pixels although the preview is only 64 wide; the
    // preview's height is 64 * 120 / 160 = 48.
    EXPECT_EQ(r.answer["rendered"]["width"], 160);
    EXPECT_EQ(r.answer["preview"], Json::parse("{\"height\":48,\"width\":64}"));
    // A null crop counts as no crop.
    EXPECT_EQ(render_ok(Json{{"input", (dir / "small.jpg").string()}, {"crop", nullptr}})
                  .answer["rendered"]["width"],
              160);
}

TEST(RenderTool, InstagramAndLongSideDecideTheWrittenSize) {
    const fs::path dir = testing_support::fresh_dir("render-sizes");
    const fs::path input = mcp_fixtures::sample_photo();
    Rendered post = render_ok(Json{{"input", input.string()}, {"save_to", (dir / "post.jpg").string()},
                                   {"instagram", {{"canvas", "4:5"}}}, {"preview_size", 64}});
    // With a file to write, rendered describes the file's size and not that of the 64-pixel
    // preview.
    EXPECT_EQ(post.answer["rendered"]["width"], 1080);
    EXPECT_EQ(post.answer["rendered"]["height"], 1350);
    auto written = decode::load(dir / "post.jpg");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->width, 1080u);
    EXPECT_EQ(written->height, 1350u);

    mcp_fixtures::write_jpeg(dir / "small.jpg", 300, 200);
    Rendered own = render_ok(Json{{"input", (dir / "small.jpg").string()}, {"save_to", (dir / "own.jpg").string()},
                                  {"long_side", 4000}});
    EXPECT_EQ(own.answer["rendered"]["width"], 300) << "never enlarged";
}

TEST(RenderTool, RefusalsComeInCheckOrderAndLeaveNoFile) {
    const fs::path dir = testing_support::fresh_dir("render-refused");
    mcp_fixtures::write_jpeg(dir / "in.jpg", 96, 64);
    testing_support::write_file(dir / "taken.jpg", "someone's file");
    // The link points to a file that does not exist. A check that follows links would call the
    // name free, so the link itself has to count as a taken name.
    ASSERT_EQ(::symlink((dir / "nowhere.jpg").c_str(), (dir / "dangling.jpg").c_str()), 0);
    const std::string in = (dir / "in.jpg").string();
    const std::string out = (dir / "out.jpg").string();
    // Many entries break more than one rule, and the text expected is that of the rule checked
    // first. A stock of 7 is reported before a save_to of 5, and a preview_size of 2049 before a
    // quality of 1.
    struct Case {
        Json arguments;
        std::string expected;
    } cases[] = {
        {Json::object(), "input is required"},
        {Json{{"input", in}, {"stock", 7}, {"save_to", 5}}, "stock: expected a string, got 7"},
        {Json{{"input", in}, {"save_to", 5}, {"preview_size", 1}}, "save_to: expected a string, got 5"},
        {Json{{"input", in}, {"save_to", in}}, "save_to must not be the input"},
        {Json{{"input", in}, {"save_to", (dir / "out.png").string()}},
         "save_to " + (dir / "out.png").string() + ": use a JPEG or TIFF extension (.jpg, .jpeg, .tif, .tiff)"},
        {Json{{"input", in}, {"save_to", "out.jpg"}}, "save_to out.jpg: must be an absolute path"},
        {Json{{"input", in}, {"save_to", (dir / "no/out.jpg").string()}},
         "save_to " + (dir / "no/out.jpg").string() + ": the folder does not exist"},
        {Json{{"input", in}, {"save_to", (dir / "taken.jpg").string()}},
         "save_to " + (dir / "taken.jpg").string() + ": the file already exists, choose another name"},
        {Json{{"input", in}, {"save_to", (dir / "dangling.jpg").string()}},
         "save_to " + (dir / "dangling.jpg").string() + ": the file already exists, choose another name"},
        {Json{{"input", in}, {"save_to", out}, {"preview_size", 2049}, {"quality", 1}},
         "preview_size: 2049 is out of range (64 to 2048)"},
        {Json{{"input", in}, {"save_to", out}, {"quality", 1}}, "quality: 1 is out of range (60 to 100)"},
        {Json{{"input", in}, {"quality", 95}}, "quality, long_side and clean_exif are about the written file: give save_to"},
        {Json{{"input", in}, {"long_side", 300}}, "quality, long_side and clean_exif are about the written file: give save_to"},
        {Json{{"input", in}, {"clean_exif", true}}, "quality, long_side and clean_exif are about the written file: give save_to"},
        {Json{{"input", in}, {"save_to", out}, {"long_side", 300}, {"crop", {0, 0, 1, 1}}},
         "long_side and crop do not go together: a crop is at full resolution"},
        {Json{{"input", in}, {"instagram", true}}, "instagram is about the written file: give save_to"},
        {Json{{"input", in}, {"instagram", true}, {"save_to", (dir / "out.tif").string()}},
         "instagram writes a JPEG: give save_to a .jpg name"},
        {Json{{"input", in}, {"instagram", true}, {"save_to", out}, {"clean_exif", false}},
         "instagram decides the file: clean_exif does not go with it"},
        {Json{{"input", in}, {"save_to", out}, {"crop", {10, 20, 30.0, 40}}},
         "crop must be [x, y, width, height], four whole numbers"},
        {Json{{"input", in}, {"crop", {10, 20, 30}}}, "crop must be [x, y, width, height], four whole numbers"},
        {Json{{"input", in}, {"crop", {10, 20, -30, 40}}}, "crop must be [x, y, width, height], four whole numbers"},
        {Json{{"input", in}, {"crop", "0,0,1,1"}}, "crop must be [x, y, width, height], four whole numbers"},
        {Json{{"input", in}, {"save_to", out}, {"crop", {0, 0, 0, 10}}}, "crop [0, 0, 0, 10] is outside the 96x64 image"},
        {Json{{"input", in}, {"crop", {87, 0, 10, 10}}}, "crop [87, 0, 10, 10] is outside the 96x64 image"},
        {Json{{"input", in}, {"crop", {INT64_MAX, 0, INT64_MAX, 1}}},
         "crop [9223372036854775807, 0, 9223372036854775807, 1] is outside the 96x64 image"},
    };
    // The crop entries probe the limits of the 96x64 photo: 87 + 10 = 97 is one pixel too wide, a
    // width of 0 is outside, and 30.0 is refused because it is written as a fraction. With x and
    // width both at INT64_MAX their sum does not fit in 64 bits, so the bounds check must not rely
    // on adding them.
    for (const Case& c : cases) {
        // The whole text is compared, so a change of wording in the tool has to be made here as
        // well.
        EXPECT_EQ(render_error(c.arguments), c.expected) << c.arguments.dump();
        // Looked at after each case, so that a failure names the arguments that left the file
        // behind.
        EXPECT_FALSE(fs::exists(dir / "out.jpg")) << c.arguments.dump();
        EXPECT_FALSE(fs::exists(dir / "out.tif")) << c.arguments.dump();
    }
    EXPECT_EQ(testing_support::read_file(dir / "taken.jpg"), "someone's file");
    // The link must still be a link, and its target must not have come into being: creating a file
    // through a dangling link would make nowhere.jpg.
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.jpg"));
    EXPECT_FALSE(fs::exists(dir / "nowhere.jpg"));
    // Accepted: clean_exif false without save_to, a null save_to.
    EXPECT_EQ(render_error(Json{{"input", in}, {"clean_exif", false}, {"save_to", nullptr}, {"preview_size", 64}}), "<ok>");
}

TEST(SaveTo, TheNameIsTakenOnlyAfterTheRenderAndNeverOverAFile) {
    const fs::path dir = testing_support::fresh_dir("save-to-write");
    const fs::path input = mcp_fixtures::sample_photo();
    // An 8x4 image with three floats for each pixel, 96 values in all. The calls below reuse it,
    // one of them with a size that does not match.
    const std::vector<float> pixels(8 * 4 * 3, 0.5f);
    const auto settings = mcp::save_to::plain_settings(export_::ExportFormat::Jpeg, false, std::nullopt);
    film::params::FilmParams params;
    // What a killed writer (of no process that still runs) left long ago.
    const fs::path debris = dir / ".kavrik-2147483647-0.tmp";
    testing_support::write_file(debris, "half a photo");
    // The file was written just now, so its time is moved one minute past the limit at which
    // leftovers count as stale.
    fs::last_write_time(debris, fs::last_write_time(debris) - file::STALE_AFTER - std::chrono::minutes(1));

    // Someone took the name since the check: their file stays as it is.
    testing_support::write_file(dir / "late.jpg", "theirs");
    // This calls the writer directly, without the check that render makes beforehand, so the
    // refusal has to come from the write itself. It uses the same words as the early check.
    auto late = mcp::save_to::write({dir / "late.jpg", export_::ExportFormat::Jpeg}, 8, 4, pixels, settings, input, params);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "save_to " + (dir / "late.jpg").string() + ": the file already exists, choose another name");
    EXPECT_EQ(testing_support::read_file(dir / "late.jpg"), "theirs");

    // The writer fails: nothing is left under the name.
    auto failed = mcp::save_to::write({dir / "failed.jpg", export_::ExportFormat::Jpeg}, 8, 5, pixels, settings, input, params);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("save_to " + (dir / "failed.jpg").string() + ": cannot write: ")) << failed.error();
    EXPECT_FALSE(fs::exists(dir / "failed.jpg"));

    auto written = mcp::save_to::write({dir / "ok.jpg", export_::ExportFormat::Jpeg}, 8, 4, pixels, settings, input, params);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir / "ok.jpg");
    EXPECT_GT(fs::file_size(dir / "ok.jpg"), 100u);
    EXPECT_FALSE(fs::exists(debris)) << "the first write into the folder clears it";
}

// A file of the whole photo is streamed band by band (the sample photo makes
// more than one band) from the photo as decoded, or from the cached photo; the
// file and the preview must be those of the whole-photo render it replaced.
TEST(RenderTool, AFullSizeSaveIsTheWholePhotoRenderStreamed) {
    const fs::path dir = testing_support::fresh_dir("render-streamed");
    const fs::path input = mcp_fixtures::sample_photo();
    // The fixed grain seed makes the two renders comparable; a seed drawn anew would give each its
    // own grain.
    const Json look = {{"grain_seed", 7}, {"amount", 70}, {"halation", 40}};
    struct Case {
        const char* name;
        export_::ExportFormat format;
        bool cached;  // the full photo already in the cache
    };
    const Case cases[] = {
        {"decoded.jpg", export_::ExportFormat::Jpeg, false},
        {"cached.jpg", export_::ExportFormat::Jpeg, true},
        {"decoded.tif", export_::ExportFormat::Tiff16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json arguments = {{"input", input.string()}, {"settings", look}, {"preview_size", 256}};
        auto built = mcp::args::build_params(arguments);
        ASSERT_TRUE(built);
        film::params::FilmParams params = built->params;
        // The seed is resolved to a number once and put back into the parameters, so that the
        // render and the writer of the expected file are given the same one.
        const std::uint32_t seed = params.grain_seed.resolve(input.native());
        params.grain_seed = film::params::GrainSeed::of_number(seed);

        // The whole-photo render and its writer, as the tool used to save.
        mcp::photo_cache::clear();
        auto photo = mcp::photo_cache::load(input);
        ASSERT_TRUE(photo) << photo.error();
        // An empty object means no crop, so this is the whole photo, rendered in one piece as the
        // reference.
        auto whole = mcp::develop::plain_render(Json::object(), *photo, params, seed, true, std::nullopt, 256);
        ASSERT_TRUE(whole) << whole.error();
        auto preview = mcp::content::preview(*whole, 256);
        ASSERT_TRUE(preview);
        const fs::path expected = dir / (std::string("expected-") + c.name);
        ASSERT_TRUE(mcp::save_to::write({expected, c.format}, whole->width, whole->height, whole->data,
                                        mcp::save_to::plain_settings(c.format, false, std::nullopt), input, params));
        // Making the reference has just put the full photo into the cache. Unless it is dropped
        // here, the tool would find it there and the path that reads the photo from its file would
        // go untested.
        if (!c.cached) mcp::photo_cache::clear();

        // save_to is added to a copy, so the arguments the reference was built from stay as they
        // were.
        Json call = arguments;
        call["save_to"] = (dir / c.name).string();
        auto outcome = mcp::develop::render(call);
        ASSERT_TRUE(outcome) << outcome.error();
        const Json answer = Json::parse((*outcome)[0]["text"].get<std::string>());
        EXPECT_EQ(answer["saved"], (dir / c.name).string());
        // The file has the photo's full width although the preview asked for is 256; the preview's
        // height is 256 * 1280 / 1920 = 170.7, rounded to 171.
        EXPECT_EQ(answer["rendered"]["width"], 1920);
        EXPECT_EQ(answer["preview"], Json::parse("{\"height\":171,\"width\":256}"));
        EXPECT_EQ((*outcome)[1], preview->item) << "the preview, byte for byte";
        auto written = decode::load(dir / c.name);
        auto wanted = decode::load(expected);
        ASSERT_TRUE(written && wanted);
        // Both files are decoded and compared as images, so the bytes outside the pixels may
        // differ.
        EXPECT_TRUE(*written == *wanted) << "the file's pixels";
        EXPECT_EQ(metadata::shot_info(dir / c.name)->camera, metadata::shot_info(input)->camera);
        // Only whether a profile is present is compared here, not its content.
        EXPECT_EQ(decode::icc_profile(dir / c.name).has_value(), decode::icc_profile(expected).has_value());
    }

    // A photo that breaks off half-way fails as its reading, and leaves no file.
    const std::string bytes = testing_support::read_file(input);
    // Half of the file keeps the beginning intact, so the photo can be recognised before its data
    // runs out.
    testing_support::write_file(dir / "cut.jpg", bytes.substr(0, bytes.size() / 2));
    mcp::photo_cache::clear();
    const std::string error = render_error(Json{{"input", (dir / "cut.jpg").string()}, {"save_to", (dir / "cut-out.jpg").string()}});
    // The error has to name the input and not save_to, even though the fault may show only while
    // the output is being written.
    EXPECT_TRUE(error.starts_with("input " + (dir / "cut.jpg").string() + ": cannot read the image: ")) << error;
    EXPECT_FALSE(fs::exists(dir / "cut-out.jpg"));
}

// A PNG of flat rows, written a row at a time: a photo of width × height
// pixels in a few hundred kilobytes.
void write_flat_png(const fs::path& path, std::uint32_t width, std::uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // No row filter and the lowest compression level keep the writing quick; rows of one repeated
    // colour still shrink to very little.
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // One row is reused for the whole image, so 20000 pixels of width need only 60,000 bytes of
    // memory.
    std::vector<png_byte> row(std::size_t(width) * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The shade climbs from 40 to 199 down the image. At a height of 20000 the last row gives
        // 19999 * 160 / 20000 = 159, plus 40. The product stays far within 32 bits, and the blue
        // value below, 200 - v / 2, runs from 180 down to 101, so both fit in a byte.
        const png_byte v = png_byte(40 + y * 160 / height);
        for (std::uint32_t x = 0; x < width; ++x) {
            row[3 * x] = v;
            row[3 * x + 1] = 120;
            row[3 * x + 2] = png_byte(200 - v / 2);
        }
        png_write_row(png, row.data());
    }
    // The end of the PNG is still written through the open file, so the file is closed last.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A preview of a 400-megapixel PNG (a few megabytes on disk) decodes it a
// band of rows at a time into the preview's size: the photo the cache then
// holds is that copy, not 4.8 GB of floats. A file of it at full size still
// renders the whole photo.
TEST(RenderTool, APreviewOfAPngBombDecodesItReduced) {
    const fs::path dir = testing_support::fresh_dir("render-png-bomb");
    write_flat_png(dir / "bomb.png", 20000, 20000);
    // The raw pixels would take 20000 * 20000 * 3 = 1.2 GB; staying under 8 MiB confirms that the
    // file is small on disk and large only when decoded.
    ASSERT_LT(fs::file_size(dir / "bomb.png"), std::uintmax_t(8) << 20);
    mcp::photo_cache::clear();
    Rendered r = render_ok(Json{{"input", (dir / "bomb.png").string()}});
    EXPECT_EQ(r.answer["rendered"]["width"], 1024);
    EXPECT_EQ(r.answer["preview"], Json::parse("{\"height\":1024,\"width\":1024}"));
    // The preview left an entry 1024 wide, which is enough for this request, so the entry can be
    // served as it is.
    auto held = mcp::photo_cache::load_at_least(dir / "bomb.png", 1024);
    ASSERT_TRUE(held) << held.error();
    // width and height keep telling the size of the original photo, while image has the size of
    // the reduced copy.
    EXPECT_EQ(held->width, 20000u);
    EXPECT_EQ(held->height, 20000u);
    EXPECT_EQ(held->image->width, 1024u) << "the cache holds the preview's copy";
    EXPECT_EQ(held->image->height, 1024u);
    mcp::photo_cache::clear();

    write_flat_png(dir / "wide.png", 3000, 1000);
    // This leaves a reduced copy of wide.png in the cache, and the cache is deliberately not
    // cleared before the save below.
    Rendered preview = render_ok(Json{{"input", (dir / "wide.png").string()}, {"preview_size", 256}});
    EXPECT_EQ(preview.answer["rendered"]["width"], 256);
    // The save must not settle for the reduced copy left by the preview: the file needs all 3000
    // pixels of width.
    Rendered saved = render_ok(Json{{"input", (dir / "wide.png").string()}, {"save_to", (dir / "wide.jpg").string()}});
    EXPECT_EQ(saved.answer["rendered"]["width"], 3000) << "a file at full size renders the whole photo";
    auto written = decode::load(dir / "wide.jpg");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->width, 3000u);
    EXPECT_EQ(written->height, 1000u);
}

}  // namespace
