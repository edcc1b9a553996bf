// The style library's writes under SIGKILL: a child saves, renames or
// imports styles over and over and is killed at random moments. After every
// kill each style is one version or the other, whole, under one name; the
// library reads with no problems; only hidden temporaries are left, and the
// next run removes those once stale.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file/file.hpp"
#include "film/params.hpp"
#include "style/library.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;
using namespace style;
using namespace style::library;
namespace kill = testing_support::kill;

// Two looks of one style; their applied edits tell them apart.
Style version(int which, std::string_view name = "Warm") {
    FilmParams p = FilmParams::defaults_for(which == 0 ? Stock::Portra400 : Stock::TriX400);
    p.amount = which == 0 ? 20.0f : 80.0f;
    return Style::capture(p, name, std::vector{Group::Film, Group::Grain});
}

FilmParams look_of(int which) { return version(which).apply(FilmParams::defaults_for(Stock::None)); }

const Entry* only_entry(const Library& lib) { return lib.entries.size() == 1 ? &lib.entries.front() : nullptr; }

// args: op (save, rename, import), the library folder, the import folder;
// "once" last for a single step.
KAVRIK_KILL_CHILD(style_ops) {
    const std::string& op = args.at(0);
    Library lib = Library::open(args.at(1));
    const fs::path imports = args.at(2);
    const bool once = args.size() > 3;
    auto step = [&](int i) -> bool {
        if (op == "save") return bool(lib.save(version(i % 2), true));
        if (op == "import") {
            auto candidate = lib.inspect(imports / std::to_string(i % 2) / "Warm.kvstyle");
            return candidate && lib.import_with(*candidate, ImportChoice::Replace);
        }
        const Entry* e = only_entry(lib);
        return e != nullptr && lib.rename(StyleId{e->path}, e->style.name == "Warm" ? "Cold" : "Warm");
    };
    if (once) return step(1) ? 0 : 1;
    kill::ready();
    for (int i = 1;; ++i)
        if (!step(i)) return 1;
}

struct Op {
    const char* name;
    std::vector<std::string> names;  // what the one style may be called
    friend void PrintTo(const Op& op, std::ostream* out) { *out << op.name; }
};

class StyleLibraryUnderKill : public ::testing::TestWithParam<Op> {};

TEST_P(StyleLibraryUnderKill, EveryStyleIsOneVersionWholeUnderOneName) {
    const Op& op = GetParam();
    const fs::path dir = testing_support::fresh_dir(std::string("kill-styles-") + op.name);
    const fs::path lib_dir = dir / "Styles", imports = dir / "imports";
    for (int which : {0, 1})
        testing_support::write_file(imports / std::to_string(which) / "Warm.kvstyle", version(which).to_text());
    {
        Library lib = Library::open(lib_dir);
        ASSERT_TRUE(lib.save(version(0), false));
    }
    const FilmParams looks[2] = {look_of(0), look_of(1)};

    kill::Loop loop;
    loop.command = kill::child_command("style_ops", {op.name, lib_dir.string(), imports.string()});
    loop.kills = 40;
    loop.wait_ready = true;
    loop.longest_delay = std::chrono::milliseconds(15);
    const kill::Tally tally = kill::run(loop, [&](int) {
        const Library lib = Library::open(lib_dir);
        ASSERT_TRUE(lib.problems.empty()) << lib.problems.front().second.message();
        const Entry* e = only_entry(lib);
        ASSERT_NE(e, nullptr) << lib.entries.size() << " styles";
        EXPECT_NE(std::find(op.names.begin(), op.names.end(), e->style.name), op.names.end()) << e->style.name;
        const FilmParams look = e->style.apply(FilmParams::defaults_for(Stock::None));
        EXPECT_TRUE(look == looks[0] || look == looks[1]) << "a style of neither version";
        for (const fs::path& other : kill::beside(lib_dir, lib_dir / ".order"))
            EXPECT_TRUE(is_style_file(other) || kill::is_temporary(other)) << other;
    });
    EXPECT_EQ(tally.exited, 0) << "the child stopped on its own: an operation failed";
    EXPECT_GT(tally.killed, 0);

    // Stale temporaries of the killed children go with the next run's write.
    for (const fs::path& other : kill::beside(lib_dir, lib_dir / ".order"))
        if (kill::is_temporary(other)) kill::backdate(other, file::STALE_AFTER + std::chrono::minutes(1));
    ASSERT_EQ(kill::run_to_end(kill::child_command("style_ops", {op.name, lib_dir.string(), imports.string(), "once"})),
              0);
    for (const fs::path& other : kill::beside(lib_dir, lib_dir / ".order"))
        EXPECT_FALSE(kill::is_temporary(other)) << other;
}

INSTANTIATE_TEST_SUITE_P(Operations, StyleLibraryUnderKill,
                         ::testing::Values(Op{"save", {"Warm"}}, Op{"rename", {"Warm", "Cold"}},
                                           Op{"import", {"Warm"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
