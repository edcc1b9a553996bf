/*
 * Turns one Action into changes of the app state or calls on the platform. act drops an action
 * that is not built and passes the others to carry_out, where std::visit picks the matching
 * overload of Arms; short commands are done right there, longer ones go to the functions below or
 * to other modules. The open dialog and the installer answer later, so their callbacks keep a copy
 * of the outbox and post a message; the dialog's message comes back in through picked. Arms get
 * the action by mutable reference and may move its contents out, so an action serves for one run.
 */
#include "app/commands/dispatcher.hpp"

#include <type_traits>
#include <utility>

#include "app/commands/adding.hpp"
#include "app/commands/built.hpp"
#include "app/commands/desktop_calls.hpp"
#include "app/styles_ui/style_actions.hpp"
#include "app/workers/document_actions.hpp"
#include "app/document/edits.hpp"
#include "app/panel/export/tab.hpp"
#include "app/widgets/focus.hpp"
#include "app/widgets/typing.hpp"
#include "app/windows/help/fit.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"
#include "style/style.hpp"

namespace app::dispatcher {

namespace {

namespace a = actions;
using film::stock::Stock;

constexpr double PROMPT_NOTICE_SECONDS = 4.0;

// The extensions the open dialog offers.
const std::vector<std::string>& image_extensions() {
    static const std::vector<std::string> list = {"jpg", "jpeg", "tif", "tiff", "png", "heic", "heif", "hif"};
    return list;
}

// Compares exact types, so a const or reference form of a listed type does not match.
template <class T, class... Of>
constexpr bool one_of = (std::is_same_v<T, Of> || ...);

// The actions that share the single template arm of Arms. A new style action has to be listed here
// or get its own arm; otherwise std::visit has no overload for it and the build fails.
template <class T>
concept StyleVariant =
    one_of<T, a::ApplyStyle, a::NewStyle, a::UpdateStyle, a::RevertStyle, a::RenameStyle, a::DuplicateStyle,
           a::MoveStyle, a::ApplyStyleAt, a::DeleteStyle, a::ShowStyleInFinder, a::ImportStyles, a::ImportStyleFiles,
           a::ExportStyles, a::OpenStylesFolder>;

// One arm per variant.
struct Arms {
    State& app;
    Platform& platform;

    session::Session& session() { return app.session; }
    // A copy taken before the edit, so a change of the preferences during
    // the edit cannot reach it.
    preferences::Defaults defaults() const { return app.preferences.defaults; }

