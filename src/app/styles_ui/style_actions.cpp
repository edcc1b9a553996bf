// The style actions and the items of the style menus.
#include "app/styles_ui/style_actions.hpp"

#include <fmt/format.h>

#include "app/commands/command_table.hpp"
#include "app/commands/desktop_calls.hpp"
#include "app/shell/state.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/styles_ui/import.hpp"
#include "app/styles_ui/lookups.hpp"
#include "app/styles_ui/texts.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"

namespace app::styles_ui {

namespace {

namespace a = actions;
namespace lib = style::library;

// Carries out style actions by handing each to the matching overload of Arms, and builds the style
// menus as plain data. Saving and exporting start by filling in state for a sheet, renaming by
// opening a draft that the row itself finishes. File choices come back later: the dialog's
// callback posts a message, and `picked` resumes the import or export from there. Library changes
// end in styles_changed, also after a failure that raised an alert. Applying and reverting share
// one path that edits the selected photos.
constexpr double EXPORT_NOTICE_SECONDS = 8.0;

MenuItem separator() {
    MenuItem item;
    item.separator = true;
    return item;
}

std::string named(std::string_view key, std::string_view name) {
    return i18n::fill(i18n::text(key), {{"name", std::string(name)}});
}

// No stock at all counts as not negative, just as slide film does.
bool negative_stock(film::stock::Stock stock) {
    return stock != film::stock::Stock::None && !film::stock::is_slide(stock);
}

// Lives for one std::visit and holds references, so nothing that runs later may capture it.
struct Arms {
    State& state;
    Platform& platform;

    StylesUi& styles() { return state.styles; }
    lib::Library& library() { return state.styles.library; }

    void operator()(a::ApplyStyle& apply) { apply_path(apply.style.path); }
    void operator()(a::NewStyle&) {
        // The suggested name, made unique by the library, and the offered groups both come from
        // this one reading of the settings.
        const film::params::FilmParams settings = settings_being_saved(state);
        styles().save_draft = Draft{library().free_name(styles::suggested_name(settings)),
                                    styles::save_groups(negative_stock(settings.stock)), true};
    }
    void operator()(a::UpdateStyle&) {
        const std::optional<AppliedState> applied = applied_state(state);
        // The same test that enables the buttons and menu items is repeated, since the action may
        // arrive from elsewhere or after the selection has changed.
        if (!applied || !selection_agrees(state)) return;
        if (auto updated = library().update(applied->path, settings_being_saved(state)); !updated)
            error_because(state, named("styles.error.update", applied->name), updated.error().message());
        styles_changed(state);
    }
    void operator()(a::RevertStyle&) {
        // Reverting is applying the carried style again. The path is held in a local copy, because
        // the edit writes the photos' own style field.
        if (std::optional<fs::path> common = state.session.common_style()) apply_path(*common);
    }
    void operator()(a::RenameStyle& rename) {
        // Opens the name field in the row and touches no file. A draft already open on another row
        // is replaced.
        if (const lib::Entry* entry = styles::entry_at(library(), rename.style.path))
            styles().rename = RenameDraft{entry->path, entry->style.name};
    }
    void operator()(a::DuplicateStyle& duplicate) {
        if (auto copy = library().duplicate(duplicate.style)) {
            // Looked up again through the new path, to start the field with the name the library
            // gave the copy. If it is not listed the field starts empty, and leaving it empty ends
            // the edit without a rename.
            const lib::Entry* entry = styles::entry_at(library(), copy->path);
            styles().rename = RenameDraft{copy->path, entry != nullptr ? entry->style.name : std::string()};
            styles().to_show = copy->path;
        } else {
            error_because(state, std::string(i18n::text("styles.error.duplicate")), copy.error().message());
        }
        styles_changed(state);
    }
    void operator()(a::MoveStyle& move) {
        const lib::Entry* entry = styles::entry_at(library(), move.style.path);
        // Copied before the move, for the alert; the entry pointer is not used once the library
        // has been changed.
        const std::string name = entry != nullptr ? entry->style.name : std::string();
        if (auto moved = library().move_to(move.style, move.index); !moved)
            error_because(state, named("styles.error.move", name), moved.error().message());
        styles_changed(state);
    }
    void operator()(a::ApplyStyleAt& at) {
        // The index counts from 0, and one past the end does nothing, as with a digit key beyond a
        // short list.
        if (at.index < library().entries.size()) apply_path(library().entries[at.index].path);
    }
    void operator()(a::DeleteStyle& del) {
        const lib::Entry* entry = styles::entry_at(library(), del.style.path);
        if (entry == nullptr) return;
        // The alert needs the name after the library call, when the entry may no longer be there
        // to read.
        const std::string name = entry->style.name;
        // To the Trash only: when it refuses, the file stays and the alert says why.
        if (auto trashed = library().delete_(StyleId{entry->path}); !trashed)
            error_because(state, named("styles.error.trash", name), trashed.error().message());
        styles_changed(state);
    }
    void operator()(a::ShowStyleInFinder& show) { desktop_calls::show_in_folder(state, platform, show.style.path); }
    void operator()(a::ImportStyles&) {
        if (!desktop_calls::file_dialogs(state, platform)) return;
        PickFiles request;
        request.title = std::string(i18n::text("styles.import.dialog_title"));
        request.filter_name = std::string(i18n::text("styles.file_filter"));
        request.extensions = {"kvstyle"};
        // The answer may come after this function has returned, so the callback captures a copy of
        // the outbox and neither `this` nor the state. The result goes through the mailbox and is
        // handled in `picked`.
        platform.pick_files(request, [outbox = state.mail.outbox](std::optional<std::vector<fs::path>> picked) {
            outbox.send(message::Picked{message::Picking::StyleImport, std::move(picked)});
        });
    }
    void operator()(a::ImportStyleFiles& files) { start_import(state, files.paths); }
    void operator()(a::ExportStyles& which) {
        std::optional<fs::path> only;
        // Chooses which lines start ticked: the style named by the action, else the selection's
        // common style, else all of them. With A, B and C listed and B applied, only B is ticked;
        // with nothing applied, all three are.
        if (which.style) only = which.style->path;
        else only = state.session.common_style();
        std::vector<ExportLine> lines;
        for (const lib::Entry& entry : library().entries)
            lines.push_back({entry.path, entry.style.name, !only || file::same_path(entry.path, *only)});
        styles().export_list = std::move(lines);
    }
    void operator()(a::OpenStylesFolder&) {
        // The folder is created first, so that there is something to show before any style has
        // been saved.
        if (library().make_folder()) desktop_calls::show_in_folder(state, platform, library().dir);
    }
    // Takes the actions that have no overload above. The overloads must keep their non-const
    // reference: with `const X&` this template would be the better match for the visited action,
    // and the action would silently do nothing.
    template <class Other>
    void operator()(Other&) {}

