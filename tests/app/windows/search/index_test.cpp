// The search box's index: film, style, develop-row and command entries over
// small selections, and the value entries of a query ending in a number.
#include "app/windows/search/index.hpp"

#include <gtest/gtest.h>

#include "app/commands/menu.hpp"
#include "app/windows/search/gather.hpp"
#include "app/windows/search/values.hpp"
#include "i18n/i18n.hpp"

namespace app::omnibox {
namespace {

using film::params::FilmParams;
using film::params::Output;
using film::stock::Stock;
using index::Entry;
using index::Group;
namespace a = actions;

// Sets the language before each test because the expected names, notes and numbers are literal
// English text, and PlacesAndValues leaves the process in Spanish when it ends.
class SearchIndex : public testing::Test {
protected:
    void SetUp() override { i18n::set_language(i18n::Lang::English); }
};

// Looks a setting up by its panel key, the same key that appears after "row:" in an entry's id.
// The key must be one the panel has: the result is a reference, so there is no way to hand back
// "not found", and the message names the key.
const panel::rows::Row& row(std::string_view key) {
    const panel::rows::Row* r = panel::rows::find(key);
    EXPECT_NE(r, nullptr) << key;
    return *r;
}

// Starting parameters for a photo on this film. Tests change only the fields they check, so the
// rest stays consistent with the film.
FilmParams photo(Stock stock) { return FilmParams::defaults_for(stock); }

TEST_F(SearchIndex, WithoutASelectionEverythingButTheCommandsWaitsForAPhoto) {
    // The order matters: the checks below use index 0 for no film and index 1 for Portra, and the
    // entries come back in the order listed.
    const std::vector<std::pair<Stock, std::string>> listed = {{Stock::None, "No film"},
                                                                {Stock::Portra400, "Kodak Portra 400"}};
    // The second argument says whether a photo is selected. It alone decides enabled and note
    // here, as the second call with true over the same list shows.
    const std::vector<Entry> films = index::film_entries(listed, false);
    ASSERT_EQ(films.size(), 2u);
    for (const Entry& e : films) {
        EXPECT_FALSE(e.enabled);
        EXPECT_EQ(e.note, "Open a photo to adjust this");
    }
    EXPECT_EQ(films[1].id, "film:portra400");
    EXPECT_EQ(films[1].detail, "Film") << "the word film finds every film";
    EXPECT_EQ(films[1].value, "NEGATIVE");
    EXPECT_FALSE(films[0].value) << "no film has no tag";
    // A disabled entry still carries its action; enabled is a separate flag that whoever runs the
    // entry has to look at.
    EXPECT_EQ(films[1].actions, (std::vector<a::Action>{a::SelectStock{Stock::Portra400}}));

    // An empty selection with no output tab still gives the control and its options, all disabled,
    // so the search can list what the program offers before a photo is open.
    const std::vector<Entry> format = index::row_entries(row("format"), {}, std::nullopt);
    ASSERT_FALSE(format.empty());
    for (const Entry& e : format) {
        EXPECT_FALSE(e.enabled) << e.id;
        EXPECT_EQ(e.note, "Open a photo to adjust this") << e.id;
    }
    // The control's value is read from the selected photos, so with none selected it is absent and
    // not a default.
    EXPECT_FALSE(format[0].value);

    const std::vector<Entry> enabled = index::film_entries(listed, true);
    EXPECT_TRUE(enabled[0].enabled);
    EXPECT_FALSE(enabled[0].note);
}

TEST_F(SearchIndex, StylesCarryTheirDigitUpToNine) {
    std::vector<index::StyleRef> styles;
    // Paths and names count from 0 while keys count from 1: the style at index 0 gets key "1",
    // index 8 gets "9", and index 9 would need two digits and gets none.
    for (int i = 0; i < 10; ++i) styles.push_back({{"/s/" + std::to_string(i) + ".kvstyle"}, "Style " + std::to_string(i)});
    const std::vector<Entry> entries = index::style_entries(styles, true);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0].key, "1");
    EXPECT_EQ(entries[8].key, "9");
    EXPECT_FALSE(entries[9].key) << "the tenth style has no key";
    // The id is built from the file path and not the name, so two styles with the same name remain
    // distinct entries.
    EXPECT_EQ(entries[0].id, "style:/s/0.kvstyle");
    EXPECT_EQ(entries[0].group, Group::Styles);
}

