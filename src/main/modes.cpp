// The mode table: one line per command-line mode. Plug a mode in by naming
// its function (see entry::ModeFn); null means "not available in this build".
#include "main/modes.hpp"

#include "headless/headless.hpp"
#include "headless/listings.hpp"
#include "mcp/server.hpp"

namespace entry {

const std::array<Mode, 9> MODES = {{
    {"--render", headless::render},
    {"--lut", headless::lut},
    {"--stocks", headless::stocks},
    {"--styles", headless::styles},
    {"--controls", headless::controls},
    {"--batch", headless::batch},
    {"--bench", headless::bench},
    {"--gpu-check", headless::gpu_check},
    {"--mcp", mcp::serve_mode},
}};

}  // namespace entry

namespace entry {

const ModeFn WINDOW = nullptr;

}  // namespace entry
