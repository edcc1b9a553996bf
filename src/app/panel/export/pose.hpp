#pragma once
// The screenshot harness's steps on the export presets, carried out on the
// window's state: the tab shown with a preset selected, the selected
// preset's name, folder and Instagram layout, the ticks, a rename in
// progress and the delete question.
#include <string_view>

#include "app/shell/harness/script.hpp"

namespace app {
struct State;
}

namespace app::export_tab {

// Carries out one of ExportTab … ExportInstagram with its value; any other
// step is left alone (false).
bool pose(State& state, harness::StepKind kind, std::string_view value);

}  // namespace app::export_tab
