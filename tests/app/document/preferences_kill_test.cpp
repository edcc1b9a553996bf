// Writing preferences under SIGKILL: a child saves two sets of preferences
// in turn and is killed at random moments. After every kill the file reads
// as one set or the other, whole; beside it lie only hidden temporaries, and
// the next run's first save removes those once stale.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/document/preferences.hpp"
#include "file/file.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace kill = testing_support::kill;
using app::preferences::Preferences;
using app::preferences::PreferencesFile;

// Versions 0 and 1 take turns; 2 is the next run's.
Preferences version(int which) {
    Preferences p;
    p.viewer_lightness = 5.0f + 30.0f * static_cast<float>(which);
    p.accent = which == 1 ? app::theme::Accent::Green : app::theme::Accent::White;
    if (which == 1) p.hidden_films = {film::stock::Stock::Ektar100, film::stock::Stock::Velvia50};
    p.defaults.values.amount = which == 1 ? 85.0f : 50.0f;
    return p;
}

// args: the preferences file, and "once" for a single save of version 2.
KAVRIK_KILL_CHILD(preferences_saves) {
    Preferences read;
    PreferencesFile file = PreferencesFile::open_at(fs::path(args.at(0)), read);
    const Preferences versions[2] = {version(0), version(1)};
    if (args.size() > 1) return file.save(version(2)) ? 0 : 1;
    kill::ready();
    for (int i = 1;; ++i)
        if (!file.save(versions[i % 2])) return 1;
}

TEST(PreferencesUnderKill, TheFileAlwaysReadsAsOneSetWhole) {
    const fs::path dir = testing_support::fresh_dir("kill-preferences");
    const fs::path path = dir / "preferences.toml";
    const std::string texts[2] = {version(0).to_text(), version(1).to_text()};
    ASSERT_NE(texts[0], texts[1]);
    testing_support::write_file(path, texts[0]);

    kill::Loop loop;
    loop.command = kill::child_command("preferences_saves", {path.string()});
    loop.kills = 40;
    loop.wait_ready = true;
    loop.longest_delay = std::chrono::milliseconds(15);
    const kill::Tally tally = kill::run(loop, [&](int) {
        const std::string now = testing_support::read_file(path);
        ASSERT_TRUE(now == texts[0] || now == texts[1]) << "a torn file:\n" << now;
        for (const fs::path& other : kill::beside(dir, path)) ASSERT_TRUE(kill::is_temporary(other)) << other;
    });
    EXPECT_EQ(tally.exited, 0) << "the child stopped on its own: a save failed";
    EXPECT_GT(tally.killed, 0);

    for (const fs::path& other : kill::beside(dir, path))
        kill::backdate(other, file::STALE_AFTER + std::chrono::minutes(1));
    ASSERT_EQ(kill::run_to_end(kill::child_command("preferences_saves", {path.string(), "once"})), 0);
    EXPECT_EQ(testing_support::read_file(path), version(2).to_text());
    EXPECT_TRUE(kill::beside(dir, path).empty());
}

}  // namespace
