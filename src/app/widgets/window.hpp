#pragma once
// The open state of a secondary window (Settings, Report a Problem): the
// frame draws the window while `open` is set and brings it to the front
// with the keyboard focus while `focus` is set.
namespace app::widgets::window {

struct Shown {
    bool open = false;   // the window is drawn
    bool focus = false;  // bring it to the front at its next drawing

    // Opens a closed window, or asks an open one to come to the front.
    void open_or_focus() {
        open = true;
        focus = true;
    }
};

}  // namespace app::widgets::window
