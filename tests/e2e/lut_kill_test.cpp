// kavrik --lut under SIGKILL: the program is killed at random moments of
// writing a table over an existing one. After every kill the file is the old
// table or the new one, whole; beside it lie only hidden temporaries, and the
// next run removes those once stale.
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

TEST(LutUnderKill, TheTableIsAlwaysTheOldOrTheNewOneWhole) {
    const fs::path dir = testing_support::fresh_dir("kill-lut");
    const fs::path refs = testing_support::fresh_dir("kill-lut-refs");
    const std::vector<std::string> stocks = {"portra400", "trix400"};
    std::vector<std::string> tables;
    for (const std::string& stock : stocks) {
        const fs::path ref = refs / (stock + ".cube");
        ASSERT_EQ(e2e::kavrik({"--lut", ref.string(), stock}).status, 0);
        tables.push_back(e2e::read_file(ref));
    }
    const fs::path table = dir / "look.cube";
    fs::copy_file(refs / "trix400.cube", table);

    // Each stock over the other's table in turn; a whole run takes about a
    // tenth of a second, so the kills fall all over it.
    for (std::size_t turn = 0; turn < 2; ++turn) {
        kill::Loop loop;
        loop.command = {KAVRIK_EXE, "--lut", table.string(), stocks[turn]};
        loop.kills = 25;
        loop.longest_delay = std::chrono::milliseconds(150);
        loop.seed = static_cast<std::uint32_t>(turn + 1);
        const kill::Tally tally = kill::run(loop, [&](int) {
            const std::string now = e2e::read_file(table);
            ASSERT_TRUE(now == tables[0] || now == tables[1]) << "a torn table of " << now.size() << " bytes";
            for (const fs::path& other : kill::beside(dir, table)) ASSERT_TRUE(kill::is_temporary(other)) << other;
        });
        EXPECT_GT(tally.killed, 0);
        if (HasFailure()) return;
    }

    for (const fs::path& other : kill::beside(dir, table))
        kill::backdate(other, file::STALE_AFTER + std::chrono::minutes(1));
    ASSERT_EQ(kill::run_to_end({KAVRIK_EXE, "--lut", table.string(), "portra400"}), 0);
    EXPECT_EQ(e2e::read_file(table), tables[0]);
    EXPECT_TRUE(kill::beside(dir, table).empty());
}

}  // namespace
