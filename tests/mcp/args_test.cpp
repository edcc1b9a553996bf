/*
 * Tests the readers that turn a tool call's JSON arguments into typed values or an error text.
 * Most tests run a table through one reader and compare either the value, written out as text, or
 * the exact message, so the wording of the messages is pinned too. A reader's result has an outer
 * level for failure; readers of optional arguments add an inner level for "not given", which is
 * why some checks dereference twice. The style test also depends on the working folder, which it
 * changes and puts back.
 */
#include "mcp/args.hpp"

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

using mcp::Json;
namespace args = mcp::args;
namespace fs = std::filesystem;

// Malformed text throws here, so a typo in a table shows up as an exception and not as a refused
// argument.
Json parse(const std::string& text) { return Json::parse(text); }

// Success becomes the marker "<ok>", so one comparison can expect either a refusal or a success,
// and error() is not called on a result that holds a value.
template <class R>
std::string error_of(const R& result) {
    return result ? std::string("<ok>") : result.error();
}

// Arguments that are not an object count as an object without members: optional arguments fall
// back to their defaults, and the required input is reported as missing, with no complaint about
// the type.
TEST(Args, ArgumentsThatAreNoObjectHaveNoMembers) {
    for (const char* text : {"null", "[]", "[1]", "5", "\"quality\""}) {
        const Json arguments = parse(text);
        EXPECT_EQ(*args::flag(arguments, "clean_exif"), false) << text;
        EXPECT_EQ(*args::size(arguments, "preview_size", 1024), 1024u) << text;
        EXPECT_EQ(error_of(args::input_path(arguments)), "input is required") << text;
        EXPECT_TRUE(args::settings(arguments)->empty()) << text;
        // The arrow looks inside the successful result; has_value() then asks the inner optional,
        // which is empty because no post was requested.
        EXPECT_FALSE(args::instagram(arguments)->has_value()) << text;
    }
}

// The form of the number decides, not just its value: 90.0 and 1e2 are refused although both are
// whole.
TEST(Args, WholeNumbersAreSigned64BitIntegersOnly) {
    struct Case {
        std::string text;
        // Empty means refused. 9223372036854775808 is one above INT64_MAX and still fits an
        // unsigned 64-bit integer, so it must be refused and not wrapped to a negative number;
        // 18446744073709551616 is 2^64 and fits neither.
        std::optional<std::int64_t> value;
    } cases[] = {{"90", 90},  {"-5", -5}, {"0", 0}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
                 {"90.0", {}}, {"1e2", {}}, {"9223372036854775808", {}}, {"18446744073709551616", {}}, {"\"90\"", {}},
                 {"true", {}}};
    for (const Case& c : cases) EXPECT_EQ(args::whole(parse(c.text)), c.value) << c.text;
}

// A missing member and an explicit null both give the default. The limits belong to the range: 64
// and 2048 pass, 63 and 2049 do not. Messages repeat the value as JSON, so 512.0 keeps its point
// and a string its quotes.
TEST(Args, PlainReadersAndTheirTexts) {
    struct Case {
        std::string arguments;
        std::string expected;  // value text or error
    } sizes[] = {
        {"{}", "1024"},
        {"{\"preview_size\":null}", "1024"},
        {"{\"preview_size\":64}", "64"},
        {"{\"preview_size\":2048}", "2048"},
        {"{\"preview_size\":63}", "preview_size: 63 is out of range (64 to 2048)"},
        {"{\"preview_size\":2049}", "preview_size: 2049 is out of range (64 to 2048)"},
        {"{\"preview_size\":512.0}", "preview_size: expected a whole number, got 512.0"},
        {"{\"preview_size\":\"512\"}", "preview_size: expected a whole number, got \"512\""},
    };
    for (const Case& c : sizes) {
        auto r = args::size(parse(c.arguments), "preview_size", 1024);
        // Value and error share one text column, so a success where a refusal was expected shows
        // the value that came through.
        EXPECT_EQ(r ? std::to_string(*r) : r.error(), c.expected) << c.arguments;
    }
    EXPECT_EQ(error_of(args::flag(parse("{\"replace\":\"yes\"}"), "replace")), "replace: expected true or false, got \"yes\"");
    EXPECT_EQ(*args::flag(parse("{\"replace\":true}"), "replace"), true);
    EXPECT_EQ(error_of(args::string(parse("{\"file_format\":[1]}"), "file_format")),
              "file_format: expected a string, got [1]");
    // The first star opens the result, the second the optional string inside it.
    EXPECT_EQ(**args::string(parse("{\"file_format\":\"tiff\"}"), "file_format"), "tiff");
}

