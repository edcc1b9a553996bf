/*
 * Checks the decisions taken before a window opens: which arguments are paths, which scale
 * applies, how large the window is and where a temporary run keeps its files. No window is needed,
 * as the functions take plain values and the folder test works on the real file system.
 */
#include "main/window_start.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/sandbox.hpp"

namespace {

using Strings = std::vector<std::string>;

// Up to the first "--", arguments starting with '-' are dropped, a lone "-" included; after it all
// are kept, even a second "--". An empty argument is kept as a path.
TEST(LaunchPaths, OptionsDropBeforeTheDoubleDashOnly) {
    struct Case {
        Strings argv;
        Strings paths;
    };
    const Case cases[] = {
        {{"kavrik", "a.jpg", "-x", "b.jpg", "--", "-y.jpg"}, {"a.jpg", "b.jpg", "-y.jpg"}},
        {{"kavrik", "", "--verbose", "folder"}, {"", "folder"}},
        {{"kavrik", "--", "--", "-"}, {"--", "-"}},
        {{"kavrik", "-"}, {}},
        {{"kavrik"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(entry::launch_paths(c.argv), c.paths) << ::testing::PrintToString(c.argv);
}

// The whole text must be a number within 1 to 4, both ends included, so "2 " is refused for its
// space. Unset gives no warning, whereas an empty value does.
TEST(Scale, OnlyAFiniteNumberFromOneToFourCounts) {
    struct Case {
        std::optional<std::string> value;
        std::optional<float> scale;
        bool warned;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"2", 2.0f, false},
        {"1", 1.0f, false},
        {"4", 4.0f, false},
        {"+1.5", 1.5f, false},
        {"0.5", std::nullopt, true},
        {"abc", std::nullopt, true},
        {"", std::nullopt, true},
        {"4.01", std::nullopt, true},
        {"inf", std::nullopt, true},
        {"nan", std::nullopt, true},
        {"2 ", std::nullopt, true},
        {"\xff", std::nullopt, true},
    };
    for (const Case& c : cases) {
        auto s = entry::read_scale(c.value ? std::optional<std::string_view>(*c.value) : std::nullopt);
        EXPECT_EQ(s.scale, c.scale) << c.value.value_or("(unset)");
        EXPECT_EQ(s.warning.has_value(), c.warned) << c.value.value_or("(unset)");
    }
    auto abc = entry::read_scale("abc");
    EXPECT_EQ(abc.warning, "KAVRIK_SCALE=abc is not a number from 1 to 4; using the default scale");
    EXPECT_EQ(entry::read_scale("\x1b[2J").warning,
              "KAVRIK_SCALE=\\x1b[2J is not a number from 1 to 4; using the default scale")
        << "the value cannot reach the terminal as it is";
}

TEST(Scale, InnerSizeInPoints) {
    EXPECT_EQ(entry::window_inner_size(std::nullopt), (window::Vec2{1400, 900}));
    // These are points: at scale 2 they make 4800 × 2700 pixels.
    EXPECT_EQ(entry::window_inner_size(2.0f), (window::Vec2{2400, 1350}));
}

TEST(PrivateFolder, FreshUnguessableOwnerOnlyAndGoneAfterwards) {
    std::filesystem::path path;
    std::filesystem::path other;
    {
        auto a = entry::PrivateFolder::make("kavrik-screenshot-");
        auto b = entry::PrivateFolder::make("kavrik-screenshot-");
        ASSERT_TRUE(a && b);
        path = a->path();
        other = b->path();
        EXPECT_NE(path, other);
        EXPECT_EQ(path.filename().string().rfind("kavrik-screenshot-", 0), 0u);
        EXPECT_NE(path.filename().string(), "kavrik-screenshot-" + std::to_string(::getpid()));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // With a file inside, removing the folder takes a recursive delete.
        testing_support::write_file(path / "app.state", "x");
    }
    // Both folder objects were destroyed at the end of the block above.
    EXPECT_FALSE(std::filesystem::exists(path)) << "removed with what it holds";
    EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
