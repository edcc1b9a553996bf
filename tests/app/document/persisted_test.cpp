/*
 * Checks the state the application keeps between runs, from its text form up to the file on disk.
 * Text is read into a record field by field, with a clean flag that tells whether something had to
 * be dropped; missing presets are then filled in, and one is selected and ticked. The state file
 * copies text that did not read cleanly aside on opening, and refuses to store when no copy could
 * be made. Factory preset names follow the current language, so tests that spell them out set
 * English first.
 */
#include "app/document/persisted.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/presets.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"

namespace {

using app::presets::Preset;
using app::persisted::Persisted;
namespace fs = std::filesystem;
namespace presets = app::presets;

Preset named(std::string name, bool ticked = false) {
    Preset p;
    p.name = std::move(name);
    p.ticked = ticked;
    return p;
}

TEST(PersistedText, RoundTrip) {
    Persisted r;
    // The second path is not valid UTF-8, so the text holds its bytes as a list instead of a
    // string, beginning with 47 for the slash.
    r.recent = {"/photos/a.jpg", fs::path("/photos/\xFF\xFE.jpg")};
    r.open_dir = fs::path("/photos/\xFF");
    r.export_dir = fs::path("/out \"quoted\"");
    r.export_preset = "Web";
    // The line break in the second name has to be escaped, because the whole record is written as
    // a single line.
    r.export_presets = std::vector<Preset>{named("Web", true), named("Print\nline")};
    (*r.export_presets)[1].options.long_side = 4000;
    (*r.export_presets)[1].options.folder = "~/Exports";
    r.toured = true;
    r.searched = {"portra", "grain \\ amount"};
    // The first id is the largest unsigned 64-bit value, so it would not survive a signed or
    // floating type on the way.
    r.sections = {{18446744073709551615ull, false}, {7, true}};

    const std::string text = r.to_text();
    EXPECT_EQ(text.rfind("Persisted(recent: [\"/photos/a.jpg\", [47, ", 0), 0u) << text;
    const char* fields[] = {"recent:", "open_dir:", "export_dir:", "export_preset:", "export_presets:", "toured:",
                            "searched:", "sections:"};
    // Each search starts where the last field was found, so a field out of order is missed. The
    // colon in each name keeps export_preset from matching export_presets.
    std::size_t at = 0;
    for (const char* f : fields) {
        const std::size_t found = text.find(f, at);
        ASSERT_NE(found, std::string::npos) << f;
        at = found;
    }
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";

    const auto back = app::persisted::read(text);
    EXPECT_TRUE(back.clean);
    EXPECT_EQ(back.record, r);
    EXPECT_EQ(Persisted{}.to_text(),
              "Persisted(recent: [], open_dir: None, export_dir: None, export_preset: None, export_presets: None, "
              "toured: false, searched: [], sections: [])");
}

TEST(PersistedText, EveryFieldThatReadsIsKept) {
    struct Case {
        const char* name;
        const char* text;
        bool clean;
        void (*check)(const Persisted&);
    };
    // An unknown field leaves the reading clean, whereas a repeated field, a wrong type or a bad
    // list element clears the flag and costs only that part. In the recent list 3 is no path, 256
    // does not fit a byte and a zero byte is refused, while [47, 98] spells "/b".
    const Case cases[] = {
        {"only toured", "Persisted(toured: true)", true,
         [](const Persisted& r) {
             Persisted expected;
             expected.toured = true;
             EXPECT_EQ(r, expected);
         }},
        {"unnamed record, any order, unknown field skipped",
         "(searched: [\"x\"], later: Some([1, (a: \"b\")]), toured: true)", true,
         [](const Persisted& r) {
             EXPECT_TRUE(r.toured);
             EXPECT_EQ(r.searched, std::vector<std::string>{"x"});
         }},
        {"recent twice", "Persisted(recent: [\"/a\"], toured: true, recent: [\"/b\"])", false,
         [](const Persisted& r) {
             // A field given twice yields neither value, so recent is empty rather than /a or /b.
             EXPECT_TRUE(r.recent.empty());
             EXPECT_TRUE(r.toured);
         }},
        {"toured twice", "Persisted(toured: true, toured: false, open_dir: Some(\"/o\"))", false,
         [](const Persisted& r) {
             EXPECT_FALSE(r.toured);
             EXPECT_EQ(r.open_dir, fs::path("/o"));
         }},
        {"one wrong type", "Persisted(toured: 1, export_dir: Some(\"/e\"), open_dir: \"/not-an-option\")", false,
         [](const Persisted& r) {
             EXPECT_FALSE(r.toured);
             EXPECT_EQ(r.open_dir, std::nullopt);
             EXPECT_EQ(r.export_dir, fs::path("/e"));
         }},
        {"bad list elements left out", "Persisted(recent: [\"/a\", 3, [47, 256], [47, 0], [47, 98]])", false,
         [](const Persisted& r) { EXPECT_EQ(r.recent, (std::vector<fs::path>{"/a", "/b"})); }},
        {"a preset without a name is left out",
         "Persisted(export_presets: Some([(ticked: true), Preset(name: \"Mine\", ticked: true), (name: \"Bare\")]))",
         false,
         [](const Persisted& r) {
             ASSERT_TRUE(r.export_presets);
             ASSERT_EQ(r.export_presets->size(), 2u);
             EXPECT_EQ((*r.export_presets)[0].name, "Mine");
             EXPECT_TRUE((*r.export_presets)[0].ticked);
             EXPECT_EQ((*r.export_presets)[1].options, export_::options::ExportOptions{});
             EXPECT_FALSE((*r.export_presets)[1].ticked);
         }},
        {"a border that is no number",
         "Persisted(export_presets: Some([(name: \"N\", options: (quality: 80, border: NaN))]))", false,
         [](const Persisted& r) {
             const Preset& p = r.export_presets->at(0);
             EXPECT_EQ(p.options.quality, 80);
             // Only the border falls back, to 4; the quality given beside it is kept.
             EXPECT_EQ(p.options.border, 4.0f);
         }},
        {"options that do not read",
         "Persisted(export_presets: Some([(name: \"N\", options: (quality: \"high\"), ticked: true)]))", false,
         [](const Persisted& r) {
             const Preset& p = r.export_presets->at(0);
             // Quality given as text sends the options back to their defaults, but the tick that
             // follows them is still read.
             EXPECT_EQ(p.options, export_::options::ExportOptions{});
             EXPECT_TRUE(p.ticked);
         }},
        {"sections: whole ids and a flag each, or left out",
         "Persisted(sections: [(id: 12, open: false), (id: -1, open: true), (id: 1.5, open: true), (open: true), "
         "(id: 18446744073709551616, open: false), (id: 3, open: 0), Section(id: 4, open: true)])",
         false,
         [](const Persisted& r) {
             // Five of the seven entries go: -1 and 1.5 are not whole unsigned ids, one has no id,
             // 18446744073709551616 is one more than 64 bits can hold, and 0 is no flag.
             EXPECT_EQ(r.sections, (std::vector<app::persisted::SectionOpen>{{12, false}, {4, true}}));
         }},
        {"not a record", "Persisted(toured: true", false, [](const Persisted& r) { EXPECT_EQ(r, Persisted{}); }},
        {"another record", "Settings(toured: true)", false, [](const Persisted& r) { EXPECT_EQ(r, Persisted{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = app::persisted::read(c.text);
        EXPECT_EQ(got.clean, c.clean);
        c.check(got.record);
    }
}

TEST(Persisted, CompleteFillsAndSettlesThePresets) {
    i18n::set_language(i18n::Lang::English);
    // This text says nothing of presets, so complete has to supply the list, select its first
    // entry and leave exactly that one ticked.
    Persisted r = app::persisted::read("Persisted(toured: true)").record;
    app::persisted::complete(r);
    ASSERT_TRUE(r.export_presets);
    ASSERT_EQ(r.export_presets->size(), 3u);
    EXPECT_EQ(r.export_preset, "Full-size JPEG");
    const auto ticked = r.ticked_presets();
    ASSERT_EQ(ticked.size(), 1u);
    EXPECT_EQ(ticked[0].name, "Full-size JPEG");
}

TEST(Persisted, TickedAndSelectedPresets) {
    Persisted r;
    EXPECT_TRUE(r.ticked_presets().empty());
    r.export_presets = std::vector<Preset>{named("A", true), named("B"), named("C", true)};
    const auto ticked = r.ticked_presets();
    ASSERT_EQ(ticked.size(), 2u);
    EXPECT_EQ(ticked[0].name, "A");
    EXPECT_EQ(ticked[1].name, "C");

    // The selection is matched without regard to case, and looking it up also rewrites the stored
    // name to the preset's own spelling, "c" to "C".
    r.export_preset = "c";
    EXPECT_EQ(r.selected_preset().name, "C");
    EXPECT_EQ(r.export_preset, "C");
    for (Preset& p : *r.export_presets) p.ticked = false;
    EXPECT_TRUE(r.ticked_presets().empty());

    Persisted empty;
    // selected_preset can change the record it is called on: with no list it first fills in the
    // three factory presets, then returns the first.
    EXPECT_EQ(empty.selected_preset().name, presets::factory()[0].name);
    EXPECT_EQ(empty.export_presets->size(), 3u);
}

TEST(Persisted, RecentPhotosAndSearches) {
    Persisted r;
    for (int i = 0; i < 11; ++i) r.put_in_view("/p/" + std::to_string(i) + ".jpg");
    ASSERT_EQ(r.recent.size(), 10u);
    EXPECT_EQ(r.recent.front(), fs::path("/p/10.jpg"));
    EXPECT_EQ(r.recent.back(), fs::path("/p/1.jpg"));
    // fs::path compares by component, so /p//5.jpg equals /p/5.jpg: the photo moves to the front
    // and does not appear twice in the ten.
    r.put_in_view("/p//5.jpg");
    EXPECT_EQ(r.recent.size(), 10u);
    EXPECT_EQ(r.recent.front(), fs::path("/p//5.jpg"));
    EXPECT_EQ(std::count_if(r.recent.begin(), r.recent.end(),
                            [](const fs::path& p) { return p.filename() == "5.jpg"; }),
              1);
    EXPECT_EQ(r.open_dir, fs::path("/p"));

    // Searches are kept newest first with room for five, so of q0 to q5 the oldest is dropped, and
    // repeating q2 moves it to the front.
    for (int i = 0; i < 6; ++i) r.remember_search("q" + std::to_string(i));
    EXPECT_EQ(r.searched, (std::vector<std::string>{"q5", "q4", "q3", "q2", "q1"}));
    r.remember_search("q2");
    EXPECT_EQ(r.searched, (std::vector<std::string>{"q2", "q5", "q4", "q3", "q1"}));
    r.remember_search("Q2");
    EXPECT_EQ(r.searched.front(), "Q2");
    EXPECT_EQ(r.searched.size(), 5u);
}

TEST(StateFile, KeepsWhatReadsAndTheOriginal) {
    const fs::path dir = testing_support::fresh_dir("state");
    const fs::path path = dir / "app.state";
    {
        auto [f, r] = app::persisted::StateFile::open(path);
        EXPECT_EQ(r, Persisted{});
        r.toured = true;
        r.recent = {fs::path("/p/\xFF.jpg")};
        EXPECT_TRUE(f.store(r));
        auto [g, back] = app::persisted::StateFile::open(path);
        EXPECT_EQ(back, r);
    }

    const std::string partly = "Persisted(toured: true, recent: [\"/a\"], recent: [\"/b\"], searched: [\"s\"])";
    testing_support::write_file(path, partly);
    // recent is given twice, so the text does not read cleanly, and opening copies it to
    // app.state.bad before handing over what could be read. With that copy in place, store may
    // replace the file.
    auto [f, r] = app::persisted::StateFile::open(path);
    EXPECT_TRUE(r.toured);
    EXPECT_EQ(r.searched, std::vector<std::string>{"s"});
    EXPECT_EQ(testing_support::read_file(dir / "app.state.bad"), partly);
    EXPECT_TRUE(f.store(r));
    EXPECT_EQ(app::persisted::read(testing_support::read_file(path)).record, r);

    // No copy could be made: the original is never replaced.
    fs::remove(dir / "app.state.bad");
    // A folder with something in it stands where the copy would go, so neither a write nor a
    // rename can put a file there.
    fs::create_directories(dir / "app.state.bad" / "in-the-way");
    testing_support::write_file(path, partly);
    auto [frozen, also] = app::persisted::StateFile::open(path);
    EXPECT_TRUE(frozen.frozen());
    also.searched.clear();
    EXPECT_FALSE(frozen.store(also));
    EXPECT_EQ(testing_support::read_file(path), partly);
}

TEST(Presets, FactoryList) {
    i18n::set_language(i18n::Lang::English);
    const auto list = presets::factory();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Full-size JPEG");
    EXPECT_EQ(list[1].name, "Web 2048 px");
    EXPECT_EQ(list[2].name, "16-bit TIFF");
    EXPECT_TRUE(list[0].ticked);
    EXPECT_FALSE(list[1].ticked || list[2].ticked);
    EXPECT_EQ(list[0].options.quality, 95);
    EXPECT_EQ(list[0].options.long_side, std::nullopt);
    EXPECT_EQ(list[1].options.quality, 90);
    EXPECT_EQ(list[1].options.long_side, 2048u);
    EXPECT_EQ(list[1].options.template_, "{name}_{film}_{iso}_{size}");
    EXPECT_EQ(list[2].options.format, export_::ExportFormat::Tiff16);
    EXPECT_EQ(list[2].options.color_space, export_::color_space::ColorSpace::Original);
    EXPECT_EQ(list[2].options.dpi, 300u);
    // Names are looked up when factory runs, so a change of language shows in the next list.
    // English is set again for the tests that follow.
    i18n::set_language(i18n::Lang::Spanish);
    EXPECT_EQ(presets::factory()[2].name, "TIFF de 16 bits");
    i18n::set_language(i18n::Lang::English);
}

TEST(Presets, EnsureAndSettle) {
    std::vector<Preset> list;
    std::optional<std::string> selected;
    app::export_tab::ensure(selected, list);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(selected, list[0].name);

    list = {named("Été"), named("Web")};
    selected = "ÉTÉ";
    // Case is ignored beyond ASCII as well: "été" finds "Été" at 0, and ensure then corrects "ÉTÉ"
    // to the stored spelling.
    EXPECT_EQ(app::export_tab::position(list, "été"), 0u);
    app::export_tab::ensure(selected, list);
    EXPECT_EQ(selected, "Été");
    selected = "nothing like it";
    app::export_tab::ensure(selected, list);
    EXPECT_EQ(selected, "Été");

    // Settle migrates options and ticks the selected preset when none is.
    list[1].options.quality = 10;
    selected = "web";
    // A quality of 10 is raised to 60, and since neither preset is ticked, the selected Web gets
    // the tick. By the second call Web is ticked already, so selecting Été changes no tick.
    app::export_tab::settle(selected, list);
    EXPECT_EQ(selected, "Web");
    EXPECT_EQ(list[1].options.quality, 60);
    EXPECT_TRUE(list[1].ticked);
    EXPECT_FALSE(list[0].ticked);
    selected = "Été";
    app::export_tab::settle(selected, list);
    EXPECT_FALSE(list[0].ticked) << "something is ticked already";
}

}  // namespace
