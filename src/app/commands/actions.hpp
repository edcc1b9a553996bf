#pragma once
// The window's commands. Every command, whatever its source (the menu bar, a
// shortcut, the search box, a panel's button, a dropped file, an agent's
// "open"), is one Action value carried out by the one dispatcher
// (commands/dispatcher.hpp). The variants are listed in a fixed order, which the
// debug names, the command table and the style actions' hand-over follow.
//
//   act(app::actions::Action{app::actions::SelectStock{Stock::TriX400}});
//   if (action == Action{Next{}}) ...
//
// An Action owns its payload; copies are deep. Setting keys and choice words
// are static texts of the settings table, never owned strings.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/windows/help/tab.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "style/library.hpp"

namespace app::actions {

namespace fs = std::filesystem;
using film::params::Output;
using film::stock::Stock;
using help::HelpTab;
using style::library::StyleId;

// Paths compared as paths: component by component, so doubled separators, a
// trailing separator and inner "." make no difference.
bool same_paths(const std::vector<fs::path>& a, const std::vector<fs::path>& b);

struct Open {  // choose photos or folders in the open dialog and add them
    bool operator==(const Open&) const = default;
};
struct AddPaths {  // add these files and folders (style files are imported)
    std::vector<fs::path> paths;
    bool operator==(const AddPaths& o) const { return same_paths(paths, o.paths); }
};
struct ClearRecent {  // empty the list of recently opened paths
    bool operator==(const ClearRecent&) const = default;
};
struct Previous {  // the previous visible photo becomes the selection
    bool operator==(const Previous&) const = default;
};
struct Next {  // the next visible photo becomes the selection
    bool operator==(const Next&) const = default;
};
struct SelectAll {  // select every visible photo
    bool operator==(const SelectAll&) const = default;
};
struct RemoveSelected {  // take the selected photos out of the list (files untouched)
    bool operator==(const RemoveSelected&) const = default;
};
struct NewVariant {  // a variant of each selected photo with the settings for new photos
    bool operator==(const NewVariant&) const = default;
};
struct CloneVariant {  // a variant of each selected photo with its own settings and style
    bool operator==(const CloneVariant&) const = default;
};
struct ToggleList {  // show or hide the photo list
    bool operator==(const ToggleList&) const = default;
};
struct Save {  // save the edited photo over its original (a hand-over copy)
    bool operator==(const Save&) const = default;
};
struct Export {  // export the selection with the ticked export presets
    bool operator==(const Export&) const = default;
};
struct ShowInFinder {  // reveal the file last written by an export
    bool operator==(const ShowInFinder&) const = default;
};
struct About {  // show the About panel
    bool operator==(const About&) const = default;
};
struct InstallCli {  // install the command-line link
    bool operator==(const InstallCli&) const = default;
};
struct CopyMcpPrompt {  // put the agent set-up prompt on the clipboard
    bool operator==(const CopyMcpPrompt&) const = default;
};
struct Undo {  // undo one session step
    bool operator==(const Undo&) const = default;
};
struct Redo {  // redo one session step
    bool operator==(const Redo&) const = default;
};
struct CopySettings {  // copy the primary photo's settings and style
    bool operator==(const CopySettings&) const = default;
};
struct PasteSettings {  // paste the copied settings onto the selection
    bool operator==(const PasteSettings&) const = default;
};
struct ResetAll {  // reset every setting of the selection
    bool operator==(const ResetAll&) const = default;
};
struct SelectStock {  // switch the selection to this stock
    Stock stock = Stock::None;
    bool operator==(const SelectStock&) const = default;
};
struct SelectOutput {  // switch the selection's print stage
    Output output = Output::Print;
    bool operator==(const SelectOutput&) const = default;
};
struct ApplyStyle {  // apply this library style to the selection
    StyleId style;
    bool operator==(const ApplyStyle& o) const;
};
struct NewStyle {  // save the current settings as a new style
    bool operator==(const NewStyle&) const = default;
};
struct UpdateStyle {  // write the current settings into the applied style
    bool operator==(const UpdateStyle&) const = default;
};
struct RevertStyle {  // return the selection to the applied style's settings
    bool operator==(const RevertStyle&) const = default;
};
struct RenameStyle {  // rename this style
    StyleId style;
    bool operator==(const RenameStyle& o) const;
};
struct DuplicateStyle {  // duplicate this style
    StyleId style;
    bool operator==(const DuplicateStyle& o) const;
};
struct MoveStyle {  // move this style to a place in the library's order
    StyleId style;
    std::size_t index = 0;
    bool operator==(const MoveStyle& o) const;
};
struct ApplyStyleAt {  // apply the style at this place (from 0) of the styles list as shown
    std::size_t index = 0;
    bool operator==(const ApplyStyleAt&) const = default;
};
struct DeleteStyle {  // delete this style (its file to the Trash)
    StyleId style;
    bool operator==(const DeleteStyle& o) const;
};
struct ShowStyleInFinder {  // reveal this style's file
    StyleId style;
    bool operator==(const ShowStyleInFinder& o) const;
};
struct ImportStyles {  // choose style files to import
    bool operator==(const ImportStyles&) const = default;
};
struct ImportStyleFiles {  // import these style files
    std::vector<fs::path> paths;
    bool operator==(const ImportStyleFiles& o) const { return same_paths(paths, o.paths); }
};
struct ExportStyles {  // export one style, or choose styles to export when none
    std::optional<StyleId> style;
    bool operator==(const ExportStyles& o) const;
};
struct OpenStylesFolder {  // open the style library's folder
    bool operator==(const OpenStylesFolder&) const = default;
};
struct ZoomFit {  // fit the photo to the viewer
    bool operator==(const ZoomFit&) const = default;
};
struct ZoomActual {  // show the photo at 100 %
    bool operator==(const ZoomActual&) const = default;
};
struct ZoomIn {  // the next zoom level up
    bool operator==(const ZoomIn&) const = default;
};
struct ZoomOut {  // the next zoom level down
    bool operator==(const ZoomOut&) const = default;
};
struct ToggleOriginal {  // show the photo without the film, or with it again
    bool operator==(const ToggleOriginal&) const = default;
};
struct ToggleSplit {  // split view on or off
    bool operator==(const ToggleSplit&) const = default;
};
struct TogglePanel {  // show or hide the side panel
    bool operator==(const TogglePanel&) const = default;
};
struct ToggleLoupe {  // open or close the loupe
    bool operator==(const ToggleLoupe&) const = default;
};
struct ToggleExportTab {  // switch the side panel between its Edit and Export tabs
    bool operator==(const ToggleExportTab&) const = default;
};
struct Focus {  // keyboard focus to the develop tab's control of this setting
    std::string_view key;
    bool operator==(const Focus&) const = default;
};
struct ResetSetting {  // this one setting of the selection back to its default
    std::string_view key;
    bool operator==(const ResetSetting&) const = default;
};
struct TypeSetting {  // a value typed on a focused control
    std::string_view key;
    std::string text;
    std::vector<std::uint64_t> photos{};  // the photos it was typed for; empty: the selection
    bool operator==(const TypeSetting&) const = default;
};
struct SetChoice {  // an enumerated setting to the choice with this word
    std::string_view key;
    std::string_view word;
    bool operator==(const SetChoice&) const = default;
};
struct Search {  // open the search box
    bool operator==(const Search&) const = default;
};
struct Tour {  // start the welcome tour
    bool operator==(const Tour&) const = default;
};
struct Help {  // open (or close) the Help window on this tab
    HelpTab tab = HelpTab::Start;
    bool operator==(const Help&) const = default;
};
struct ReportProblem {  // open the Report a Problem window
    bool operator==(const ReportProblem&) const = default;
};
struct ContactByEmail {  // a new e-mail to the maker in the mail application
    bool operator==(const ContactByEmail&) const = default;
};
struct Settings {  // open the Settings window
    bool operator==(const Settings&) const = default;
};
struct CheckForUpdates {  // ask the updater to look for a new version
    bool operator==(const CheckForUpdates&) const = default;
};

// Two actions are equal when they are the same variant with equal payloads.
using Action =
    std::variant<Open, AddPaths, ClearRecent, Previous, Next, SelectAll, RemoveSelected, NewVariant, CloneVariant,
                 ToggleList, Save, Export, ShowInFinder, About, InstallCli, CopyMcpPrompt, Undo, Redo, CopySettings,
                 PasteSettings, ResetAll, SelectStock, SelectOutput, ApplyStyle, NewStyle, UpdateStyle, RevertStyle,
                 RenameStyle, DuplicateStyle, MoveStyle, ApplyStyleAt, DeleteStyle, ShowStyleInFinder, ImportStyles,
                 ImportStyleFiles, ExportStyles, OpenStylesFolder, ZoomFit, ZoomActual, ZoomIn, ZoomOut,
                 ToggleOriginal, ToggleSplit, TogglePanel, ToggleLoupe, ToggleExportTab, Focus, ResetSetting,
                 TypeSetting, SetChoice, Search, Tour, Help, ReportProblem, ContactByEmail, Settings,
                 CheckForUpdates>;

inline constexpr std::size_t COUNT = std::variant_size_v<Action>;
static_assert(COUNT == 57, "the window has fifty-seven commands");

// The variant's name ("Next", "SelectStock").
std::string_view name(const Action& action);

// The name, then the payload in parentheses for variants that carry one:
// SelectStock(Portra400), Help(Films), AddPaths(["/a", "/b"]),
// TypeSetting("iso", "400"), ExportStyles(None), MoveStyle(StyleId("/s/A.kvstyle"), 2).
std::string debug(const Action& action);

// True for the fourteen style actions, ApplyStyle to OpenStylesFolder.
bool is_style_action(const Action& action);

// The values the About panel shows.
struct AboutValues {
    std::string name;     // "Kavrik"
    std::string version;  // "0.8.0"
    std::string rights;   // menu.about_copyright, filled
    std::string address;  // the maker's web address
    std::string credits;  // menu.about_credits and menu.about_trademarks, an empty line between
    std::span<const std::uint8_t> icon;  // the 512 × 512 PNG of the application icon
};
AboutValues about_values();

// "mailto:{address}?subject={subject}" with the subject "Kavrik 0.8.0",
// percent-encoded byte by byte (RFC 3986 unreserved characters kept).
std::string contact_mailto();

// Every byte outside A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex).
std::string percent_encoded(std::string_view text);

// The agent set-up prompt for the executable at `path` (a canonical path;
// invalid UTF-8 replaced), ending with a line feed.
std::string mcp_prompt(const fs::path& executable);

}  // namespace app::actions
