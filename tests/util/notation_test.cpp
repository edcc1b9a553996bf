/*
 * Parses nested records, lists, options and strings into a tree of Value nodes and checks its
 * shape, then the helpers that write strings and floats. Broken texts must come back as a failure.
 */
#include "util/notation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using util::notation::Value;

TEST(Notation, RecordsListsOptionsAndStrings) {
    auto v = util::notation::parse(R"(Persisted(recent: ["/a", [47, 255]], open_dir: Some("x\"y"), n: -1.5e3,))");
    ASSERT_TRUE(v) << v.error();
    const Value* record = util::notation::record_of(*v, "Persisted");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(util::notation::record_of(*v, "Other"), nullptr);
    ASSERT_EQ(record->items.size(), 3u);
    EXPECT_EQ(record->item_names[0], "recent");
    const Value& recent = record->items[0];
    EXPECT_TRUE(recent.square);
    EXPECT_EQ(recent.items[0].text, "/a");
    EXPECT_TRUE(recent.items[1].square);
    EXPECT_EQ(record->items[1].text, "Some");
    EXPECT_EQ(record->items[1].items[0].text, "x\"y");
    // Numbers stay as written in the text; nothing is converted here.
    EXPECT_EQ(record->items[2].text, "-1.5e3");

    EXPECT_EQ(util::notation::quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u{1}\"");
    EXPECT_EQ(util::notation::float_text(4.0f), "4.0");
}

TEST(Notation, RefusesBrokenAndDeepTexts) {
    for (const char* bad : {"", "(a: 1", "[1 2]", "(a: \"x)", "(a: 1) tail", "@"}) {
        EXPECT_FALSE(util::notation::parse(bad)) << bad;
    }
    // Unbounded recursion over 100,000 open brackets could exhaust the stack, so the parser has to
    // refuse such depth, while ten levels must still pass.
    const std::string deep(100000, '[');
    EXPECT_FALSE(util::notation::parse(deep));
    std::string fine;
    for (int i = 0; i < 10; ++i) fine += '[';
    for (int i = 0; i < 10; ++i) fine += ']';
    EXPECT_TRUE(util::notation::parse(fine));
}

}  // namespace
