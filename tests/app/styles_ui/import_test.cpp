/*
 * Runs style imports without a window: start_import takes the paths, and each import_step call
 * then stands for one frame, asking its questions through the callbacks Script supplies. The
 * import stays set in the app state until a step finishes it, so a test can refill Script between
 * steps and watch the candidates shrink. Results are read from the library names, the notice, the
 * alerts and the files on disk.
 */
#include "app/styles_ui/import.hpp"

#include <gtest/gtest.h>

#include "styles_fixture.hpp"

namespace {

using namespace styles_testing;
using style::library::Candidate;
using style::library::ImportChoice;

// Answers scripted in advance, one per question asked; none left: the
// question stays open.
struct Script {
    // One answer covers all the newer files together; false leaves them out of the import.
    std::vector<bool> newer;
    std::vector<std::pair<ImportChoice, bool>> conflicts;  // answer, "do the same" ticked
    // Filled before the answer is looked up, so a question left open is logged again on each step
    // that repeats it.
    std::vector<std::string> asked;                        // each question as asked

    // Both callbacks hold this Script by address, so it must outlive the step they are passed to.
    app::styles_ui::Questions questions() {
        return {[this](const std::vector<const Candidate*>& files) -> std::optional<bool> {
                    asked.push_back("newer " + std::to_string(files.size()));
                    if (newer.empty()) return std::nullopt;
                    const bool answer = newer.front();
                    newer.erase(newer.begin());
                    return answer;
                },
                [this](const app::styles_ui::Conflict& c, bool& same) -> std::optional<ImportChoice> {
                    asked.push_back(c.name + " as " + c.free_name + " +" + std::to_string(c.others));
                    if (conflicts.empty()) return std::nullopt;
                    // Plain `auto` copies the pair out first; a reference would dangle after the
                    // erase below.
                    auto [answer, tick] = conflicts.front();
                    conflicts.erase(conflicts.begin());
                    same = tick;
                    return answer;
                }};
    }
};

struct Importing : StylesFixture {
    // Source files get a folder of their own, so a Warm.kvstyle to import can exist alongside the
    // library's file of that name.
    explicit Importing(const std::string& name) : StylesFixture(name), in(testing_support::fresh_dir(name + "-in")) {}
    // A style file to import: `name` holding one grain amount.
    fs::path file(const std::string& file_name, const std::string& name, float amount, std::string extra = "") {
        const fs::path path = in / file_name;
        // `extra` goes after the written style as raw text, which lets a test add a section that
        // capture would not produce.
        testing_support::write_file(
            path, style::Style::capture(look(Stock::Portra400, amount), name, std::vector{Group::Grain}).to_text() + extra);
        return path;
    }
    // Each step is given the time 100.0, so a moment derived from it can be checked exactly: 101.5
    // in the first test is 1.5 later.
    bool step(Script& script) { return app::styles_ui::import_step(app, script.questions(), 100.0); }
    fs::path in;
};

TEST(StyleImport, SameFilesAreAlreadyThereAndNewNamesGoInUnasked) {
    Importing f("import-same");
    f.save("Warm", look(Stock::Portra400, 30), {Group::Grain});
    Script script;
    // The file name is new, but the style's name and settings match the saved one, and those
    // decide that there is nothing to import.
    app::styles_ui::start_import(f.app, {f.file("copy.kvstyle", "Warm", 30)});
    f.step(script);
    EXPECT_FALSE(f.app.styles.import);
    ASSERT_TRUE(f.app.notice);
    EXPECT_EQ(f.app.notice->text, "You already have “Warm”");
    EXPECT_EQ(f.names(), std::vector<std::string>{"Warm"}) << "nothing written";

    // Two new files of one new name: the second meets the first, unasked.
    const fs::path one = f.file("a.kvstyle", "Cold", 10), two = f.file("b.kvstyle", "cold", 20);
    app::styles_ui::start_import(f.app, {one, two, one});
    EXPECT_EQ(f.app.styles.import->candidates.size(), 2u) << "a file given twice is looked at once";
    f.step(script);
    EXPECT_TRUE(script.asked.empty());
    // Names are compared without regard to case, so “cold” finds “Cold” taken and goes in under
    // the free name “cold 2”.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Warm", "Cold", "cold 2"}));
    EXPECT_EQ(f.app.notice->text, "2 styles imported");
    // With several styles imported, the list is pointed at the first of them.
    EXPECT_EQ(f.app.styles.to_show, f.dir / "Cold.kvstyle");
    ASSERT_TRUE(f.app.styles.just_imported);
    EXPECT_DOUBLE_EQ(f.app.styles.just_imported->second, 101.5);
}

TEST(StyleImport, ConflictsAreAskedOneAFrameUntilTheAnswerIsForTheRest) {
    Importing f("import-conflicts");
    for (const char* name : {"A", "B", "C", "D"}) f.save(name, look(Stock::Portra400, 30), {Group::Grain});
    std::vector<fs::path> files;
    float amount = 70;
    // The amounts run from 70 to 73 against the saved 30. Same name with different content is what
    // makes each file a conflict rather than a style already there.
    for (const char* name : {"A", "B", "C", "D"}) files.push_back(f.file(std::string(name) + ".kvstyle", name, amount++));
    app::styles_ui::start_import(f.app, files);

    Script script;
    // Nobody answers yet: the import only waits, and says so (the window
    // then paints on input alone instead of frame after frame).
    EXPECT_FALSE(f.step(script));
    EXPECT_FALSE(f.step(script));
    // The number after the plus counts the conflicts behind this one: three after A, and two after
    // B once A is settled.
    EXPECT_EQ(script.asked, (std::vector<std::string>{"A as A 2 +3", "A as A 2 +3"}));
    EXPECT_EQ(f.app.styles.import->candidates.size(), 4u);

    script.conflicts = {{ImportChoice::Skip, false}};
    EXPECT_TRUE(f.step(script));
    EXPECT_EQ(f.app.styles.import->candidates.size(), 3u) << "one answer a frame";
    script.conflicts = {{ImportChoice::KeepBoth, true}};
    EXPECT_TRUE(f.step(script));
    // B has left the list, and its tick is remembered: the next step settles C and D with no
    // further question.
    EXPECT_EQ(f.app.styles.import->candidates.size(), 2u);
    EXPECT_TRUE(f.step(script));
    EXPECT_FALSE(f.app.styles.import) << "the box answered the other two";
    // A is logged three times, for two steps without an answer and the one that skipped it.
    EXPECT_EQ(script.asked, (std::vector<std::string>{"A as A 2 +3", "A as A 2 +3", "A as A 2 +3", "B as B 2 +2"}));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "B", "C", "D", "B 2", "C 2", "D 2"}));
    ASSERT_TRUE(f.app.notice);
    EXPECT_EQ(f.app.notice->text, "3 styles imported");
}

