// The mode table: one line per command-line mode. Plug a mode in by naming
// its function (see entry::ModeFn); null means "not available in this build".
#include "main/modes.hpp"

#include <fmt/format.h>

#include "app/shell/kavrik_app.hpp"
#include "app/commands/open_documents.hpp"
#include "app/shell/window_services.hpp"
#include "args/args.hpp"
#include "diag/watchdog.hpp"
#include "headless/headless.hpp"
#include "headless/listings.hpp"
#include "main/window_start.hpp"
#include "mcp/server.hpp"
#include "surface_lock/surface_lock.hpp"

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

namespace {

int window_mode(const std::vector<std::string>& argv) {
    auto make = [](window::CreationContext& creation, std::vector<std::string> paths) -> std::unique_ptr<window::App> {
        auto services = std::make_shared<app::WindowServices>();
        auto made = std::make_unique<app::KavrikApp>(creation, std::move(paths), services->hooks());
        services->additions.add = [raw = made.get()](std::vector<std::filesystem::path> more) {
            raw->add_paths(std::move(more));
        };
        services->additions.idle = [raw = made.get()] { return raw->state().adding.idle(); };
        return made;
    };
    StartHooks hooks;
    hooks.start_watchdog = diag::start_watchdog;
    hooks.around_event = [](const std::function<void()>& work) {
        auto hold = surface_lock::SURFACE.hold();
        work();
    };
    // A second `kavrik photo.jpg` gives its photos to the window already open.
    hooks.hand_over = [](const std::vector<std::string>& paths) -> std::optional<int> {
        auto handed = app::open_documents::hand_to_open_window(paths);
        if (!handed) return std::nullopt;
        if (!*handed) return args::fail(fmt::format("the open window did not open them: {}", handed->error()));
        return 0;
    };
    return run_app(argv, make, hooks);
}

}  // namespace

const ModeFn WINDOW = window_mode;

}  // namespace entry
