/*
 * Loads the document's parts from their places into one State and writes them back. Opening bumps
 * the session's revision, the same counter that periodic saving compares to decide whether the
 * session needs writing.
 */
#include "app/shell/state.hpp"

#include "app/windows/settings/save.hpp"

namespace app {

State State::open(const StatePlaces& places) {
    auto [stored_file, stored] = persisted::StateFile::open(places.persisted);
    persisted::complete(stored);
    auto [saver, session] = session_saver::SessionSaver::open_at(places.session);
    State state(std::move(session), std::move(saver));
    state.persisted = std::move(stored);
    state.persisted_file = std::move(stored_file);
    state.preferences_file = preferences::PreferencesFile::open_at(places.preferences, state.preferences);
    state.session.new_params = state.preferences.defaults.for_stock(state.preferences.defaults.initial_film);
    ++state.session.revision;
    return state;
}

void State::after_selection() {
    list.reveal_primary = true;
    // With photo 4 shown alone, a primary of 5 ends the solo view, while a primary of 4 keeps it.
    if (viewer.solo && session.primary_id != viewer.solo) viewer.solo.reset();
}

bool State::shows_one_photo() const { return viewer.solo.has_value() || session.selection().size() < 2; }

void State::save() {
    persisted_file.store(persisted);
    // Equal revisions skip the write, so a session change that does not move the revision is not
    // noticed here.
    if (session_saver.written() != session.revision) session_saver.write(session);
    settings_::save_preferences(*this);
}

void State::exit() { session_saver.write(session); }

}  // namespace app