    void operator()(a::Open&) { open_dialog(app, platform); }
    void operator()(a::AddPaths& add) { add_or_import(app, platform, std::move(add.paths)); }
    void operator()(a::ClearRecent&) { app.persisted.recent.clear(); }
    void operator()(a::Previous&) { step(-1); }
    void operator()(a::Next&) { step(+1); }
    void operator()(a::SelectAll&) {
        session().select_all();
        app.after_selection();
    }
    void operator()(a::RemoveSelected&) {
        session().remove_selected();
        app.viewer.solo.reset();
        app.after_selection();
    }
    void operator()(a::NewVariant&) { variants(false); }
    void operator()(a::CloneVariant&) { variants(true); }
    void operator()(a::ToggleList&) {
        // With an empty list the flag keeps its value.
        if (!session().list().empty()) app.list.shown = !app.list.shown;
    }
    void operator()(a::Save&) { save_in_place(app, app.session); }
    void operator()(a::Export&) { export_(app, app.session, app.persisted, pickers(platform), app.styles.library.entries); }
    void operator()(a::ShowInFinder&) {
        if (app.last_exported) desktop_calls::show_in_folder(app, platform, *app.last_exported);
    }
    void operator()(a::About&) { platform.show_about(a::about_values()); }
    void operator()(a::InstallCli&) { install_cli(app, platform); }
    void operator()(a::CopyMcpPrompt&) { copy_mcp_prompt(app, platform); }
    void operator()(a::Undo&) {
        // The follow-up for a changed selection runs only when the history reports that it undid
        // something; Redo works the same way.
        if (app.history.undo(session())) app.after_selection();
    }
    void operator()(a::Redo&) {
        if (app.history.redo(session())) app.after_selection();
    }
    void operator()(a::CopySettings&) {
        if (session().primary_id) copy_settings(app, *session().primary_id);
    }
    void operator()(a::PasteSettings&) { paste_settings(app); }
    // The defaults are taken once, for Stock::None, and not for the stock each selected photo has
    // at the moment.
    void operator()(a::ResetAll&) { session().edit_selected(edits::reset_all(defaults().for_stock(Stock::None))); }
    void operator()(a::SelectStock& choice) {
        session().edit_selected(edits::select_stock(defaults(), choice.stock));
        app.viewer.navigation.split.reset();
    }
    void operator()(a::SelectOutput& choice) { session().edit_selected(edits::select_output(choice.output)); }
    void operator()(a::ZoomFit&) {
        if (app.shows_one_photo()) app.viewer.navigation.zoom_fit();
    }
    void operator()(a::ZoomActual&) {
        if (app.shows_one_photo()) app.viewer.navigation.zoom_actual();
    }
    void operator()(a::ZoomIn&) {
        if (app.shows_one_photo()) app.viewer.navigation.zoom_step(true);
    }
    void operator()(a::ZoomOut&) {
        if (app.shows_one_photo()) app.viewer.navigation.zoom_step(false);
    }
    // Unlike the zoom and split arms, this one does not depend on shows_one_photo.
    void operator()(a::ToggleOriginal&) { app.viewer.navigation.toggle_original(); }
    void operator()(a::ToggleSplit&) {
        if (app.shows_one_photo()) app.viewer.navigation.toggle_split();
    }
    void operator()(a::TogglePanel&) { app.panel.shown = !app.panel.shown; }
    void operator()(a::ToggleLoupe&) {
        // From a hidden panel or the Export tab the command always asks for Open and brings the
        // section into view, even if the loupe is already on. Only when the panel shows its other
        // tab does it toggle, so one press never closes something the user could not see.
        if (!app.panel.shown || app.panel.export_tab) {
            app.viewer.loupe.request = loupe::SectionRequest::Open;
            app.panel.shown = true;
            app.panel.export_tab = false;
        } else {
            app.viewer.loupe.request = app.viewer.loupe.on() ? loupe::SectionRequest::Close : loupe::SectionRequest::Open;
        }
    }
    void operator()(a::ToggleExportTab&) {
        // Export off only when it was on and shown; a hidden panel opens on Export.
        app.panel.export_tab = !(app.panel.export_tab && app.panel.shown);
        // Set after the line above, which needs the old value: with a hidden panel and export_tab
        // true, it computes !(true && false) and stays on Export. Set earlier, the same press
        // would switch Export off.
        app.panel.shown = true;
    }
    void operator()(a::Focus& focus) {
        // Without a selection nothing changes, not even the panel. Otherwise the panel is shown on
        // its settings side first, then the focus is requested by key and a repaint is asked for
        // so that a frame comes to act on it.
        if (session().selection().empty()) return;
        app.panel.shown = true;
        app.panel.export_tab = false;
        app.viewer.navigation.split.reset();
        widgets::focus::request(platform.memory(), focus.key, false, platform.now());
        platform.repaint();
    }
    void operator()(a::ResetSetting& reset) {
        const settings::Spec* row = settings::find(reset.key);
        // A key that settings::find does not know is ignored without a notice; TypeSetting does
        // the same.
        if (row == nullptr) return;
        session().edit_selected(edits::reset_setting(defaults(), *row));
    }
    void operator()(a::TypeSetting& typed) {
        const settings::Spec* row = settings::find(typed.key);
        if (row == nullptr) return;
        const std::string text = std::move(typed.text);
        auto put = [row, &text](session::Photo& p) {
            // A row without an applies function fits every photo. With one, photos it rejects are
            // left as they are, so a mixed selection is changed only in part. The lambda borrows
            // text, which is sound because each use ends before this arm returns.
            if (row->applies == nullptr || row->applies(p.params)) widgets::typing::put(*row, p.params, text);
        };
        // An empty list of photos means the current selection; a filled one names its targets by
        // id, whatever is selected by now.
        if (typed.photos.empty()) {
            session().edit_selected(put);
            return;
        }
        // Typed for some photos and committed later (the focus left when
        // another photo was clicked): only those of them still in the list.
        for (std::uint64_t id : typed.photos) {
            // Looks the photo up read-only first and asks for mutable access only once it is known
            // to exist and be visible. For ids 3, 5 and 8 with 5 removed, 3 and 8 get the text if
            // both are visible.
            const session::Photo* p = session().find(id);
            if (p == nullptr || !p->visible()) continue;
            put(*session().photo_mut(id));
        }
    }
    void operator()(a::SetChoice& choice) {
        // No edit is made when set_choice returns none for the key and word.
        if (std::optional<edits::Change> change = edits::set_choice(choice.key, std::string(choice.word)))
            session().edit_selected(*change);
    }
    void operator()(a::Search&) { app.omnibox.open(); }
    void operator()(a::Tour&) { app.tour = tour::Tour::at(0); }
    void operator()(a::Help& help) {
        app.help.ask(help.tab);
    }
    void operator()(a::ReportProblem&) { app.report.open_window(); }
    void operator()(a::ContactByEmail&) { desktop_calls::open_address(app, platform, a::contact_mailto()); }
    void operator()(a::Settings&) { app.settings.open_or_focus(); }
    void operator()(a::CheckForUpdates&) {
        if (platform.updater_can_check()) platform.check_for_updates();
    }

