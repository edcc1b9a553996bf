/*
 * Compares the command table with a hand-written copy, row by row and in order, then checks what
 * is derived from it: lookup by action, menu titles, displayed shortcuts and parsed key chords.
 * Each command ties an action to a shortcut, a text key and a menu key. A shortcut takes one of
 * several forms, and the form decides whether the menu shows the key itself or the title has to
 * carry it. The expected shortcuts are those of Linux, so CmdOrCtrl reads as Ctrl throughout.
 */
#include "app/commands/command_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "i18n/i18n.hpp"

namespace {

namespace a = app::actions;
namespace c = app::commands;
using window::Key;

// The action is kept as its debug text so that a row pins the payload too: Help(Films) and
// Help(Agents) are different rows, and ExportStyles(None) is the one without a style.
struct Row {
    const char* action;  // the debug form
    const char* shown;   // "" for no shortcut
    const char* text_key;
    const char* menu_key;
};

// The whole table as the user meets it on Linux.
const std::vector<Row> TABLE = {
    {"About", "", "menu.about", "menu.app"},
    {"CheckForUpdates", "", "menu.check_updates", "menu.app"},
    {"Settings", "Ctrl+,", "menu.settings", "menu.app"},
    {"InstallCli", "", "menu.install_cli", "menu.app"},
    {"CopyMcpPrompt", "", "menu.copy_mcp_prompt", "menu.app"},
    {"Open", "Ctrl+O", "menu.open", "menu.file"},
    {"ClearRecent", "", "menu.clear_recent", "menu.file"},
    {"Previous", "H", "menu.previous", "menu.file"},
    {"Next", "J", "menu.next", "menu.file"},
    {"SelectAll", "Ctrl+A", "menu.select_all", "menu.file"},
    {"RemoveSelected", "⌫", "menu.remove_from_list", "menu.file"},
    {"NewVariant", "F7", "menu.new_variant", "menu.file"},
    {"CloneVariant", "F8", "menu.clone_variant", "menu.file"},
    {"Save", "Ctrl+S", "menu.save", "menu.file"},
    {"Export", "Shift+Ctrl+E", "menu.export", "menu.file"},
    {"ShowInFinder", "", "menu.show_in_finder", "menu.file"},
    {"Undo", "Ctrl+Z", "menu.undo", "menu.edit"},
    {"Redo", "Shift+Ctrl+Z", "menu.redo", "menu.edit"},
    {"CopySettings", "Shift+Ctrl+C", "menu.copy_settings", "menu.edit"},
    {"PasteSettings", "Shift+Ctrl+V", "menu.paste_settings", "menu.edit"},
    {"ResetAll", "R", "menu.reset_all", "menu.edit"},
    {"NewStyle", "Shift+Ctrl+N", "menu.new_style", "menu.styles"},
    {"UpdateStyle", "", "menu.update_style", "menu.styles"},
    {"RevertStyle", "", "menu.revert_style", "menu.styles"},
    {"ImportStyles", "", "menu.import_styles", "menu.styles"},
    {"ExportStyles(None)", "", "menu.export_styles", "menu.styles"},
    {"OpenStylesFolder", "", "menu.open_styles_folder", "menu.styles"},
    {"ZoomFit", "", "menu.zoom_fit", "menu.view"},
    {"ZoomActual", "", "menu.zoom_actual", "menu.view"},
    {"ZoomIn", "Ctrl++", "menu.zoom_in", "menu.view"},
    {"ZoomOut", "Ctrl+−", "menu.zoom_out", "menu.view"},
    {"ToggleOriginal", "", "menu.show_original", "menu.view"},
    {"ToggleSplit", "Y", "menu.split", "menu.view"},
    {"TogglePanel", "D", "menu.toggle_panel", "menu.view"},
    {"ToggleLoupe", "L", "menu.toggle_loupe", "menu.view"},
    {"ToggleList", "B", "menu.toggle_list", "menu.view"},
    {"Search", "K", "menu.search", "menu.view"},
    {"Tour", "", "menu.tour", "menu.help"},
    {"Help(Start)", "Ctrl+?", "menu.start_guide", "menu.help"},
    {"Help(Glossary)", "", "menu.glossary", "menu.help"},
    {"Help(Films)", "", "menu.film_guide", "menu.help"},
    {"Help(Shortcuts)", "", "menu.shortcuts", "menu.help"},
    {"Help(Agents)", "", "menu.agents", "menu.help"},
    {"ReportProblem", "", "menu.report", "menu.help"},
    {"ContactByEmail", "", "menu.contact", "menu.help"},
};

// Order is part of the check, so a command added to the table needs its row at the same place
// here.
TEST(Commands, TableRowsWithShortcutsTextsAndMenus) {
    const std::vector<c::Command> rows = c::all();
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(rows.size(), TABLE.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(TABLE[i].action);
        EXPECT_EQ(a::debug(rows[i].action), TABLE[i].action);
        // A command without a shortcut gives no value, which is turned into the empty text used in
        // the rows above.
        EXPECT_EQ(rows[i].shortcut.shown().value_or(""), TABLE[i].shown);
        EXPECT_EQ(rows[i].text_key, TABLE[i].text_key);
        EXPECT_EQ(rows[i].menu_key, TABLE[i].menu_key);
        // Every title is in the catalog, and every accelerator parses.
        EXPECT_NE(i18n::text(rows[i].text_key), rows[i].text_key);
        rows[i].chord();
    }
}

// Lookup compares the whole action, payload included. Exporting all styles is a command, but
// exporting one given style is not, and find answers with nothing for it, just as it does for an
// action that has no row at all.
TEST(Commands, LookUpByAction) {
    EXPECT_EQ(c::of(a::Help{a::HelpTab::Agents}).text_key, "menu.agents");
    EXPECT_EQ(c::of(a::Help{a::HelpTab::Films}).text_key, "menu.film_guide");
    EXPECT_EQ(c::of(a::ExportStyles{}).text_key, "menu.export_styles");
    EXPECT_FALSE(c::find(a::ExportStyles{style::library::StyleId{"/s/A.kvstyle"}}));
    EXPECT_FALSE(c::find(a::SelectStock{film::stock::Stock::TriX400}));
}

// Where find gives back nothing, of ends the process, so it is meant for actions known to be in
// the table. EXPECT_DEATH runs the call in a child process and matches its error output as a
// pattern, hence the escaped brackets.
TEST(CommandsDeathTest, AnActionWithoutARowStops) {
    EXPECT_DEATH(c::of(a::Focus{"iso"}), R"(Focus\("iso"\) is an order of the menu bar, so it is in commands::all)");
}

// A key that is no menu accelerator, such as H, is written after the title with two spaces
// between. Open has Ctrl+O, which the menu can show by itself, so its title stays bare, as does
// that of About, which has no shortcut.
TEST(Commands, MenuTextCarriesKeysTheMenuCannot) {
    i18n::set_language(i18n::Lang::English);
    EXPECT_EQ(c::of(a::Previous{}).menu_text(), "Previous Photo  H");
    EXPECT_EQ(c::of(a::RemoveSelected{}).menu_text(), "Remove from List  ⌫");
    EXPECT_EQ(c::of(a::Open{}).menu_text(), "Open…");
    EXPECT_EQ(c::of(a::About{}).menu_text(), "About Kavrik");
    // An empty shown key still counts as a key: the two spaces are added with nothing after them.
    const c::Command blank{a::Next{}, {c::Shown{""}}, "menu.next", "menu.file"};
    EXPECT_EQ(blank.menu_text(), "Next Photo  ");
}

// Modifiers are shown in the fixed order Shift, Ctrl, Alt, however they were written, and
// CmdOrCtrl together with Ctrl gives a single Ctrl. The key appears as the character it types:
// Shift with Slash becomes ? and the Shift is dropped, so "Shift+CmdOrCtrl+Slash" reads Ctrl+?,
// while Slash alone stays /. Minus is shown as the longer minus sign, not the hyphen of the
// accelerator text.
TEST(Commands, ShownShortcuts) {
    const std::vector<std::pair<c::Shortcut, std::string>> cases = {
        {{c::Accelerator{"Shift+CmdOrCtrl+Slash"}}, "Ctrl+?"},
        {{c::KeyAccelerator{"CmdOrCtrl+-"}}, "Ctrl+−"},
        {{c::Accelerator{"CmdOrCtrl+Shift+Z"}}, "Shift+Ctrl+Z"},        // written in another order
        {{c::Accelerator{"Alt+CmdOrCtrl+Ctrl+Shift+X"}}, "Shift+Ctrl+Alt+X"},  // Ctrl once
        {{c::Accelerator{"Slash"}}, "/"},
        {{c::Accelerator{"CmdOrCtrl+Equal"}}, "Ctrl++"},
        {{c::Accelerator{"Minus"}}, "−"},
        {{c::Plain{Key::ArrowDown}}, "⏷"},
        {{c::Plain{Key::ArrowLeft}}, "⏴"},
        {{c::Plain{Key::Minus}}, "−"},
        {{c::Plain{Key::Backslash}}, "\\"},
        {{c::Plain{Key::Escape}}, "Escape"},
        {{c::Plain{Key::F7}}, "F7"},
        {{c::Shown{"⌫"}}, "⌫"},
    };
    // The fallback text equals none of the expected ones, so a shortcut that shows nothing can't
    // pass unnoticed.
    for (const auto& [shortcut, text] : cases) EXPECT_EQ(shortcut.shown().value_or("(none)"), text) << text;
    EXPECT_FALSE(c::Shortcut{c::NoShortcut{}}.shown());
}

// A plus sign both separates the parts and can be the key itself: "CmdOrCtrl++" is Ctrl with Plus,
// while "CmdOrCtrl+" has no key and is refused. An unknown modifier or key name also yields no
// chord instead of a partial one.
TEST(Commands, AcceleratorsParseIntoKeyChords) {
    using window::Modifiers;
    // by_character is passed to the parser and has to come back as the last field of the chord;
    // the rows that set it are those for plus and minus.
    struct Case {
        const char* text;
        bool by_character;
        std::optional<c::KeyChord> chord;
    };
    const std::vector<Case> cases = {
        {"CmdOrCtrl+O", false, c::KeyChord{Modifiers{.ctrl = true}, Key::O, false}},
        {"Shift+CmdOrCtrl+Slash", false, c::KeyChord{Modifiers{.ctrl = true, .shift = true}, Key::Slash, false}},
        {"CmdOrCtrl+Comma", false, c::KeyChord{Modifiers{.ctrl = true}, Key::Comma, false}},
        {"F8", false, c::KeyChord{Modifiers{}, Key::F8, false}},
        {"CmdOrCtrl++", true, c::KeyChord{Modifiers{.ctrl = true}, Key::Plus, true}},
        {"CmdOrCtrl+-", true, c::KeyChord{Modifiers{.ctrl = true}, Key::Minus, true}},
        {"CmdOrCtrl+", false, std::nullopt},
        {"Hyper+O", false, std::nullopt},
        {"CmdOrCtrl+Ü", false, std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(c::parse_accelerator(k.text, k.by_character), k.chord) << k.text;
}

}  // namespace