// Both options stay unset when they are not given, with no default filled in. Quality is checked
// before long_side: with quality 101 and long_side 1, both out of range, only quality is reported.
TEST(Args, FileOptions) {
    struct Case {
        std::string arguments;
        std::string expected;
    } cases[] = {
        {"{}", "-/-"},
        {"{\"quality\":60,\"long_side\":8192}", "60/8192"},
        {"{\"quality\":100,\"long_side\":256}", "100/256"},
        {"{\"quality\":90.0}", "quality: expected a whole number, got 90.0"},
        {"{\"quality\":-5}", "quality: -5 is out of range (60 to 100)"},
        {"{\"quality\":101}", "quality: 101 is out of range (60 to 100)"},
        {"{\"long_side\":255}", "long_side: 255 is out of range (256 to 8192)"},
        {"{\"long_side\":8193}", "long_side: 8193 is out of range (256 to 8192)"},
        {"{\"quality\":101,\"long_side\":1}", "quality: 101 is out of range (60 to 100)"},
    };
    for (const Case& c : cases) {
        auto r = args::file_options(parse(c.arguments));
        // Writes the pair as "quality/long_side" with "-" for an unset one, so {} gives "-/-" and
        // 60 with 8192 gives "60/8192".
        std::string got = r ? (r->quality ? std::to_string(*r->quality) : "-") + "/" +
                                  (r->long_side ? std::to_string(*r->long_side) : "-")
                            : r.error();
        EXPECT_EQ(got, c.expected) << c.arguments;
    }
}