TEST_F(SearchIndex, TheControlShowsTheValueTheSelectionShares) {
    // The variable a does not get in the way of the namespace alias a: before :: the compiler
    // looks up only namespaces, types and templates, so a::Action below still means
    // actions::Action.
    FilmParams a = photo(Stock::Portra400), b = a, c = a;
    // The field holds a logarithmic position, not the ISO itself: 100 × 2^(60 / 20) = 800, which
    // is the value expected below.
    a.iso = b.iso = c.iso = 60.0f;
    // The vector holds copies, so changing c.iso further down leaves this selection uniform for
    // the later checks.
    const std::vector<FilmParams> same = {a, b, c};
    const std::vector<Entry> iso = index::row_entries(row("iso"), same, Output::Print);
    ASSERT_EQ(iso.size(), 1u) << "a slider has no options";
    const Entry& control = iso[0];
    EXPECT_EQ(control.id, "row:iso");
    EXPECT_EQ(control.name, "ISO");
    EXPECT_EQ(control.value, "800");
    EXPECT_EQ(control.key, "I");
    EXPECT_EQ(control.context, "Grain");
    EXPECT_EQ(control.keywords, "sensitivity speed asa");
    EXPECT_EQ(control.actions, (std::vector<a::Action>{a::Focus{"iso"}}));
    EXPECT_TRUE(control.enabled);

    c.iso = 40.0f;
    const std::vector<FilmParams> differ = {a, b, c};
    // Two photos at 60 and one at 40 share no value, and an en dash takes the place of the number.
    EXPECT_EQ(index::row_entries(row("iso"), differ, Output::Print)[0].value, "\u2013");
    EXPECT_EQ(index::row_entries(row("stock"), same, Output::Print)[0].key, "F");
    EXPECT_EQ(index::row_entries(row("format"), same, Output::Print)[0].key, "T");
}

TEST_F(SearchIndex, RowsThatApplyToNoSelectedPhoto) {
    const std::vector<FilmParams> bw = {photo(Stock::TriX400)};
    // The film is black and white, so grain color has no effect on it. The control is still
    // listed, alone, with a note giving the reason.
    const std::vector<Entry> color = index::row_entries(row("grain_color"), bw, Output::Print);
    ASSERT_EQ(color.size(), 1u);
    EXPECT_TRUE(color[0].enabled) << "it still takes the user to the control";
    EXPECT_EQ(color[0].note, "Black-and-white film grain has no color");

    // A filter applies to black and white only; its options cannot be chosen.
    const std::vector<FilmParams> colour = {photo(Stock::Portra400)};
    const std::vector<Entry> filter = index::row_entries(row("filter"), colour, Output::Print);
    // Without options the loop below would check nothing and pass, so their presence is asserted
    // first.
    ASSERT_GT(filter.size(), 1u);
    EXPECT_TRUE(filter[0].enabled);
    // Index 0 is the control, which stays enabled so it can be reached. The options start at 1 and
    // are disabled, because choosing one would set something the photo cannot use.
    for (std::size_t i = 1; i < filter.size(); ++i) {
        EXPECT_FALSE(filter[i].enabled);
        EXPECT_EQ(filter[i].note, "Color filters are for black and white");
    }

    // Without toning its strength does nothing, and no note says why.
    EXPECT_TRUE(index::row_entries(row("toning_strength"), bw, Output::Print).empty());
}

TEST_F(SearchIndex, RowsOfAnotherOutputTabSwitchToItFirst) {
    FilmParams printed = photo(Stock::Portra400);
    printed.output = Output::Print;
    const std::vector<FilmParams> selected = {printed};
    // The last argument is the output tab being shown. The scanner belongs to the Scan tab, so
    // asking from Print exercises the switch.
    const std::vector<Entry> scanner = index::row_entries(row("scanner"), selected, Output::Print);
    ASSERT_EQ(scanner.size(), 4u) << "the control and its three scanners";
    EXPECT_TRUE(scanner[0].enabled) << "it would apply on the Scan tab";
    EXPECT_EQ(scanner[0].context, "Print \u203A Scan");
    // The comparison covers order as well: the tab is selected before the focus, since the
    // scanner's control belongs to the Scan tab.
    EXPECT_EQ(scanner[0].actions, (std::vector<a::Action>{a::SelectOutput{Output::Scan}, a::Focus{"scanner"}}));
    EXPECT_EQ(scanner[2].name, "Frontier SP-3000");
    EXPECT_EQ(scanner[2].detail, "Scanner");
    // An option's id joins the row's key and the choice's own key, not its displayed name, so it
    // does not change with the language.
    EXPECT_EQ(scanner[2].id, "option:scanner=frontier");
    EXPECT_EQ(scanner[2].group, Group::Options);
    // An option sets its choice first and then focuses the row. Unlike the control's entry, it
    // carries no separate tab switch.
    EXPECT_EQ(scanner[2].actions, (std::vector<a::Action>{a::SetChoice{"scanner", "frontier"}, a::Focus{"scanner"}}));
    EXPECT_TRUE(scanner[2].enabled);

    // On the scan tab already, nothing to switch.
    EXPECT_EQ(index::row_entries(row("scanner"), selected, Output::Scan)[0].actions,
              (std::vector<a::Action>{a::Focus{"scanner"}}));
}

