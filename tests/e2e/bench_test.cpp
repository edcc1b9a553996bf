// kavrik --bench: the shape of its report and its raw dumps.
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "e2e/run_kavrik.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

const std::string DURATION = R"(\d+(\.\d+)?(s|ms|µs|ns))";

TEST(BenchMode, DecodesThenTimesTheFourDefaultStocks) {
    auto run = e2e::kavrik({"--bench", e2e::sample_photo().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    auto lines = e2e::lines(run.err);
    ASSERT_EQ(lines.size(), 5u) << run.err;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("decode 1920x1280: " + DURATION))) << lines[0];
    const char* stocks[] = {"ravev", "portra400", "velvia50", "trix400"};
    for (int i = 0; i < 4; ++i) {
        // The photo is below 2048 px, so it renders at its own size.
        EXPECT_TRUE(std::regex_match(lines[i + 1], std::regex(std::string(stocks[i]) + " 1920x1280: " + DURATION)))
            << lines[i + 1];
    }
}

TEST(BenchMode, DumpsRawFloatsPerSlug) {
    auto dir = testing_support::fresh_dir("bench-dump");
    auto run = e2e::kavrik({"--bench", e2e::sample_photo().string(), "trix400", "--gpu"},
                           {.cwd = {}, .env = {{"KAVRIK_BENCH_OUT", dir.string()}}});
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = e2e::lines(run.err);
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines[0], "ignoring unknown option --gpu");
    auto dump = dir / "trix400-1920x1280.f32";
    ASSERT_TRUE(fs::exists(dump));
    EXPECT_EQ(fs::file_size(dump), 1920u * 1280u * 3u * 4u);
}

TEST(BenchMode, RefusesBeforeDecoding) {
    // The photo does not exist: an unknown slug must be found first.
    auto run = e2e::kavrik({"--bench", "/nowhere/photo.jpg", "portra400", "xyz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kavrik: unknown stock \"xyz\"", 0), 0u) << run.err;

    auto usage = e2e::kavrik({"--bench"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "usage: kavrik --bench <photo> [stock-slug ...]\n");
}

TEST(GpuCheckMode, IsNotAvailableInThisBuild) {
    auto run = e2e::kavrik({"--gpu-check", e2e::sample_photo().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kavrik: --gpu-check is not available in this build\n");
}

}  // namespace
