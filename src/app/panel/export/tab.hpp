#pragma once
// The Export tab's body in the side panel's scroll area, every frame it is
// shown: the presets, the result card, the Export button (Cancel while an
// export runs) and the settings section of the selected preset, whose
// edited copy is stored back into the persisted state only when it changed.
//
//   auto asked = export_tab::export_tab(ctx, state, platform);
//   if (asked.export_) act(ctx, actions::Export{});
//
// File checks go through the tab's DiskLooks, looked up again when the
// window gets the focus back or the tab is shown again.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace window {
class Context;
}

namespace app {
struct State;
class Platform;
}  // namespace app

namespace app::export_tab {

// What the tab asks of the window this frame.
struct Asked {
    bool export_ = false;  // the Export button was clicked
};

Asked export_tab(::window::Context& ctx, State& state, Platform& platform);

// The Export button at the layout cursor for `photos` selected and `ticked`
// presets; while an export runs, its Cancel button (a click sets the run's
// cancel flag once).
Asked export_button(::window::Context& ctx, State& state, std::size_t photos, std::size_t ticked);

// Opens the folder chooser for the preset of that name, starting in `start`.
// It answers later, through the window's mailbox, while the window goes on
// drawing; until then the tab's "…" button waits.
void choose_folder(State& state, Platform& platform, const std::string& preset,
                   const std::optional<std::filesystem::path>& start);

// The folder chooser's answer for the preset that opened it (the answer
// comes through the window's mailbox): a chosen folder becomes that
// preset's folder; none (cancelled) changes nothing.
void folder_chosen(State& state, const std::optional<std::filesystem::path>& folder);

}  // namespace app::export_tab
