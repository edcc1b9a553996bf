/*
 * Pins down UTF-8 checking, repair and encoding, and the escaping of control characters, mostly by
 * running tables of cases through one function each. What the encoder and the escaper write goes
 * back through the validity check, so they must agree with it on what is well formed.
 */
#include "util/text.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace {

TEST(Utf8, ValidityFollowsTheStandardTable) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "photo.jpg", true},
        {"two three four bytes", "\xC3\xB1 \xE2\x80\x93 \xF0\x9F\x8E\x9E", true},
        {"lone continuation", "a\x80", false},
        {"truncated sequence", "\xE2\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"latin-1 byte", "caf\xE9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(util::text::valid_utf8(c.text), c.valid) << c.name;
}

TEST(Utf8, FaultGivesWhereTheBadSequenceStartsAndItsLength) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t index;
        // Holds the count of bad bytes, or nothing when the text ends inside a sequence that more
        // bytes could still complete.
        std::optional<std::size_t> length;
    };
    // In E2 82 x the first two bytes are a good beginning that x cannot continue, so the length is
    // 2. After ED only 80 to 9F may follow, so A0 already fails and the fault is the lead byte
    // alone. In the row after good text, the first character takes bytes 0 and 1, which puts the
    // fault at 2.
    const Case cases[] = {
        {"lone continuation", "ab\x80", 2, 1},
        {"byte never used", "\xFF", 0, 1},
        {"two-byte lead then ascii", "a\xC3x", 1, 1},
        {"three-byte cut by a byte that cannot follow", "\xE2\x82x", 0, 2},
        {"surrogate refused at its second byte", "\xED\xA0\x80", 0, 1},
        {"overlong refused at its second byte", "\xE0\x80\xAF", 0, 1},
        {"after good text", "\xC3\xB1\xF0\x9F\x8E", 2, std::nullopt},
        {"text ends inside", "\xE2\x82", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        auto fault = util::text::utf8_fault(c.text);
        // Must stop here on failure, since the lines below dereference the fault.
        ASSERT_TRUE(fault.has_value()) << c.name;
        EXPECT_EQ(fault->index, c.index) << c.name;
        EXPECT_EQ(fault->length, c.length) << c.name;
    }
    EXPECT_FALSE(util::text::utf8_fault("\xC3\xB1 \xE2\x80\x93").has_value());
}

TEST(Utf8, LossyReplacesEachBadByte) {
    // E9 would open a three-byte sequence, but the exclamation mark cannot continue it: E9 alone
    // becomes U+FFFD (EF BF BD) and the mark survives.
    EXPECT_EQ(util::text::lossy_utf8("caf\xE9!"), "caf\xEF\xBF\xBD!");
    EXPECT_EQ(util::text::lossy_utf8("\xC3\xB1"), "\xC3\xB1");
}

TEST(Utf8, AppendWritesEachCodePointInTheShortestForm) {
    // The rows sit on both sides of each change of length: 7F and 80, 7FF and 800, FFFF and 10000,
    // then the highest code point.
    const struct {
        char32_t c;
        const char* bytes;
    } cases[] = {{0x41, "A"},
                 {0x7F, "\x7f"},
                 {0x80, "\xc2\x80"},
                 {0x7FF, "\xdf\xbf"},
                 {0x800, "\xe0\xa0\x80"},
                 {0xFFFF, "\xef\xbf\xbf"},
                 {0x10000, "\xf0\x90\x80\x80"},
                 {0x10FFFF, "\xf4\x8f\xbf\xbf"}};
    for (const auto& c : cases) {
        // Text already present shows that the function appends and does not overwrite.
        std::string out = "x";
        util::text::append_utf8(out, c.c);
        EXPECT_EQ(out, std::string("x") + c.bytes) << std::hex << std::uint32_t(c.c);
        EXPECT_TRUE(util::text::valid_utf8(out));
    }
}

TEST(EscapeControls, NothingCanBreakTheLineOrReachTheTerminal) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // C2 9B is well-formed UTF-8 for the control U+009B, so it is escaped as a code point, while
    // the stray FF is escaped as a byte. The NUL row passes its length, 5, because building from
    // the literal alone would stop at the NUL.
    const Case cases[] = {
        {"plain ñ text", "plain ñ text"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"csi\xC2\x9B", "csi\\u{9b}"},
        {"bad\xFF", "bad\\xff"},
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const Case& c : cases) {
        std::string out = util::text::escape_controls(c.text);
        EXPECT_EQ(out, c.escaped);
        EXPECT_EQ(out.find('\n'), std::string::npos);
        EXPECT_TRUE(util::text::valid_utf8(out));
    }
}

}  // namespace
