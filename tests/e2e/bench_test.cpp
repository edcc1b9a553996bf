// kavrik --bench: the shape of its report and its raw dumps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_kavrik.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

// Accepts a whole or decimal number with its unit, such as 3s or 12.5ms, since the measured times
// differ on each run.
const std::string DURATION = R"(\d+(\.\d+)?(s|ms|µs|ns))";

// The sample reduced to 256 px by kavrik itself, so the timed renders stay small.
fs::path small_photo() {
    auto dir = testing_support::fresh_dir("bench-photo");
    auto photo = dir / "small.jpg";
    auto run = e2e::kavrik({"--render", e2e::sample_photo().string(), photo.string(), "ravev", "--long-side", "256"});
    // An ASSERT cannot be used in a function that returns a value. After a failure the caller goes
    // on and fails at its own check.
    EXPECT_EQ(run.status, 0) << run.err;
    return photo;
}

TEST(BenchMode, DecodesThenTimesTheFourDefaultStocks) {
    auto run = e2e::kavrik({"--bench", small_photo().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    auto lines = e2e::lines(run.err);
    // The decode line, four stocks and the vector width.
    ASSERT_EQ(lines.size(), 6u) << run.err;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("decode 256x171: " + DURATION))) << lines[0];
    const char* stocks[] = {"ravev", "portra400", "velvia50", "trix400"};
    for (int i = 0; i < 4; ++i) {
        // The photo is below 2048 px, so it renders at its own size.
        EXPECT_TRUE(std::regex_match(lines[i + 1], std::regex(std::string(stocks[i]) + " 256x171: " + DURATION)))
            << lines[i + 1];
    }
    // The width depends on the processor, so any of the three is accepted here.
    EXPECT_TRUE(std::regex_match(lines[5], std::regex("vectors: (128|256|512) bits"))) << lines[5];
}

TEST(BenchMode, SaysTheVectorWidthTheSettingChose) {
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx2");
    // All four feature sets are required; a processor with only some of them is expected to report
    // the narrower width.
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
    const bool avx2 = false, avx512 = false;
#endif
    // The most that can be expected without AVX-512: on a processor lacking AVX2 even the setting
    // 256 ends at 128.
    const std::string narrow = avx2 ? "vectors: 256 bits" : "vectors: 128 bits";
    // 512 bits asked of a processor without them falls back to what it has.
    const struct {
        const char* setting;
        std::string said;
    } cases[] = {{"256", narrow}, {"512", avx512 ? "vectors: 512 bits" : narrow}};
    // Made once for both settings, since it takes a full run of the program.
    const auto photo = small_photo();
    for (const auto& c : cases) {
        auto run = e2e::kavrik({"--bench", photo.string(), "trix400"},
                               {.cwd = {}, .env = {{"KAVRIK_VECTOR_WIDTH", c.setting}}});
        ASSERT_EQ(run.status, 0) << run.err;
        auto lines = e2e::lines(run.err);
        // The decode line, one stock and the vector width, which is therefore the last.
        ASSERT_EQ(lines.size(), 3u) << run.err;
        EXPECT_EQ(lines[2], c.said) << c.setting;
    }
}

TEST(BenchMode, DumpsRawFloatsPerSlug) {
    auto dir = testing_support::fresh_dir("bench-dump");
    // This mode does not know --gpu: it says so first and carries on, which makes four lines
    // instead of three.
    auto run = e2e::kavrik({"--bench", small_photo().string(), "trix400", "--gpu"},
                           {.cwd = {}, .env = {{"KAVRIK_BENCH_OUT", dir.string()}}});
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = e2e::lines(run.err);
    ASSERT_EQ(lines.size(), 4u) << run.err;
    EXPECT_EQ(lines[0], "ignoring unknown option --gpu");
    auto dump = dir / "trix400-256x171.f32";
    ASSERT_TRUE(fs::exists(dump));
    // Three channels of 4 bytes for each pixel and no header: 525,312 bytes.
    EXPECT_EQ(fs::file_size(dump), 256u * 171u * 3u * 4u);
    // Little-endian floats as the renderer gives them: finite and about 0 to 1.
    auto bytes = e2e::read_file(dump);
    std::vector<float> values(bytes.size() / 4);
    // Copies the bytes into real floats, as the buffer read from the file need not be aligned for
    // them. The values come out right on a little-endian machine.
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    // Both start beyond any plausible value, so the first float replaces them.
    float low = 1e9f, high = -1e9f;
    for (float v : values) {
        ASSERT_TRUE(std::isfinite(v));
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // The bounds leave room for values slightly outside 0 to 1.
    EXPECT_GT(low, -0.5f);
    EXPECT_LT(high, 1.5f);
    // Rules out a dump of one constant value, which would pass the two checks above.
    EXPECT_LT(low, high);
}

TEST(BenchMode, ADumpThatCannotBeWrittenEndsTheRun) {
    auto dir = testing_support::fresh_dir("bench-dump-missing");
    auto folder = dir / "nowhere";
    // The folder named in the setting is never created, so the first dump fails to open.
    auto run = e2e::kavrik({"--bench", small_photo().string(), "trix400", "ravev"},
                           {.cwd = {}, .env = {{"KAVRIK_BENCH_OUT", folder.string()}}});
    EXPECT_EQ(run.status, 1);
    auto lines = e2e::lines(run.err);
    // Decoding and trix400 are reported, then the error. No line for ravev means the run stopped
    // at the first failed dump.
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_EQ(lines[2], "kavrik: " + (folder / "trix400-256x171.f32").string() + ": No such file or directory");
}

TEST(BenchMode, RefusesBeforeDecoding) {
    // The photo does not exist: an unknown slug must be found first.
    auto run = e2e::kavrik({"--bench", "/nowhere/photo.jpg", "portra400", "xyz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("kavrik: unknown stock \"xyz\"", 0), 0u) << run.err;

    auto usage = e2e::kavrik({"--bench"});
    // A call without arguments gives 2, apart from the 1 of a run that was refused or failed.
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "usage: kavrik --bench <photo> [stock-slug ...]\n");
}

}  // namespace
