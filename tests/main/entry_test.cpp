/*
 * Checks how the command line is sorted into help, a special mode or neither, and what dispatch
 * then prints and returns. The first two tests pass argument lists to functions that only answer;
 * the last two run dispatch itself, capturing its output.
 */
#include "main/entry.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace {

using Strings = std::vector<std::string>;

// The first element is the program's name and is not examined, so {"-h"} alone asks for nothing.
// After "--", "-h" is an ordinary argument.
TEST(WantsHelp, AnywhereBeforeTheDoubleDash) {
    struct Case {
        Strings argv;
        bool help;
    };
    const Case cases[] = {
        {{"kavrik", "-h"}, true},
        {{"kavrik", "--help"}, true},
        {{"kavrik", "photo.jpg", "-h"}, true},
        {{"kavrik", "--render", "a.jpg", "b.jpg", "--help"}, true},
        {{"kavrik", "--", "-h"}, false},
        {{"kavrik", "-help"}, false},
        {{"-h"}, false},
        {{}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(entry::wants_help(c.argv), c.help) << ::testing::PrintToString(c.argv);
}

TEST(ModeOf, OnlyTheExactFirstArgument) {
    ASSERT_NE(entry::mode_of({"kavrik", "--gpu-check", "photo.jpg"}), nullptr);
    EXPECT_EQ(entry::mode_of({"kavrik", "--gpu-check"})->flag, "--gpu-check");
    // A mode flag counts only in second place, in exact case and with nothing attached; otherwise
    // the result is null.
    for (const Strings& argv : {Strings{"kavrik", "photo.jpg", "--render"}, Strings{"kavrik", "--render=x"},
                                Strings{"kavrik"}, Strings{"kavrik", "--", "--render"}, Strings{"kavrik", "--RENDER"}}) {
        EXPECT_EQ(entry::mode_of(argv), nullptr) << ::testing::PrintToString(argv);
    }
}

TEST(Dispatch, HelpGoesToStandardOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = entry::dispatch({"kavrik", "photo.jpg", "-h"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), entry::USAGE);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(entry::USAGE.ends_with("More: docs/technical/mcp-cli.md\n"));
}

TEST(Dispatch, ModesSpeakEnglish) {
    // Starting from Spanish makes the switch visible; it must happen even when the mode fails.
    i18n::set_language(i18n::Lang::Spanish);
    ::testing::internal::CaptureStderr();
    int status = entry::dispatch({"kavrik", "--bench"});  // a wrong use, or not built
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_EQ(i18n::language(), i18n::Lang::English);
}

}  // namespace
