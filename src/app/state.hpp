#pragma once
// The window's state without any drawing: the document (session, its file,
// the undo history), the preferences, the small persisted state and the
// window's plain flags. One instance, touched only by the UI thread; tests
// build it without a window. Drawing code reads it and queues actions; the
// later parts of the window (viewer, loader, renders, menus) add their
// fields here.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/history.hpp"
#include "app/persisted.hpp"
#include "app/preferences.hpp"
#include "app/session/session.hpp"
#include "app/session_file.hpp"
#include "film/params.hpp"

namespace app {

// What Copy Settings copied: the settings and the applied style.
struct CopiedSettings {
    film::params::FilmParams params;
    std::optional<std::filesystem::path> style;
};

// Where the document's files are; none keeps nothing on disk.
struct StatePlaces {
    std::optional<std::filesystem::path> session = session_file::location();
    std::optional<std::filesystem::path> preferences = preferences::file();
    std::optional<std::filesystem::path> persisted = persisted::state_file();
};

struct State {
    // An empty document with no files kept; open() reads them.
    State() = default;
    State(session::Session opened, session_file::SessionSaver saver)
        : session(std::move(opened)), session_saver(std::move(saver)) {}

    session::Session session;
    session_file::SessionSaver session_saver;
    history::History history{session};
    preferences::Preferences preferences;
    preferences::PreferencesFile preferences_file;
    persisted::Persisted persisted;
    persisted::StateFile persisted_file;

    std::optional<CopiedSettings> copied_settings;
    std::optional<session::PhotoId> solo;  // the photo shown alone, if any
    std::uint64_t visible_count = 0;
    bool list_shown = false;
    bool reveal_primary = true;  // scroll the list to the primary photo
    bool busy = false;
    bool closing = false;
    bool close_confirmed = false;
    bool panel_shown = true;
    bool checking_files = false;
    bool export_tab = false;

    // The document part of the window's start, in order: the persisted state
    // (factory presets filled in, selection settled), the session under its
    // lock, the undo history on it, the preferences, and the settings for new
    // photos from the user's defaults.
    static State open(const StatePlaces& places = {});

    // After any change of the selection: reveal the primary photo, and stop
    // showing `solo` alone once it is no longer the primary.
    void after_selection();

    // The save hook (every 30 s and before exit): the persisted state, the
    // session when its revision moved since the last write, the preferences
    // when they changed.
    void save();
    // Before exit: the session, whatever its revision.
    void exit();
};

}  // namespace app
