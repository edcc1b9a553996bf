// The export tab's body. The export tab draws it in its own module; until
// then the place stays empty.
#include "app/shell/kavrik_app.hpp"

namespace app {

void KavrikApp::export_tab(window::Context&) {}

}  // namespace app