    template <class StyleAction>
        requires StyleVariant<StyleAction>
    void operator()(StyleAction& action) {
        // The action is moved from here on; only the repaint, which does not need it, may follow.
        styles_ui::act_style(app, platform, std::move(action));
        platform.repaint();
    }

    void step(std::int64_t delta) {
        session().step(delta, false);
        app.after_selection();
    }
    void variants(bool clone) {
        session().make_variants(clone);
        app.after_selection();
    }
};

}  // namespace

void act(State& app, Platform& platform, actions::Action action) {
    // This check is the only difference from carry_out, so a caller that goes to carry_out
    // directly skips it.
    if (!commands::built(action)) return;
    carry_out(app, platform, std::move(action));
}

void carry_out(State& app, Platform& platform, actions::Action action) { std::visit(Arms{app, platform}, action); }

export_queue::Pickers pickers(Platform& platform) {
    // Both lambdas hold the platform by reference and pass the answer callback on untouched,
    // without the mailbox step that open_dialog adds.
    return {[&platform](const std::string& title, const std::optional<fs::path>& start,
                        export_queue::PathAnswer answer) { platform.pick_folder(title, start, std::move(answer)); },
            [&platform](const std::string& title, const std::optional<fs::path>& start, const std::string& name,
                        export_queue::PathAnswer answer) { platform.pick_save(title, start, name, std::move(answer)); }};
}

void install_cli(State& app, Platform& platform) {
    // The report runs on the installing thread, so it captures the outbox by value and leaves the
    // State alone; the window learns the outcome from the message.
    platform.install_cli([outbox = app.mail.outbox](InstallOutcome outcome) {
        switch (outcome.kind) {
            case InstallOutcome::Kind::Installed: outbox.send(message::CliInstalled{}); return;
            case InstallOutcome::Kind::Cancelled: return;
            case InstallOutcome::Kind::Failed:
                outbox.send(message::Error{std::string(i18n::text("app.error.install_cli")), std::move(outcome.text)});
                return;
        }
    });
}

void open_dialog(State& app, Platform& platform) {
    // Asked before the request is built: when the dialogs are missing, the alert is already raised
    // and no answer will follow.
    if (!desktop_calls::file_dialogs(app, platform)) return;
    PickFiles request{{}, std::string(i18n::text("app.open.images")), image_extensions(), app.persisted.open_dir};
    platform.pick_files(request, [outbox = app.mail.outbox](std::optional<std::vector<fs::path>> picked) {
        // A cancelled dialog is posted too, as none, and picked then adds nothing.
        outbox.send(message::Picked{message::Picking::Open, std::move(picked)});
    });
}

void picked(State& app, Platform& platform, message::Picked answer) {
    switch (answer.picking) {
        case message::Picking::Open:
            if (answer.paths && !answer.paths->empty()) adding::add_paths(app, std::move(*answer.paths));
            return;
        case message::Picking::ExportWhere: {
            // Unlike Open, a cancelled or empty answer is passed on as none, so the export code
            // hears that no place was chosen. Only the first path counts.
            std::optional<fs::path> where;
            if (answer.paths && !answer.paths->empty()) where = answer.paths->front();
            export_answered(app, app.session, app.persisted, pickers(platform), app.styles.library.entries,
                            std::move(where));
            return;
        }
        case message::Picking::PresetFolder: {
            std::optional<fs::path> where;
            if (answer.paths && !answer.paths->empty()) where = answer.paths->front();
            export_tab::folder_chosen(app, where);
            return;
        }
        case message::Picking::StyleImport:
        case message::Picking::StyleExport:
        case message::Picking::StyleExportFolder: styles_ui::picked(app, answer); return;
    }
}

void add_or_import(State& app, Platform& platform, std::vector<fs::path> paths) {
    std::vector<fs::path> styles;
    std::vector<fs::path> rest;
    // The style test is evaluated before push_back takes the path, so it never reads a moved-from
    // one. For style S1, photo P1, style S2 this gives styles {S1, S2} and rest {P1}.
    for (fs::path& path : paths) (style::is_style_file(path) ? styles : rest).push_back(std::move(path));
    // Goes through act, so the import is subject to the built check while the photos below are
    // added regardless. An empty group starts nothing.
    if (!styles.empty()) act(app, platform, actions::ImportStyleFiles{std::move(styles)});
    if (!rest.empty()) adding::add_paths(app, std::move(rest));
}

void copy_mcp_prompt(State& app, Platform& platform) {
    util::Result<fs::path, std::string> exe = platform.executable();
    if (!exe) {
        error_because(app, std::string(i18n::text("app.error.copy_mcp_prompt")), exe.error());
        return;
    }
    platform.copy_text(actions::mcp_prompt(*exe));
    // While the Help window has a tab open no notice is set; prompt_copied is set in both cases.
    if (!app.help.tab)
        app.notice = notice::Notice::of(std::string(i18n::text("app.status.mcp_prompt_copied")), PROMPT_NOTICE_SECONDS, false);
    app.help.prompt_copied = true;
}

void copy_settings(State& app, session::PhotoId id) {
    const session::Photo* photo = app.session.find(id);
    // An unknown id leaves the earlier clipboard contents in place.
    if (photo == nullptr) return;
    app.panel.copied_settings = CopiedSettings{photo->params, photo->style};
}

std::optional<CopiedSettings> copied(const State& app) {
    if (!app.panel.copied_settings) return std::nullopt;
    CopiedSettings out = *app.panel.copied_settings;
    if (out.style) {
        // Works on a copy: when no library entry has the same path, only the returned style is
        // dropped. The clipboard keeps it, so it can be pasted again once the library lists it,
        // and the settings are returned either way.
        bool listed = false;
        for (const style::library::Entry& entry : app.styles.library.entries)
            listed = listed || file::same_path(entry.path, *out.style);
        if (!listed) out.style.reset();
    }
    return out;
}

void paste_settings(State& app) {
    const std::optional<CopiedSettings> clip = copied(app);
    if (!clip) return;
    // Uses the checked copy, not the raw clipboard, so a style the library no longer lists is not
    // put on the photos.
    app.session.edit_selected(edits::paste(clip->params, clip->style));
}

}  // namespace app::dispatcher