TEST_F(SearchIndex, PlacesAndValues) {
    // A place is the panel section, followed by the heading within it when the row has one; "film"
    // rows such as curve show the section alone.
    EXPECT_EQ(index::place(row("softness")), "Grain \u203A Appearance");
    EXPECT_EQ(index::place(row("chroma_nr")), "Print \u203A Scan");
    EXPECT_EQ(index::place(row("grade")), "Print \u203A Contrast and exposure");
    EXPECT_EQ(index::place(row("curve")), "Film");
    EXPECT_EQ(index::place(row("format")), "Negative");

    FilmParams p = photo(Stock::Portra400);
    // 100 on the logarithmic scale reads as 100 × 2^(100 / 20) = 3200.
    p.iso = 100.0f;
    p.film_color = 40.0f;
    // Shown as a distance from the middle of the scale: 62 − 50 = +12.
    p.highlights = 62.0f;
    p.shot_ev = 0.5f;
    // Zero push still gets a sign and reads "+0", as the table below expects.
    p.push = 0;
    p.expired_years = 3.0f;
    p.scanner = film::params::Scanner::Frontier;
    const std::pair<std::string_view, std::string> cases[] = {
        {"iso", "3200"},       {"film_color", "40%"}, {"highlights", "+12"}, {"shot_ev", "+0.5"},
        {"push", "+0"},        {"expired_years", "3 years"}, {"scanner", "Frontier SP-3000"},
        {"stock", "Kodak Portra 400"},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(index::value_of(row(key), p), text) << key;
    EXPECT_EQ(index::value_of(row("stock"), photo(Stock::None)), "No film");
    p.push = -1;
    // Push is written with the ASCII hyphen, whereas the exposure below uses the true minus sign
    // U+2212. Text compared with either has to use the right character.
    EXPECT_EQ(index::value_of(row("push"), p), "-1");
    // The language is process-wide, so this outlives the test; the fixture's SetUp puts English
    // back for the next test that uses it.
    i18n::set_language(i18n::Lang::Spanish);
    p.shot_ev = -1.5f;
    EXPECT_EQ(index::value_of(row("shot_ev"), p), "\u22121,5") << "the decimal comma in Spanish";
}

TEST_F(SearchIndex, CommandsAsTheMenuShowsThem) {
    // Only has_selection is set, so the first list is built without an updater and the second
    // differs from it by that one flag.
    menu::MenuState menu;
    menu.has_selection = true;
    std::vector<Entry> commands = order_entries(menu);
    // Captures commands by reference, so after the list is rebuilt below it searches the new one.
    // Iterators and references taken earlier, such as open, must not be used past that point.
    auto find = [&](std::string_view id) {
        return std::find_if(commands.begin(), commands.end(), [&](const Entry& e) { return e.id == id; });
    };
    ASSERT_NE(find("order:menu.open"), commands.end());
    const Entry& open = *find("order:menu.open");
    EXPECT_EQ(open.name, "Open…");
    EXPECT_EQ(open.context, "File");
    EXPECT_EQ(open.key, "Ctrl+O");
    EXPECT_EQ(open.keywords, "photos folder import");
    EXPECT_EQ(open.group, Group::Commands);
    EXPECT_EQ(find("order:menu.search"), commands.end());
    EXPECT_EQ(find("order:menu.clear_recent"), commands.end());
    EXPECT_EQ(find("order:menu.check_updates"), commands.end()) << "no updater";
    menu.has_updater = true;
    commands = order_entries(menu);
    EXPECT_NE(find("order:menu.check_updates"), commands.end());
}

// Derives from SearchIndex to inherit its English SetUp, and adds the full index that value
// entries are made from.
class ValueEntries : public SearchIndex {
protected:
    // Joins the entries of every panel row, in panel order, as seen from the Print tab. An empty
    // selection gives the disabled entries, which the test for "no photo, no value" relies on.
    std::vector<Entry> index_over(const std::vector<FilmParams>& selected) {
        std::vector<Entry> out;
        for (const panel::rows::Row& r : panel::rows::all())
            for (Entry& e : index::row_entries(r, selected, Output::Print)) out.push_back(std::move(e));
        return out;
    }
};

TEST_F(ValueEntries, IsoEightHundredSetsTheIso) {
    const std::vector<FilmParams> selected = {photo(Stock::Portra400)};
    // Takes the query already split into words and number. The words choose among the controls in
    // the index, and the selection supplies the current value and whether the setting applies.
    const std::vector<Entry> made = values::entries("iso", "800", index_over(selected), selected);
    ASSERT_EQ(made.size(), 1u);
    const Entry& e = made[0];
    EXPECT_EQ(e.name, "800");
    EXPECT_EQ(e.detail, "ISO") << "shown as ISO → 800";
    EXPECT_EQ(e.value, "400") << "the photo's ISO now";
    EXPECT_EQ(e.key, "I");
    EXPECT_EQ(e.id, "row:iso") << "it replaces the control in its group";
    // The action keeps the number as text, so reading it is left to the setting when the entry is
    // run; the focus follows to show the result.
    EXPECT_EQ(e.actions, (std::vector<a::Action>{a::TypeSetting{"iso", "800"}, a::Focus{"iso"}}));
    EXPECT_TRUE(e.enabled);

    EXPECT_TRUE(values::entries("iso", "800", index_over({}), {}).empty()) << "no photo, no value";
    EXPECT_TRUE(values::entries("format", "2", index_over(selected), selected).empty()) << "a choice takes no number";
}

TEST_F(ValueEntries, ANumberBeyondTheRangeShowsWhatTheSettingTakes) {
    const std::vector<FilmParams> selected = {photo(Stock::Portra400)};
    const std::vector<Entry> index = index_over(selected);
    // 150 is beyond the range, so the entry's name shows the nearest value the setting takes,
    // 100%. Such an inexact entry survives only because no other setting takes the number exactly.
    const std::vector<Entry> over = values::entries("softness", "150", index, selected);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].name, "100%") << "inexact, but the only one";
    EXPECT_EQ(over[0].actions[0], (a::Action{a::TypeSetting{"softness", "150"}})) << "the number as typed";

    // "color 40": the film's and the grain's colour both take 40 exactly; on
    // a photo without film only the grain's applies, the film's is disabled
    // and says why.
    const std::vector<FilmParams> none = {photo(Stock::None)};
    const std::vector<Entry> both = values::entries("color", "40", index_over(none), none);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].id, "row:grain_color") << "enabled first at the same score";
    EXPECT_TRUE(both[0].enabled);
    EXPECT_EQ(both[1].id, "row:film_color");
    EXPECT_FALSE(both[1].enabled);
    EXPECT_EQ(both[1].note, "Choose a film to use this control");
    EXPECT_EQ(both[1].name, "40%");
}

TEST_F(ValueEntries, AnExactValueDropsTheInexactOnes) {
    // "exposure 3": the print's exposure stops at +1 and goes; the in-camera
    // exposure and the grade (its heading says exposure) take 3. With
    // "exposure 1" all three fit, best score first.
    const std::vector<FilmParams> selected = {photo(Stock::Portra400)};
    const std::vector<Entry> index = index_over(selected);
    // Puts id and shown value in one string, so a single comparison checks which settings remain,
    // their order and how each writes the number: exposures with a sign, the grade without.
    auto ids = [&](std::string_view number) {
        std::vector<std::string> out;
        for (const Entry& e : values::entries("exposure", number, index, selected)) out.push_back(e.id + " " + e.name);
        return out;
    };
    EXPECT_EQ(ids("3"), (std::vector<std::string>{"row:shot_ev +3", "row:grade 3"}));
    EXPECT_EQ(ids("1"), (std::vector<std::string>{"row:print_ev +1", "row:shot_ev +1", "row:grade 1"}));
}

}  // namespace
}  // namespace app::omnibox
