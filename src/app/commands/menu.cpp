/*
 * Turns a snapshot of the app state into the menu bar. menu_state() reads the session,
 * preferences, style library and platform and copies what the menus need into a MenuState; bar()
 * then builds the menus from that value without going back to the State. Items of the command
 * table pass through command(), which asks words() for a changing title and enabled() for whether
 * the item can be chosen. Film, style and recent-file rows are put together separately, with their
 * own enabled and checked rules. Nothing here carries out an action: an item only holds the Action
 * or Standard to perform.
 */
#include "app/commands/menu.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <unicode/utf8.h>

#include "app/commands/built.hpp"
#include "app/commands/command_table.hpp"
#include "app/document/host.hpp"
#include "export/options.hpp"
#include "file/file.hpp"
#include "i18n/catalog.hpp"
#include "i18n/i18n.hpp"

namespace app::menu {

namespace {

namespace a = actions;
using a::HelpTab;

// Counts code points, the "…" included. recent_title() splits the same budget by hand as 21 + 1 +
// 10 = 32, so a change here needs new numbers there.
constexpr std::size_t MENU_CHARS = 32;

// Byte offsets of the code points of a UTF-8 text (invalid bytes count one each).
std::vector<std::size_t> char_starts(std::string_view text) {
    // One entry per code point, so the size is the length in characters and starts[n] is the byte
    // length of the first n characters. "aéb" gives 0, 1, 3, because "é" takes two bytes.
    std::vector<std::size_t> starts;
    int32_t at = 0;
    while (at < int32_t(text.size())) {
        starts.push_back(std::size_t(at));
        UChar32 c = 0;
        // The macro moves `at` past the code point it reads, which is what ends the loop; `c` is
        // only there because the macro must write the character somewhere.
        U8_NEXT(text.data(), at, int32_t(text.size()), c);
    }
    return starts;
}

// Keeps a cut title from ending in a blank before its "…". Only these four ASCII characters are
// removed; the result is a view into the caller's text, and is empty when the text is all blanks.
std::string_view trim_end(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

Item separator() {
    Item it;
    it.kind = Item::Kind::Separator;
    return it;
}

// Such an item has no Action: the window acts on `standard` instead. The shortcut is formatted
// through the same Shortcut type as the command table's, so both kinds look alike in the column.
Item standard(Standard which, std::string_view key) {
    Item it;
    it.kind = Item::Kind::Standard;
    it.standard = which;
    it.title = std::string(i18n::text(key));
    if (std::optional<std::string_view> accelerator = accelerator_of(which))
        it.shortcut = commands::Shortcut{commands::Accelerator{*accelerator}}.shown();
    return it;
}

Item submenu(std::string_view key, std::vector<Item> items, bool enabled = true) {
    Item it;
    it.kind = Item::Kind::Submenu;
    it.title = std::string(i18n::text(key));
    it.items = std::move(items);
    it.enabled = enabled;
    return it;
}

// An item of the command table, titled and enabled by the state. Every
// shortcut goes in the shortcut column, plain keys too: drawn in the
// window, the menu has room for what a native one could not carry.
Item command(const MenuState& state, Action action) {
    // The title and the enabled state are worked out before `action` is moved into the item at the
    // end; moving it earlier would leave them reading a moved-from value.
    const commands::Command row = commands::of(action);
    Item it;
    it.title = state.words(action).value_or(std::string(i18n::text(row.text_key)));
    it.shortcut = row.shortcut.shown();
    it.enabled = state.enabled(action);
    it.action = std::move(action);
    return it;
}

// Groups are found by comparing each film's tag with that of the film just before it. The list
// must therefore arrive with equal tags side by side: tags A, A, B give one separator, but A, B, A
// give two.
std::vector<Item> film_items(const MenuState& state) {
    std::vector<Item> items;
    std::optional<std::string_view> last_tag;
    for (std::size_t i = 0; i < state.films.size(); ++i) {
        const auto& [stock, label] = state.films[i];
        const std::optional<std::string_view> tag = film::stock::tag(stock);
        // The test on `i` stops a separator from opening the menu when the first film has a tag,
        // since `last_tag` starts out empty.
        if (i > 0 && tag != last_tag) items.push_back(separator());
        last_tag = tag;
        Item it;
        it.kind = Item::Kind::Check;
        it.title = label;
        it.action = a::SelectStock{stock};
        it.enabled = state.has_selection;
        // An empty common_stock equals no stock, so nothing is checked when the selection is empty
        // or mixes films.
        it.checked = state.common_stock == stock;
        items.push_back(std::move(it));
    }
    return items;
}

std::vector<Item> style_items(const MenuState& state) {
    std::vector<Item> items;
    for (const StyleItem& s : state.styles) {
        Item it;
        it.kind = Item::Kind::Check;
        it.title = short_(s.name);
        it.action = a::ApplyStyle{s.id};
        // Asks only whether applying styles is built, not whether a photo is selected. bar()
        // derives the state of the whole submenu from this flag.
        it.enabled = commands::built(*it.action);
        // Compared by file path, not by name, so two styles with the same name are not both
        // checked.
        it.checked = state.applied && file::same_path(state.applied->path.path, s.id.path);
        items.push_back(std::move(it));
    }
    return items;
}

// The list is never empty: with no recent files it still holds the separator and Clear Recent,
// which Rule then disables.
std::vector<Item> recent_items(const MenuState& state) {
    std::vector<Item> items;
    for (const fs::path& path : state.recent) {
        Item it;
        it.title = recent_title(path);
        it.action = a::AddPaths{{path}};
        items.push_back(std::move(it));
    }
    items.push_back(separator());
    items.push_back(command(state, a::ClearRecent{}));
    return items;
}

// The enabled table: every action not named here is always enabled.
struct Rule {
    const MenuState& s;
    bool operator()(const a::ClearRecent&) const { return !s.recent.empty(); }
    bool operator()(const a::Previous&) const { return s.photos_listed; }
    bool operator()(const a::Next&) const { return s.photos_listed; }
    bool operator()(const a::SelectAll&) const { return s.photos_listed; }
    bool operator()(const a::ToggleList&) const { return s.photos_listed; }
    bool operator()(const a::RemoveSelected&) const { return s.has_selection; }
    bool operator()(const a::NewVariant&) const { return s.can_make_variants; }
    bool operator()(const a::CloneVariant&) const { return s.can_make_variants; }
    bool operator()(const a::Save&) const { return s.can_save; }
    bool operator()(const a::Export&) const {
        return s.has_selection && !s.presets.empty() && !s.export_winding_down;
    }
    bool operator()(const a::ShowInFinder&) const { return s.exported_file; }
    bool operator()(const a::PasteSettings&) const { return s.clipboard_full; }
    bool operator()(const a::UpdateStyle&) const {
        // Updating needs a single set of settings for the whole selection, hence the extra test on
        // selection_differs. Reverting has no such condition.
        return s.applied && s.applied->changed && !s.selection_differs;
    }
    bool operator()(const a::RevertStyle&) const { return s.applied && s.applied->changed; }
    bool operator()(const a::ExportStyles&) const { return s.library_has_styles; }
    bool operator()(const a::ZoomFit&) const { return view(); }
    bool operator()(const a::ZoomActual&) const { return view(); }
    bool operator()(const a::ZoomIn&) const { return view(); }
    bool operator()(const a::ZoomOut&) const { return view(); }
    bool operator()(const a::ToggleSplit&) const { return view(); }
    bool operator()(const a::CheckForUpdates&) const { return s.updater_can_check; }
    template <class Other>
    bool operator()(const Other&) const {
        return true;
    }
    // Shared by the zoom and split commands, which need one photo in view: something is selected
    // and the grid is not shown.
    bool view() const { return s.has_selection && !s.grid_shown; }
};

}  // namespace

// Both standard() and shortcuts::standard_keys() read this. The latter lists Quit, Close and
// FullScreen by name, so a key added here for another item would be shown in the menu but not
// answered until it is listed there too.
std::optional<std::string_view> accelerator_of(Standard which) {
    switch (which) {
        case Standard::Quit: return "CmdOrCtrl+Q";
        case Standard::Close: return "CmdOrCtrl+W";
        case Standard::FullScreen: return "F11";
        case Standard::Minimize:
        case Standard::Zoom: return std::nullopt;
    }
    return std::nullopt;
}

std::string short_(std::string_view text) {
    const std::vector<std::size_t> starts = char_starts(text);
    if (starts.size() <= MENU_CHARS) return std::string(text);
    // starts[31] is where the 32nd character begins, so cutting there keeps 31 and leaves room for
    // the "…". A text of exactly 32 has already been returned whole.
    return fmt::format("{}…", trim_end(text.substr(0, starts[MENU_CHARS - 1])));
}

std::string recent_title(const fs::path& path) {
    const std::string name = session::file_name(path);
    const std::vector<std::size_t> starts = char_starts(name);
    if (starts.size() <= MENU_CHARS) return name;
    const std::string_view text = name;
    // Keeps the end of the name because the extension is there. With 33 characters, the first 21
    // and the last 10 stay and the two between them become "…", which makes 32 again.
    return fmt::format("{}…{}", trim_end(text.substr(0, starts[21])), text.substr(starts[starts.size() - 10]));
}

std::optional<std::string> MenuState::words(const Action& action) const {
    if (std::holds_alternative<a::Save>(action)) {
        // host_name alone is not enough: a selected copy can have a named editor and a path with
        // no export format. It then gets the plain title, and Save is disabled.
        if (host_name && can_save) return i18n::fill(i18n::text("menu.save_back"), {{"app", *host_name}});
        return std::string(i18n::text("menu.save"));
    }
    if (std::holds_alternative<a::Export>(action)) {
        // No ticked preset gives the plain title, one gives its shortened name, and two or more
        // give the count, so three presets fill in n = 3.
        if (presets.empty()) return std::string(i18n::text("menu.export"));
        if (presets.size() == 1) return i18n::fill(i18n::text("menu.export_named"), {{"name", short_(presets[0])}});
        return i18n::fill(i18n::text("menu.export_presets"), {{"n", presets.size()}});
    }
    if (std::holds_alternative<a::UpdateStyle>(action) && applied)
        return i18n::fill(i18n::text("menu.update_named"), {{"name", short_(applied->name)}});
    if (std::holds_alternative<a::RevertStyle>(action) && applied)
        return i18n::fill(i18n::text("menu.revert_named"), {{"name", short_(applied->name)}});
    // Also reached by UpdateStyle and RevertStyle when no style is applied; command() then falls
    // back to the table's text.
    return std::nullopt;
}

bool MenuState::enabled(const Action& action) const { return commands::built(action) && allowed(action); }

bool MenuState::allowed(const Action& action) const { return std::visit(Rule{*this}, action); }

MenuState menu_state(const State& app, const Platform& platform, std::optional<Applied> applied) {
    const session::Session& s = app.session;
    const std::vector<const session::Photo*> chosen = s.selection();
    MenuState m;

    // One entry per selected photo, repeats included, so that listed_films() can keep a hidden
    // stock that a selected photo uses.
    std::vector<Stock> in_use;
    for (const session::Photo* p : chosen) in_use.push_back(p->params.stock);
    for (Stock stock : app.preferences.listed_films(in_use)) m.films.emplace_back(stock, app.preferences.film_label(stock));

    for (const presets::Preset& preset : app.persisted.ticked_presets()) m.presets.push_back(preset.name);
    m.recent = app.persisted.recent;
    for (const style::library::Entry& entry : app.styles.library.entries)
        m.styles.push_back(StyleItem{style::library::StyleId{entry.path}, entry.style.name});
    m.applied = std::move(applied);

    // Guards each later use of chosen[0] that depends on it, since `chosen` may be empty.
    const bool one_copy = chosen.size() == 1 && chosen[0]->host.has_value();
    if (one_copy) {
        const std::string_view name = host::product_name(chosen[0]->host->kind);
        if (!name.empty()) m.host_name = std::string(name);
    }
    m.has_selection = !chosen.empty();
    m.photos_listed = !s.list().empty();
    m.can_make_variants = s.can_make_variants();
    m.grid_shown = chosen.size() >= 2 && !app.viewer.solo;
    m.can_save = one_copy && export_::format_from_path(chosen[0]->path).has_value();
    m.exported_file = app.last_exported.has_value();
    // Comparing each photo with the first is enough to find a difference. The size test has to
    // come first: with an empty selection, begin() + 1 would be out of range.
    m.selection_differs = chosen.size() >= 2 && std::any_of(chosen.begin() + 1, chosen.end(), [&](const session::Photo* p) {
                              return !(p->params == chosen[0]->params);
                          });
    m.clipboard_full = app.panel.copied_settings.has_value();
    m.library_has_styles = !app.styles.library.entries.empty();
    // Three cases: no value leaves the update item out of the bar, false shows it disabled, and
    // true shows it enabled.
    const std::optional<bool> updater = platform.updater_can_check();
    m.has_updater = updater.has_value();
    m.updater_can_check = updater.value_or(false);
    // all_of is true for an empty range, so without the empty() test the assignment below would
    // read chosen[0] of an empty selection.
    if (!chosen.empty() && std::all_of(chosen.begin(), chosen.end(), [&](const session::Photo* p) {
            return p->params.stock == chosen[0]->params.stock;
        }))
        m.common_stock = chosen[0]->params.stock;
    return m;
}

std::vector<Menu> bar(const MenuState& m) {
    std::vector<Menu> menus;

    // Filled step by step, unlike the other menus, because the update item may be absent.
    std::vector<Item> app_items;
    app_items.push_back(command(m, a::About{}));
    if (m.has_updater) app_items.push_back(command(m, a::CheckForUpdates{}));
    app_items.push_back(separator());
    app_items.push_back(command(m, a::Settings{}));
    app_items.push_back(separator());
    app_items.push_back(command(m, a::InstallCli{}));
    app_items.push_back(command(m, a::CopyMcpPrompt{}));
    app_items.push_back(separator());
    app_items.push_back(standard(Standard::Quit, "menu.quit"));
    menus.push_back({std::string(i18n::catalog::PRODUCT), std::move(app_items)});

    menus.push_back({std::string(i18n::text("menu.file")),
                     {command(m, a::Open{}), submenu("menu.recent", recent_items(m)), separator(),
                      command(m, a::Previous{}), command(m, a::Next{}), command(m, a::SelectAll{}),
                      command(m, a::RemoveSelected{}), separator(), command(m, a::NewVariant{}),
                      command(m, a::CloneVariant{}), separator(), command(m, a::Save{}), command(m, a::Export{}),
                      command(m, a::ShowInFinder{}), separator(), standard(Standard::Close, "menu.close")}});

    menus.push_back({std::string(i18n::text("menu.edit")),
                     {command(m, a::Undo{}), command(m, a::Redo{}), separator(), command(m, a::CopySettings{}),
                      command(m, a::PasteSettings{}), separator(), command(m, a::ResetAll{})}});

    menus.push_back({std::string(i18n::text("menu.film")), film_items(m)});

    std::vector<Item> styles = style_items(m);
    // Has to be worked out before `styles` is moved into the submenu below. An empty library gives
    // false, so Apply Style is then disabled rather than opening on nothing.
    const bool any_style = std::any_of(styles.begin(), styles.end(), [](const Item& it) { return it.enabled; });
    menus.push_back({std::string(i18n::text("menu.styles")),
                     {command(m, a::NewStyle{}), command(m, a::UpdateStyle{}), command(m, a::RevertStyle{}),
                      separator(), submenu("menu.apply_style", std::move(styles), any_style), separator(),
                      command(m, a::ImportStyles{}), command(m, a::ExportStyles{}),
                      command(m, a::OpenStylesFolder{})}});

    menus.push_back({std::string(i18n::text("menu.view")),
                     {command(m, a::ZoomFit{}), command(m, a::ZoomActual{}), command(m, a::ZoomIn{}),
                      command(m, a::ZoomOut{}), separator(), command(m, a::ToggleOriginal{}),
                      command(m, a::ToggleSplit{}), command(m, a::TogglePanel{}), command(m, a::ToggleLoupe{}),
                      command(m, a::ToggleList{}), separator(), command(m, a::Search{}), separator(),
                      standard(Standard::FullScreen, "menu.fullscreen")}});

    menus.push_back({std::string(i18n::text("menu.window")),
                     {standard(Standard::Minimize, "menu.minimize"), standard(Standard::Zoom, "menu.zoom")}});

    menus.push_back({std::string(i18n::text("menu.help")),
                     {command(m, a::Tour{}), command(m, a::Help{HelpTab::Start}), command(m, a::Help{HelpTab::Glossary}),
                      command(m, a::Help{HelpTab::Films}), separator(), command(m, a::Help{HelpTab::Shortcuts}),
                      command(m, a::Help{HelpTab::Agents}), separator(), command(m, a::ReportProblem{}),
                      command(m, a::ContactByEmail{})}});
    return menus;
}

}  // namespace app::menu