    // Gives the style to each selected photo, working from that photo's own settings and the
    // default preferences, and records the style's file in it. An unlisted path changes nothing.
    void apply_path(const fs::path& path) {
        const lib::Entry* entry = styles::entry_at(library(), path);
        if (entry == nullptr) return;
        // Style, path and defaults are copied before the edit, so the callback does not depend on
        // references into the library or the state.
        const style::Style style = entry->style;
        const fs::path file = entry->path;
        const preferences::Defaults defaults = state.preferences.defaults;
        state.session.edit_selected([&](session::Photo& photo) {
            photo.params = defaults.apply_style(style, photo.params);
            photo.style = file;
        });
        // Ends the hover preview, so the viewer shows the photo's real settings.
        styles().hovered.reset();
    }
};

// `where` must hold a path and `pending` at least one style; `picked` checks both. A folder
// receives all the pending styles, a file path just the first.
void export_answered(State& state, const PendingExport& pending, const std::optional<fs::path>& where, bool folder) {
    lib::Library& library = state.styles.library;
    std::vector<fs::path> written;
    if (folder) {
        auto done = library.export_to_folder(pending.styles, *where);
        // On failure the alert is the sole result: the notice and the last exported path keep
        // their values.
        if (!done) {
            error_because(state, std::string(i18n::text("styles.error.export")), done.error().message());
            return;
        }
        written = std::move(*done);
    } else {
        auto done = library.export_(pending.styles.front(), *where);
        if (!done) {
            error_because(state, std::string(i18n::text("styles.error.export")), done.error().message());
            return;
        }
        written.push_back(std::move(*done));
    }
    // Without this, front() below would read from an empty list.
    if (written.empty()) return;
    const std::string text = written.size() == 1
                                 ? named("styles.status.exported_one", session::file_name(written.front()))
                                 : i18n::fill(i18n::text("styles.status.exported_many"), {{"n", written.size()}});
    state.notice = notice::Notice::of(text, EXPORT_NOTICE_SECONDS, true);
    // With several files the first one stands for the export.
    state.last_exported = written.front();
}

}  // namespace

// The action is taken by value, which lets the arms bind to it by non-const reference.
void act_style(State& state, Platform& platform, actions::Action action) {
    std::visit(Arms{state, platform}, action);
}

void picked(State& state, const message::Picked& answer) {
    switch (answer.picking) {
        case message::Picking::StyleImport:
            if (answer.paths && !answer.paths->empty()) start_import(state, *answer.paths);
            return;
        case message::Picking::StyleExport:
        case message::Picking::StyleExportFolder: {
            // Taken out before any check, so a cancelled dialog cannot leave an export waiting for
            // the next answer. The reset is needed because moving from an optional leaves it
            // holding a moved-from value.
            std::optional<PendingExport> pending = std::move(state.styles.exporting);
            state.styles.exporting.reset();
            // A cancelled dialog ends the export without a word.
            if (!pending || pending->styles.empty() || !answer.paths || answer.paths->empty()) return;
            export_answered(state, *pending, answer.paths->front(), answer.picking == message::Picking::StyleExportFolder);
            return;
        }
        default: return;
    }
}

std::vector<MenuItem> more_menu_items(const State& state) {
    const std::optional<AppliedState> applied = applied_state(state);
    const bool changed = applied && applied->changed;
    auto item = [](std::string text, bool enabled, a::Action action) {
        return MenuItem{false, std::move(text), std::nullopt, enabled, std::move(action)};
    };
    std::vector<MenuItem> out;
    MenuItem save = item(std::string(i18n::text("styles.more.save")), true, a::NewStyle{});
    // Read from the command table, so the menu shows the shortcut that is really bound.
    save.shortcut = commands::of(a::NewStyle{}).shortcut.shown();
    out.push_back(std::move(save));
    // Update and Revert stay in place when they do not apply, greyed out, and name the style when
    // there is one. Revert needs just a change; Update also needs the selected photos to agree.
    out.push_back(item(applied ? named("styles.more.update_named", applied->name)
                               : std::string(i18n::text("styles.more.update")),
                       changed && selection_agrees(state), a::UpdateStyle{}));
    out.push_back(item(applied ? named("styles.more.revert_named", applied->name)
                               : std::string(i18n::text("styles.more.revert")),
                       changed, a::RevertStyle{}));
    out.push_back(separator());
    out.push_back(item(std::string(i18n::text("styles.more.import")), true, a::ImportStyles{}));
    out.push_back(item(std::string(i18n::text("styles.more.export")), !state.styles.library.entries.empty(),
                       a::ExportStyles{}));
    out.push_back(item(std::string(i18n::text("styles.more.open_folder")), true, a::OpenStylesFolder{}));
    return out;
}

std::vector<MenuItem> row_menu_items(const State& state, std::size_t index, const lib::Entry& entry) {
    const StyleId id{entry.path};
    const std::size_t n = state.styles.library.entries.size();
    auto item = [](std::string_view key, bool enabled, a::Action action) {
        return MenuItem{false, std::string(i18n::text(key)), std::nullopt, enabled, std::move(action)};
    };
    std::vector<MenuItem> out;
    out.push_back(item("styles.menu.apply", true, a::ApplyStyle{id}));
    const std::optional<fs::path> common = state.session.common_style();
    // Here Update is left out instead of greyed, since it concerns the selection's style and not
    // whichever row was clicked.
    if (common && file::same_path(*common, entry.path)) {
        const std::optional<AppliedState> applied = applied_state(state);
        if (applied && applied->changed && selection_agrees(state))
            out.push_back(item("styles.menu.update", true, a::UpdateStyle{}));
    }
    out.push_back(separator());
    out.push_back(item("styles.menu.rename", true, a::RenameStyle{id}));
    out.push_back(item("styles.menu.duplicate", true, a::DuplicateStyle{id}));
    // The index is unsigned: 0 - 1 would wrap to a huge number, so the first row carries 0 in its
    // disabled item.
    out.push_back(item("styles.menu.move_up", index > 0, a::MoveStyle{id, index > 0 ? index - 1 : 0}));
    // Written as index + 1 < n, since n - 1 would wrap on an empty library. With 3 styles, index 2
    // gives 3 < 3 and the item is disabled.
    out.push_back(item("styles.menu.move_down", index + 1 < n, a::MoveStyle{id, index + 1}));
    out.push_back(item("styles.menu.export", true, a::ExportStyles{id}));
    out.push_back(item("styles.menu.show_in_finder", true, a::ShowStyleInFinder{id}));
    out.push_back(separator());
    out.push_back(item("styles.menu.trash", true, a::DeleteStyle{id}));
    return out;
}

std::optional<std::size_t> drop_target(std::size_t from, std::size_t insertion) {
    // Taking the row out shifts the later ones up by one. Dragging row 1 to before row 3 gives 2,
    // and row 3 to before row 1 gives 1; row 1 dropped before row 1 or 2 stays where it is.
    const std::size_t target = from < insertion ? insertion - 1 : insertion;
    if (target == from) return std::nullopt;
    return target;
}

std::size_t insertion_at(const std::vector<float>& middles, float y) {
    // Needs the middles in ascending order. With 10, 30 and 50, a pointer at 35 gives 2, exactly
    // 30 also gives 2, and 60 gives 3, meaning after the last row. An empty list gives 0.
    for (std::size_t i = 0; i < middles.size(); ++i)
        if (y < middles[i]) return i;
    return middles.size();
}

}  // namespace app::styles_ui
