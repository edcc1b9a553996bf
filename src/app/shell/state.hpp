#pragma once
// The program's window state without any drawing: the document (session,
// its file, the undo history), the preferences, the small persisted state,
// the work beside the drawing, one part per subsystem of the main window and
// one record per window of its own (Help, Settings, Report a Problem). One
// instance, touched only by the UI thread; tests build it without a window.
// Drawing code reads it and queues actions.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/actions.hpp"
#include "app/commands/adding.hpp"
#include "app/panel/export/ui_state.hpp"
#include "app/styles_ui/styles_ui.hpp"
#include "app/windows/help/help_ui.hpp"
#include "app/windows/report/report_ui.hpp"
#include "app/document/history.hpp"
#include "app/viewer/hover.hpp"
#include "app/viewer/loupe.hpp"
#include "app/windows/search/omnibox.hpp"
#include "app/windows/settings/settings_ui.hpp"
#include "app/document/persisted.hpp"
#include "app/document/preferences.hpp"
#include "app/document/session/session.hpp"
#include "app/document/session_saver.hpp"
#include "app/windows/tour/tour.hpp"
#include "app/viewer/navigation.hpp"
#include "app/widgets/window.hpp"
#include "app/workers/work.hpp"
#include "film/params.hpp"
#include "style/library.hpp"

namespace app {

namespace panel::print {
class LookSource;
}

// What Copy Settings copied: the settings and the applied style.
struct CopiedSettings {
    film::params::FilmParams params;
    std::optional<std::filesystem::path> style;
};

// Where the document's files are; none keeps nothing on disk.
struct StatePlaces {
    std::optional<std::filesystem::path> session = session_saver::location();
    std::optional<std::filesystem::path> preferences = preferences::file();
    std::optional<std::filesystem::path> persisted = persisted::state_file();
};

// The viewer's part: how the photo in view is shown.
struct ViewerState {
    viewer::navigation::Viewer navigation;
    hover::Hover hover;
    loupe::Loupe loupe;
    std::optional<session::PhotoId> solo;  // the photo shown alone, if any
};

// The photo list's part.
struct ListState {
    std::uint64_t visible_count = 0;                  // visible photos in the last frame
    bool shown = false;                               // the photo panel is shown
    bool reveal_primary = true;                       // scroll the list to the primary photo
    float width = 150.0f;                             // the photo panel, points (120 to 440)
    std::optional<session::PhotoId> menu_request;     // open this photo's menu when its cell is drawn
    std::optional<session::PhotoId> menu_by_request;  // the menu so opened, shown as a drop-down
};

// The side panel's part.
struct PanelState {
    bool shown = true;
    bool export_tab = false;
    std::optional<CopiedSettings> copied_settings;
    export_tab::ExportUi export_ui;  // the Export tab's state between frames
    float width = 340.0f;                      // points, 300 to 440, dragged at its left edge
    std::optional<float> fixed_width;          // the harness's: the panel is exactly this wide
    std::optional<float> scroll;               // the harness's: the body's scroll offset, points
    // One-shot fold requests of the harness, taken by the next develop frame.
    std::vector<std::string> fold_sections;    // "film", "negative", "grain", "print"
    bool fold_all_sections = false;
    std::optional<bool> fold_styles;           // true folds the styles section, false opens it
    std::optional<std::uint64_t> grain_arrow_target;  // the ISO rail, whose arrows step film speeds
    std::shared_ptr<panel::print::LookSource> looks;  // the Print section's look of the first photo
};

// The styles list's part.
using StylesState = styles_ui::StylesUi;

// What the screenshot harness poses that the window draws.
struct HarnessState {
    std::vector<std::filesystem::path> posed_drop;  // files posed as dragged over the window
    bool floating = false;  // Help, Settings and Report drawn inside the main window, for the shots
};

// The window's state. Its work beside the drawing (the workers' ends, the
// photo in view, the alerts) is the WorkState it is made of, so that the
// workers' functions take that part alone.
struct State : WorkState {
    // An empty document with no files kept; open() reads them.
    State() = default;
    State(session::Session opened, session_saver::SessionSaver saver)
        : session(std::move(opened)), session_saver(std::move(saver)) {}

    session::Session session;
    session_saver::SessionSaver session_saver;
    history::History history{session};
    preferences::Preferences preferences;
    preferences::PreferencesFile preferences_file;
    persisted::Persisted persisted;
    persisted::StateFile persisted_file;

    bool closing = false;
    bool close_confirmed = false;
    bool cli_installed = false;  // the command-line link was made this run
    adding::Adding adding;       // the queue of additions

    // One part per subsystem of the main window.
    ViewerState viewer;
    ListState list;
    PanelState panel;
    StylesState styles;
    omnibox::Omnibox omnibox;        // the search box
    std::optional<tour::Tour> tour;  // the welcome tour in progress
    HarnessState harness;

    // One record per window of its own.
    help::HelpUi help;
    settings_::SettingsUi settings;
    report_ui::ReportUi report;

    // The document part of the window's start, in order: the persisted state
    // (factory presets filled in, selection settled), the session under its
    // lock, the undo history on it, the preferences, and the settings for new
    // photos from the user's defaults.
    static State open(const StatePlaces& places = {});

    // After any change of the selection: reveal the primary photo, and stop
    // showing `solo` alone once it is no longer the primary.
    void after_selection();

    // The viewer shows one photo: fewer than two are selected, or one is
    // shown alone.
    bool shows_one_photo() const;

    // Help, Settings or Report a Problem had the keyboard when last drawn:
    // the keys are that window's, not the main window's.
    bool secondary_focused() const {
        return (help.tab && help.focused) || (settings.open && settings.focused) || (report.open && report.focused);
    }

    // The save hook (every 30 s and before exit): the persisted state, the
    // session when its revision moved since the last write, the preferences
    // when they changed.
    void save();
    // Before exit: the session, whatever its revision.
    void exit();
};

}  // namespace app
