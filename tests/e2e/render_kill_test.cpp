// kavrik --render killed while it works (SIGKILL at random moments, SIGXFSZ
// from a file-size limit at several points of the write): nothing is ever
// left under the output name but the whole photo, so the next run is not
// refused; beside it lie only hidden temporaries, which a later run removes
// once stale.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/run_kavrik.hpp"
#include "file/file.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace kill = testing_support::kill;

std::vector<std::string> render(const fs::path& out) {
    return {KAVRIK_EXE, "--render", e2e::sample_photo().string(), out.string(), "portra400", "grain_seed=7"};
}

// The same run under a file-size limit in KiB: the write that passes it ends
// the process with SIGXFSZ.
std::vector<std::string> limited(const fs::path& out, int kib) {
    std::vector<std::string> argv = {"/bin/bash", "-c", "ulimit -f " + std::to_string(kib) + " && exec \"$0\" \"$@\""};
    const auto plain = render(out);
    argv.insert(argv.end(), plain.begin(), plain.end());
    return argv;
}

struct Format {
    const char* extension;
    std::vector<int> limits_kib;  // each well inside the file's size
};

class RenderUnderKill : public ::testing::TestWithParam<Format> {};

TEST_P(RenderUnderKill, LeavesNothingUnderTheNameButTheWholePhoto) {
    const Format& format = GetParam();
    const std::string name = std::string("out.") + format.extension;
    const fs::path refs = testing_support::fresh_dir(std::string("kill-render-ref-") + format.extension);
    ASSERT_EQ(kill::run_to_end(render(refs / name)), 0);
    const std::string whole = e2e::read_file(refs / name);
    ASSERT_GT(whole.size(), 400u * 1024);

    const fs::path dir = testing_support::fresh_dir(std::string("kill-render-") + format.extension);
    const fs::path out = dir / name;
    // What may lie in the folder after any end of a run: the photo whole
    // (moved away, so the next round writes again) or nothing; temporaries.
    auto check = [&] {
        if (fs::exists(fs::symlink_status(out))) {
            // The profile's date differs from run to run; the size does not.
            ASSERT_EQ(fs::file_size(out), whole.size()) << "a half photo under the output name";
            fs::remove(out);
        }
        for (const fs::path& other : kill::beside(dir, out)) ASSERT_TRUE(kill::is_temporary(other)) << other;
    };

    kill::Loop loop;
    loop.command = render(out);
    loop.kills = 16;
    loop.longest_delay = std::chrono::milliseconds(900);  // about a run and a half
    const kill::Tally tally = kill::run(loop, [&](int) { check(); });
    EXPECT_GT(tally.killed, 0);
    if (HasFailure()) return;

    for (int kib : format.limits_kib) {
        EXPECT_EQ(kill::run_to_end(limited(out, kib)), -1) << "the limit of " << kib << " KiB did not stop the write";
        EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << kib << " KiB";
        check();
        if (HasFailure()) return;
    }
    EXPECT_FALSE(kill::beside(dir, out).empty()) << "the killed writes left no temporary to clear";

    // The next run is not refused; once the temporaries are stale, it also
    // clears them from the output's folder.
    for (const fs::path& other : kill::beside(dir, out)) kill::backdate(other, file::STALE_AFTER + std::chrono::minutes(1));
    ASSERT_EQ(kill::run_to_end(render(out)), 0);
    EXPECT_EQ(fs::file_size(out), whole.size());
    EXPECT_TRUE(kill::beside(dir, out).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, RenderUnderKill,
                         ::testing::Values(Format{"jpg", {0, 64, 400}}, Format{"tif", {0, 1024, 8192}}),
                         [](const auto& info) { return std::string(info.param.extension); });

}  // namespace
