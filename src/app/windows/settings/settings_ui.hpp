#pragma once
// The Settings window's own state and the pure parts of its frame: whether
// it is open, the height its pane needs, the undo notice of the Defaults
// pane's foot, and the factory defaults that foot restores. The panes edit
// the live preferences directly; the application's frame applies them and
// writes preferences.toml half a second after the last change.
//
//   ┌──── General | Films | Defaults ────┐  toolbar (20, 20, 20)
//   │  the pane, scrolled                │  14 points each side
//   │  foot: Films' count, Defaults' row │  only for those two panes
//   └────────────────────────────────────┘
#include <optional>
#include <string>

#include "app/document/preferences.hpp"

namespace app::settings_ {

inline constexpr float WIDTH = 480.0f;
inline constexpr float START_HEIGHT = 200.0f;
inline constexpr float SCREEN_ROOM = 120.0f;  // left free under the window's greatest height

// What the Defaults pane's foot says after a copy or a restore, and the
// defaults on either side of it (Undo puts `before` back).
struct DefaultsNotice {
    std::string message;
    preferences::Defaults before;
    preferences::Defaults after;
};

struct SettingsUi {
    bool open = false;                     // the window is shown
    bool focus = false;                    // bring it to the front at its next drawing
    bool focused = false;                  // it had the keyboard when last drawn: its keys are its own
    float height = START_HEIGHT;           // the inner height, points (it follows its pane)
    std::optional<DefaultsNotice> notice;  // the Defaults foot's notice
    bool failure_shown = false;            // a failed write of preferences.toml was shown this run

    // Opens a closed window, or brings an open one to the front.
    void open_or_focus() {
        open = true;
        focus = true;
    }
    // Closing drops the notice; the pane stays in the preferences.
    void close() {
        open = false;
        focused = false;
        notice.reset();
    }
};

// The defaults of a fresh install: the no-film stock's settings, same ISO
// off, no starting film.
preferences::Defaults factory_defaults();
// Whether "Restore factory defaults" has anything to do.
bool differs_from_factory(const preferences::Defaults& defaults);

// The notice goes once the defaults are no longer those it left.
void expire_notice(SettingsUi& ui, const preferences::Defaults& live);

// The height the window needs: the toolbar, the foot and the pane's
// content, no taller than the screen less 120 points when the screen is
// known, rounded up to a whole point.
float wanted_height(float toolbar, float foot, float content, std::optional<float> screen);
// A change of 1 point or more resizes the window.
bool resizes(float height, float wanted);

// The pane's title and its key (the scroll area's salt).
std::string_view pane_title(preferences::Pane pane);
std::string_view pane_key(preferences::Pane pane);

}  // namespace app::settings_
