#pragma once
// The inside of the Report a Problem window for one frame: the band, the
// form (disabled while a report is in flight), the problem of the last
// sending, and the buttons with the window's keys. It edits the form's
// texts in place and says what the user asked for; the frame carries it out.
#include "app/windows/report/report_ui.hpp"
#include "window/context.hpp"

namespace app::report_ui {

struct Asked {
    bool send = false;      // Send or Ctrl+Return, while allowed
    bool cancel = false;    // Cancel, Escape or Ctrl+.
    bool show_log = false;  // Show Log
    float height = 0.0f;    // the content's height, points (the band included)
};

// `titled`: the band shows the window's title (no title bar above it);
// `keys`: the window has the keyboard and no alert is over it.
Asked contents(window::Context& ctx, ReportUi& ui, bool titled, bool keys);

}  // namespace app::report_ui