TEST(StyleImport, ReplacingSendsTheOldFileToTheTrash) {
    Importing f("import-replace");
    const fs::path warm = f.save("Warm", look(Stock::Portra400, 30), {Group::Grain});
    app::styles_ui::start_import(f.app, {f.file("Warm.kvstyle", "Warm", 80)});
    Script script;
    script.conflicts = {{ImportChoice::Replace, false}};
    f.step(script);
    EXPECT_EQ(f.names(), std::vector<std::string>{"Warm"});
    // The new content sits at the path the old style had, so the list still has one name and the
    // amount is what tells the two apart.
    EXPECT_NE(testing_support::read_file(warm).find("amount = 80"), std::string::npos);
    EXPECT_EQ(f.app.notice->text, "Imported: “Warm”");
}

TEST(StyleImport, NewerFilesCanBeDroppedAndBadFilesAreListedInOneAlert) {
    Importing f("import-newer");
    // The unknown grain.sparkle section is what makes this file count as newer; the plain one has
    // none and is not asked about.
    const fs::path newer = f.file("n.kvstyle", "Future", 40, "\n[grain.sparkle]\nvalue = 3\n");
    const fs::path plain = f.file("p.kvstyle", "Plain", 50);
    const fs::path broken = f.in / "broken.kvstyle";
    // An array that is never closed, so the text cannot be parsed.
    testing_support::write_file(broken, "name = [");
    const fs::path missing = f.in / "missing.kvstyle";
    app::styles_ui::start_import(f.app, {newer, plain, broken, missing});

    f.app.alerts.push_back({"earlier", std::nullopt});
    Script script;
    EXPECT_FALSE(f.step(script));
    EXPECT_TRUE(script.asked.empty()) << "an import waits while an alert is up";
    f.app.alerts.clear();

    EXPECT_FALSE(f.step(script));
    EXPECT_EQ(script.asked, std::vector<std::string>{"newer 1"});
    script.newer = {false};
    EXPECT_TRUE(f.step(script));
    EXPECT_EQ(f.names(), std::vector<std::string>{"Plain"});
    // The newer file that was turned down counts neither as imported nor as failed: one style went
    // in, and the two unreadable files share the alert.
    EXPECT_EQ(f.app.notice->text, "Imported: “Plain”");
    ASSERT_EQ(f.app.alerts.size(), 1u);
    EXPECT_EQ(f.app.alerts.front().title, "Couldn’t import 2 styles.");
    const std::string detail = f.app.alerts.front().detail.value_or("");
    EXPECT_NE(detail.find("Couldn’t import “broken.kvstyle”. It isn’t a Kavrik style, or it’s damaged."),
              std::string::npos)
        << detail;
    // The reason after the colon is not compared, only the fixed part before it.
    EXPECT_NE(detail.find("Couldn’t import “missing.kvstyle”: "), std::string::npos) << detail;
}

}  // namespace
