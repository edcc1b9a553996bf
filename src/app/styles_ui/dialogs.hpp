#pragma once
// The style dialogs that outlive the action opening them, drawn once a
// frame in this order: the Save as Style sheet, the Export Styles sheet
// (whose native dialog answers later through the mailbox), then one step
// of the import in progress with its two questions. UI thread.
#include "app/commands/dispatcher_platform.hpp"
#include "app/styles_ui/import.hpp"

namespace app {
struct State;
}

namespace window {
class Context;
}

namespace app::styles_ui {

// The whole step of the frame.
void style_dialogs(State& state, window::Context& ctx, Platform& platform);

// The parts, for the frame's order and the tests.
void save_dialog(State& state, window::Context& ctx);
void export_dialog(State& state, window::Context& ctx, Platform& platform);
// The import's questions as this frame's alerts.
Questions import_questions(window::Context& ctx);

}  // namespace app::styles_ui
