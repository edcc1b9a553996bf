/*
 * Turns the session and the menu's state into the flat list of entries the search box matches
 * against. index_of appends the sources one after another, with order_entries supplying the
 * commands. The enabled flags set here reflect only the selection and the menu; live is a separate
 * test of an entry's actions that index_of does not apply.
 */
#include "app/windows/search/gather.hpp"

#include <fmt/format.h>

#include "app/commands/built.hpp"
#include "app/commands/command_table.hpp"
#include "i18n/i18n.hpp"

namespace app::omnibox {

namespace a = actions;

std::vector<index::Entry> order_entries(const menu::MenuState& menu) {
    std::vector<index::Entry> out;
    for (const commands::Command& row : commands::all()) {
        if (std::holds_alternative<a::ClearRecent>(row.action) || std::holds_alternative<a::Search>(row.action))
            continue;
        if (std::holds_alternative<a::CheckForUpdates>(row.action) && !menu.has_updater) continue;
        index::Entry e;
        e.id = fmt::format("order:{}", row.text_key);
        // The menu's present wording wins; the table's own text stands in where it has none.
        e.name = menu.words(row.action).value_or(std::string(i18n::text(row.text_key)));
        e.context = std::string(i18n::text(row.menu_key));
        e.actions = {row.action};
        e.key = row.shortcut.shown();
        e.keywords = std::string(i18n::lookup(fmt::format("search.{}", row.text_key)).value_or(""));
        e.enabled = menu.enabled(row.action);
        e.group = index::Group::Commands;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<index::Entry> index_of(const State& app, const menu::MenuState& menu) {
    const session::Session& s = app.session;
    const bool any_selected = !s.selection().empty();
    std::vector<index::Entry> out = index::film_entries(menu.films, any_selected);

    std::vector<index::StyleRef> styles;
    for (const menu::StyleItem& item : menu.styles) styles.push_back({item.id, item.name});
    for (index::Entry& e : index::style_entries(styles, any_selected)) out.push_back(std::move(e));

    const std::vector<film::params::FilmParams> selected = s.selected_params();
    std::optional<film::params::Output> output;
    // Without a primary photo the output stays empty, and row_entries then adds no switch of
    // output tab.
    if (const session::Photo* primary = s.primary()) output = index::output_of(primary->params);
    for (const panel::rows::Row& row : panel::rows::all())
        for (index::Entry& e : index::row_entries(row, selected, output)) out.push_back(std::move(e));

    for (index::Entry& e : order_entries(menu)) out.push_back(std::move(e));
    return out;
}

bool live(const index::Entry& entry) {
    bool sets = false;  // a choice or a typed value comes before the Focus
    for (const a::Action& action : entry.actions) {
        // For {SetChoice, Focus} the choice must be built and the Focus is skipped. For
        // {SelectOutput, Focus} nothing was set, so both must be built.
        if (std::holds_alternative<a::Focus>(action) && sets) continue;
        if (!commands::built(action)) return false;
        sets = sets || std::holds_alternative<a::SetChoice>(action) || std::holds_alternative<a::TypeSetting>(action);
    }
    return true;
}

}  // namespace app::omnibox
