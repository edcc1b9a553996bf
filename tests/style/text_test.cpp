// UTF-16 to UTF-8 as the style layer and the camera line use it: the same
// bytes ICU's UnicodeString gives, an unpaired surrogate as U+FFFD.
#include "style/text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(StyleText, Utf8OfUtf16) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {u"", ""},
        {u"Portra 400", "Portra 400"},
        {u"Kodak \u00c9ktar \u2014 \u65e5\u672c", "Kodak \xc3\x89ktar \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac"},
        {u"\U0001F4F7", "\xf0\x9f\x93\xb7"},
        {std::u16string(u"a") + char16_t(0xD83D) + u"b", "a\xef\xbf\xbd" "b"},  // lone high surrogate
        {std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},                   // lone low surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(style::text::utf8_of(c.units), c.utf8) << c.utf8;
}

TEST(StyleText, LowerKeepsFullCaseMapping) {
    EXPECT_EQ(style::text::lower("\xc3\x89KTAR 100"), "\xc3\xa9ktar 100");
    EXPECT_EQ(style::text::lower("STRA\xc3\x9f" "E"), "stra\xc3\x9f" "e");
}

}  // namespace
