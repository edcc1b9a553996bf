/*
 * Follows a command line from raw argv to sorted arguments. Dashes that a text program turned into
 * typographic ones are repaired and the encoding is checked first; then the strings are split into
 * paths, other words, key=value pairs and options. What is ignored is reported on stderr, so those
 * tests capture stderr around the call and compare its exact text. The last test fixes the return
 * codes and wording of the reports.
 */
#include "args/args.hpp"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TEST(RestoreHyphens, OnlyKnownNamesAfterOneDash) {
    struct Case {
        std::string in, out;
    };
    // A leading en or em dash becomes the hyphens the known name takes: two for render, one for h,
    // whichever dash was typed. A name in other case, an unknown name, a second dash or text
    // before the dash leaves the string as it was.
    const Case cases[] = {
        {"\u2013render", "--render"}, {"\u2014gpu-check", "--gpu-check"}, {"\u2013h", "-h"},
        {"\u2014h", "-h"},            {"\u2013Render", "\u2013Render"},   {"\u2013-render", "\u2013-render"},
        {"\u2013help", "--help"},     {"\u2013hh", "\u2013hh"},           {"\u2013", "\u2013"},
        {"-render", "-render"},       {"photo\u2013render", "photo\u2013render"},
        {"\u2013\u2013render", "\u2013\u2013render"},
    };
    for (const Case& c : cases) EXPECT_EQ(args::restore_hyphens(c.in), c.out) << c.in;
}

TEST(Arguments, RepairStopsAtTheFirstDoubleDash) {
    // The strings own the writable characters that argv points into, so they must outlive the
    // call.
    std::string items[] = {"kavrik", "\u2013render", "--", "\u2013gpu"};
    char* argv[] = {items[0].data(), items[1].data(), items[2].data(), items[3].data()};
    auto out = args::arguments(4, argv);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (Strings{"kavrik", "--render", "--", "\u2013gpu"}));
}

TEST(Arguments, NotUtf8IsRefusedWithTheArgumentShown) {
    // \xE9 opens a three-byte sequence in UTF-8, but a line break follows instead of a
    // continuation byte, so the string is invalid.
    std::string items[] = {"kavrik", "ok.jpg", "caf\xE9\n.jpg"};
    char* argv[] = {items[0].data(), items[1].data(), items[2].data()};
    auto out = args::arguments(3, argv);
    ASSERT_FALSE(out);
    // Counting starts with the program name as 0. The bad byte and the line break come out as
    // escapes, which keeps the message on one line.
    EXPECT_EQ(out.error(), "argument 2 is not valid UTF-8: caf\\xe9\\n.jpg");
}

// One row of the table: `paths` is how many leading positionals count as paths, `options` whether
// options are recognised at all.
struct SortCase {
    const char* name;
    Strings in;
    std::size_t paths;
    bool options;
    args::Arguments expected;
    std::string stderr_text;
};

TEST(SortArguments, Table) {
    using A = args::Arguments;
    // The expected values stand in the order paths, others, pairs, style, quality, long_side,
    // clean_exif, gpu. In the first row, with two paths allowed, --quality takes 80, a.jpg and
    // b.jpg fill the paths, portra400 falls to the others and grain=40 to the pairs. With options
    // off, --style is dropped as unknown and its "s" stays behind as a plain word.
    const std::vector<SortCase> cases = {
        {"render example", {"a.jpg", "--quality", "80", "b.jpg", "portra400", "grain=40"}, 2, true,
         A{{"a.jpg", "b.jpg"}, {"portra400"}, {"grain=40"}, {}, "80", {}, false, false}, ""},
        {"value option at the end", {"a.jpg", "--long-side"}, 2, true, A{{"a.jpg"}, {}, {}, {}, {}, {}, false, false},
         "--long-side needs a value; ignoring it\n"},
        {"style followed by an option", {"--style", "--gpu", "a"}, 1, true, A{{"a"}, {}, {}, {}, {}, {}, false, true},
         "--style needs a file; ignoring it\n"},
        {"empty value is a value; later replaces", {"--quality", "", "--quality", "90", "--style", "x.kvstyle"}, 0, true,
         A{{}, {}, {}, "x.kvstyle", "90", {}, false, false}, ""},
        {"empty positional", {"", "b", ""}, 2, true, A{{"", "b"}, {""}, {}, {}, {}, {}, false, false}, ""},
        {"double dash", {"--", "-x.jpg", "--gpu", "--"}, 1, true, A{{"-x.jpg"}, {"--gpu", "--"}, {}, {}, {}, {}, false, false},
         ""},
        {"options not allowed", {"--gpu", "out.cube", "--style", "s"}, 1, false, A{{"out.cube"}, {"s"}, {}, {}, {}, {}, false, false},
         "ignoring unknown option --gpu\nignoring unknown option --style\n"},
        {"pair before the paths is a path", {"grain=40", "b"}, 2, true, A{{"grain=40", "b"}, {}, {}, {}, {}, {}, false, false},
         ""},
        {"flags and unknown", {"--clean-exif", "-v", "x"}, 1, true, A{{"x"}, {}, {}, {}, {}, {}, true, false},
         "ignoring unknown option -v\n"},
        {"unknown option shown escaped", {"-\x1b[2J.jpg"}, 1, true, A{}, "ignoring unknown option -\\x1b[2J.jpg\n"},
    };
    for (const SortCase& c : cases) {
        ::testing::internal::CaptureStderr();
        args::Arguments got = args::sort_arguments(c.in, c.paths, c.options);
        std::string err = ::testing::internal::GetCapturedStderr();
        // Compared field by field, so a failure names the case and shows the field that differs.
        EXPECT_EQ(got.paths, c.expected.paths) << c.name;
        EXPECT_EQ(got.others, c.expected.others) << c.name;
        EXPECT_EQ(got.pairs, c.expected.pairs) << c.name;
        EXPECT_EQ(got.style, c.expected.style) << c.name;
        EXPECT_EQ(got.quality, c.expected.quality) << c.name;
        EXPECT_EQ(got.long_side, c.expected.long_side) << c.name;
        EXPECT_EQ(got.clean_exif, c.expected.clean_exif) << c.name;
        EXPECT_EQ(got.gpu, c.expected.gpu) << c.name;
        EXPECT_EQ(err, c.stderr_text) << c.name;
    }
}

TEST(WithoutOptions, DropsOptionsUntilTheDoubleDash) {
    ::testing::internal::CaptureStderr();
    // The first double dash is consumed and ends the filtering; the second one is kept as an
    // ordinary word, and so is the empty string.
    Strings got = args::without_options(Strings{"photo.jpg", "-x", "", "--", "--gpu", "--"});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ignoring unknown option -x\n");
    EXPECT_EQ(got, (Strings{"photo.jpg", "", "--gpu", "--"}));
}

TEST(Report, FailUsageWarnAndUnexpected) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(args::fail("cannot read a.jpg"), 1);
    EXPECT_EQ(args::usage(args::usage_line::controls), 2);
    args::warn("unknown key grian");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "kavrik: cannot read a.jpg\nusage: kavrik --controls [stock-slug]\nwarning: unknown key grian\n");
    // Checked as returned text, after the capture has ended.
    EXPECT_EQ(args::unexpected("extra", args::usage_line::bench),
              "unexpected argument \u201cextra\u201d (usage: kavrik --bench <photo> [stock-slug ...])");
}

}  // namespace