TEST(Args, InputPath) {
    auto dir = testing_support::fresh_dir("args-input");
    // The content is no image on purpose: the reader accepts this path, so it checks that the file
    // exists and leaves decoding to later steps.
    testing_support::write_file(dir / "photo.jpg", "not really a photo");
    // The arguments are built as Json values because they hold paths known only at run time. In
    // the NUL case the part before the NUL names an existing photo; a C file call would stop there
    // and open it, so the reader has to refuse the string as a whole.
    struct Case {
        Json arguments;
        std::string expected;
    } cases[] = {
        {Json{{"input", nullptr}}, "input is required"},
        {Json{{"input", 5}}, "input: expected a string, got 5"},
        {Json{{"input", (dir / "missing.jpg").string()}}, "input " + (dir / "missing.jpg").string() + ": no such file"},
        {Json{{"input", (dir / "photo.jpg").string() + std::string(1, '\0') + ".png"}},
         "input: a path cannot hold a NUL character"},
        {Json{{"input", (dir / "photo.jpg").string()}}, "<ok>"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(args::input_path(c.arguments)), c.expected) << c.arguments.dump();
}

// A style is either an absolute path or a plain name. Relative paths are refused, and so is a bare
// name that matches a file in the working folder, as it could mean either.
TEST(Args, StyleIsAnAbsolutePathOrANameThatIsNoFileHere) {
    auto dir = testing_support::fresh_dir("args-style");
    testing_support::write_file(dir / "Warm", "name = \"Warm\"\n");
    // A folder of the same name does not make a name ambiguous: "Folder" is accepted below while
    // the file "Warm" is not.
    fs::create_directory(dir / "Folder");
    // The working folder belongs to the whole process, so it is remembered here and restored after
    // the loop; otherwise later tests would run inside this test's folder.
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const std::string refusal =
        ": a style file must be given as an absolute path (a name that is also a file in the working folder counts as a "
        "path)";
    struct Case {
        std::string style;
        std::string expected;
    } cases[] = {
        {"/looks/warm.kvstyle", "/looks/warm.kvstyle"},
        {"Cool", "Cool"},
        {"Folder", "Folder"},
        {"looks/warm.kvstyle", "looks/warm.kvstyle" + refusal},
        {"Warm", "Warm" + refusal},
    };
    // The checks in this loop are EXPECT and not ASSERT, because an early return would skip
    // restoring the working folder.
    for (const Case& c : cases) {
        auto r = args::style(Json{{"style", c.style}});
        EXPECT_EQ(r ? **r : r.error(), c.expected) << c.style;
    }
    fs::current_path(before);
    EXPECT_FALSE(args::style(Json{{"style", nullptr}})->has_value());
    EXPECT_EQ(error_of(args::style(Json{{"style", 3}})), "style: expected a string, got 3");
}

// Settings given as JSON numbers or strings all end up as text, paired with their key. Other types
// are refused under the setting's own key, as with amount set to true.
TEST(Args, SettingsBecomeSortedPairsOfText) {
    auto pairs = args::settings(parse("{\"settings\":{\"push\":1,\"amount\":70.5,\"grain_seed\":\"name\",\"curve\":70.0,"
                                      "\"iso\":-3,\"halation\":1e2}}"));
    ASSERT_TRUE(pairs);
    // The pairs come out in key order, not in the order written. Integers stay integers (-3),
    // floating-point numbers keep a decimal point (70.0, and 1e2 as 100.0), and strings lose their
    // quotes.
    const args::Pairs expected = {{"amount", "70.5"}, {"curve", "70.0"},   {"grain_seed", "name"},
                                  {"halation", "100.0"}, {"iso", "-3"}, {"push", "1"}};
    EXPECT_EQ(*pairs, expected);
    EXPECT_EQ(error_of(args::settings(parse("{\"settings\":{\"amount\":true}}"))),
              "amount: expected a number or a string, got true");
    EXPECT_EQ(error_of(args::settings(parse("{\"settings\":[]}"))), "settings must be an object");
    EXPECT_EQ(error_of(args::settings(parse("{\"settings\":\"amount=70\"}"))), "settings must be an object");
}

// `true` asks for a post with the defaults, 3:4 white 4, and an object changes single members of
// these. `false` and a missing member both mean no post, so other file options such as quality are
// then allowed beside it.
TEST(Args, Instagram) {
    using export_::instagram::Background;
    using export_::instagram::Canvas;
    // A border of 15.0000001 is accepted as 15, while 20 and -0.5 are out of range. File options
    // conflict with a post by being present, whatever their value: clean_exif set to false is
    // refused, but a null crop or quality counts as not given. Member names are case-sensitive, so
    // "Canvas" is unknown.
    struct Case {
        std::string arguments;
        std::string expected;  // "canvas background border" or the error
    } cases[] = {
        {"{}", "none"},
        {"{\"instagram\":false,\"quality\":90}", "none"},
        {"{\"instagram\":true}", "3:4 white 4"},
        {"{\"instagram\":{\"canvas\":\"4:5\",\"border\":6}}", "4:5 white 6"},
        {"{\"instagram\":{\"background\":\"black\",\"border\":15}}", "3:4 black 15"},
        {"{\"instagram\":{\"border\":15.0000001}}", "3:4 white 15"},
        {"{\"instagram\":1}", "instagram: expected true or an object, got 1"},
        {"{\"instagram\":{\"border\":20}}", "instagram.border: 20 is out of range (0 to 15)"},
        {"{\"instagram\":{\"border\":-0.5}}", "instagram.border: -0.5 is out of range (0 to 15)"},
        {"{\"instagram\":{\"Canvas\":\"4:5\"}}", "instagram.Canvas: unknown (canvas, background or border)"},
        {"{\"instagram\":{\"canvas\":34}}", "instagram.canvas: unexpected value 34"},
        {"{\"instagram\":{\"canvas\":\"1:1\"}}", "instagram.canvas \"1:1\": use 3:4 or 4:5"},
        {"{\"instagram\":{\"background\":\"grey\"}}", "instagram.background \"grey\": use white or black"},
        {"{\"instagram\":{\"border\":\"4\"}}", "instagram.border: unexpected value \"4\""},
        // members are read in key order: background comes before canvas
        {"{\"instagram\":{\"canvas\":\"1:1\",\"background\":\"grey\"}}", "instagram.background \"grey\": use white or black"},
        {"{\"instagram\":true,\"quality\":90}", "instagram decides the file: quality does not go with it"},
        {"{\"instagram\":true,\"long_side\":1000}", "instagram decides the file: long_side does not go with it"},
        {"{\"instagram\":true,\"clean_exif\":false}", "instagram decides the file: clean_exif does not go with it"},
        {"{\"instagram\":true,\"crop\":[0,0,1,1]}", "instagram decides the file: crop does not go with it"},
        {"{\"instagram\":true,\"crop\":null,\"quality\":null}", "3:4 white 4"},
        {"{\"instagram\":true,\"file_format\":\"tiff\"}", "instagram writes a JPEG: file_format tiff does not go with it"},
        {"{\"instagram\":true,\"file_format\":\"tif\"}", "instagram writes a JPEG: file_format tiff does not go with it"},
        {"{\"instagram\":true,\"file_format\":\"TIFF\"}", "3:4 white 4"},
    };
    for (const Case& c : cases) {
        auto r = args::instagram(parse(c.arguments));
        std::string got;
        // The order matters: the result must be known to hold a value before the inner optional
        // can be asked.
        if (!r) got = r.error();
        else if (!*r) got = "none";
        else {
            // Both levels hold a value here. The instagram flag and the JPEG format are checked
            // for every accepted case, as they do not appear in the compared text.
            const auto& o = **r;
            EXPECT_TRUE(o.instagram);
            EXPECT_EQ(o.format, export_::ExportFormat::Jpeg);
            got = fmt::format("{} {} {}", o.canvas == Canvas::Portrait3x4 ? "3:4" : "4:5",
                              o.background == Background::White ? "white" : "black", o.border);
        }
        EXPECT_EQ(got, c.expected) << c.arguments;
    }
}

// Each case drops the argument that failed in the one before, so the next wrong argument becomes
// the first to be reported.
TEST(Args, BuildParamsChecksStockStyleSettingsInThatOrder) {
    struct Case {
        std::string arguments;
        std::string expected;
    } cases[] = {
        {"{\"stock\":7,\"style\":3,\"settings\":[]}", "stock: expected a string, got 7"},
        {"{\"style\":3,\"settings\":[]}", "style: expected a string, got 3"},
        {"{\"settings\":[]}", "settings must be an object"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(args::build_params(parse(c.arguments))), c.expected) << c.arguments;

    auto built = args::build_params(parse("{\"stock\":\"trix400\",\"settings\":{\"amount\":70}}"));
    // The message is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->params.stock, film::stock::Stock::TriX400);
    EXPECT_FLOAT_EQ(built->params.amount, 70.0f);
    // A string that names no known stock is refused as well, not replaced by a default.
    EXPECT_FALSE(args::build_params(parse("{\"stock\":\"portra\"}")));
}

TEST(Args, Schemas) {
    const Json settings = args::settings_schema();
    EXPECT_EQ(settings["type"], "object");
    EXPECT_EQ(settings["additionalProperties"], parse("{\"type\":[\"number\",\"string\"]}"));
    EXPECT_EQ(settings["description"],
              "Controls to change, by key (see list_controls), e.g. {\"amount\": 70, \"format\": \"medium\", \"push\": 1}. "
              "Unset ones keep the stock's defaults.");
    // The caller's words for what is written are put into the description, here "each photo" after
    // "Write".
    const Json instagram = args::instagram_schema("each photo");
    EXPECT_TRUE(instagram["description"].get<std::string>().starts_with("Write each photo as an Instagram post, as the "
                                                                        "app's \"Optimized for Instagram\" export does"));
    EXPECT_EQ(instagram["additionalProperties"], false);
    // Compared as text because 15 and 15.0 are equal as Json numbers; this pins the maximum as a
    // floating-point value.
    EXPECT_EQ(mcp::compact(instagram["properties"]["border"]["maximum"]), "15.0");
    EXPECT_EQ(instagram["properties"]["border"]["description"],
              "The border on every side, in % of the canvas's width (default 4).");
}

}  // namespace
