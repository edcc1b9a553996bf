#include "main/entry.hpp"

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"

namespace {

using Strings = std::vector<std::string>;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome dispatch(const Strings& argv) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = entry::dispatch(argv);
    return {status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
}

TEST(Dispatch, HelpBeforeAnyDoubleDash) {
    for (const Strings& argv : {Strings{"kavrik", "-h"}, Strings{"kavrik", "--help"}, Strings{"kavrik", "photo.jpg", "-h"},
                                Strings{"kavrik", "--render", "a.jpg", "b.jpg", "--help"}}) {
        Outcome r = dispatch(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, entry::USAGE);
        EXPECT_EQ(r.err, "");
    }
    Outcome after = dispatch({"kavrik", "--", "-h"});
    EXPECT_EQ(after.out, "");
}

TEST(Dispatch, ModesOnlyAsTheFirstArgument) {
    i18n::set_language(i18n::Lang::Spanish);
    Outcome mode = dispatch({"kavrik", "--gpu-check", "photo.jpg"});
    EXPECT_EQ(i18n::language(), i18n::Lang::English);  // modes speak English
    if (mode.status == 1) {
        EXPECT_EQ(mode.err, "kavrik: --gpu-check is not available in this build\n");
    }

    // --render after a photo, and --render=x, are not modes: they go to the window.
    for (const Strings& argv : {Strings{"kavrik", "photo.jpg", "--render"}, Strings{"kavrik", "--render=x"}, Strings{"kavrik"}}) {
        Outcome r = dispatch(argv);
        EXPECT_EQ(r.err.find("is not available in this build"), std::string::npos) << argv.back();
    }
}

TEST(Usage, EndsWithOneNewline) {
    EXPECT_TRUE(entry::USAGE.starts_with("Kavrik: the color and grain of a film stock"));
    EXPECT_TRUE(entry::USAGE.ends_with("More: docs/technical/mcp-cli.md\n"));
    EXPECT_FALSE(entry::USAGE.ends_with("\n\n"));
}

}  // namespace
