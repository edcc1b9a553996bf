#pragma once
// The General pane: the appearance (the grey behind the photo, the accent
// colour, the key caps, the shot details) and the updates. Every change is
// written into the live preferences at once.
#include <string>

#include "app/document/preferences.hpp"

namespace window {
class Context;
}

namespace app::settings_::general {

inline constexpr float DEFAULT_LIGHTNESS = 5.0f;

// The Appearance section's folded summary: "Background 12 · Mint".
std::string appearance_summary(const preferences::Preferences& preferences);
// The Updates section's folded summary: the channel's name.
std::string updates_summary(preferences::UpdateChannel channel);
// "Get beta versions" ticked or not: Beta when ticked, Stable when not.
preferences::UpdateChannel channel_of(bool beta);

// --- drawing (UI thread, inside the window's scroll area) ---

// The Updates section only when the program has an updater: without one
// the channel would change nothing.
void pane(window::Context& ctx, preferences::Preferences& preferences, bool has_updater);
void updates(window::Context& ctx, preferences::Preferences& preferences);

}  // namespace app::settings_::general
