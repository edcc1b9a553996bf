#pragma once
// The style the selection carries, and keeping the photos' links to style
// files in step with the library when its files change on disk.
//
//   each frame:    sync_applied(state)          after the harness, before the panels
//   on focus:      refresh_styles(state)        re-reads the folder when it changed
//   after a write: styles_changed(state)        save, update, rename, delete, import ...
//   anywhere:      applied_state(state)         cached; cheap after the first call
//
// UI thread only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/styles_ui/styles_ui.hpp"
#include "film/params.hpp"
#include "style/group.hpp"

namespace app {
struct State;
}

namespace app::styles_ui {

// The style file all selected photos carry, when the library lists it, and
// whether some selected photo's settings differ from what it gives them.
std::optional<AppliedState> applied_state(const State& state);
// The groups in which the selection differs from that style, in panel
// order; empty when none is applied.
std::vector<style::Group> applied_changes(const State& state);

// Remembers the style the selection carries; when the library no longer
// lists it, links every photo that carried it to the file it became
// (find_again) or drops the link.
void sync_applied(State& state);
// After anything that may have changed the library or its files' names:
// the cached answers go, links to files the library no longer has go (but
// not while the folder cannot be read), and the hovered style and the
// rename draft go with their files.
void styles_changed(State& state);
// Re-reads the styles folder when its files changed; then styles_changed.
void refresh_styles(State& state);

// The library entry of the style under the pointer in the styles list,
// which the viewer and the grid preview; null when none.
const style::library::Entry* hovered_entry(const State& state);

// Every library style in library order with its name.
std::vector<std::pair<StyleId, std::string>> ordered_styles(const State& state);

// The settings a new style is made of: the primary photo's, else the
// settings for new photos.
film::params::FilmParams settings_being_saved(const State& state);

// Whether the selected photos' settings are all equal (true for fewer than
// two): the condition for updating a style from them.
bool selection_agrees(const State& state);

// The library still has the style, or at least cannot say it is gone: the
// folder could not be read, or the file is there but unreadable.
bool still_there(const style::library::Library& library, const fs::path& path);

}  // namespace app::styles_ui
