#pragma once
// Writing preferences.toml: when its text changed since the last write,
// through a durable replacement (a kill at any moment leaves the old file
// or the new one). A failed write is logged every time and tried again at
// the next change or save hook; the first of the run is also shown.
#include "app/shell/state.hpp"

namespace app::settings_ {

void save_preferences(State& app);

}  // namespace app::settings_
