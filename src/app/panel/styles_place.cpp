// The styles section's place, first in the develop tab. The styles list
// draws it in its own module; until then the place stays empty.
#include "app/shell/kavrik_app.hpp"

namespace app {

void KavrikApp::styles_section(window::Context&) {}

}  // namespace app
