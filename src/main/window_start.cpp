/*
 * Turns the command line and KAVRIK_SCALE into a running window and its exit status. run_app sets
 * up the log and the language, then offers the launch paths to the hand_over hook, and only when
 * that declines does it build the options and enter the event loop, which gets the application
 * object through a callback. One scale value feeds both the window size and the pixels per point.
 * A posed run's PrivateFolder is a local of run_app, so it lasts as long as the loop.
 */
#include "main/window_start.hpp"

#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "args/args.hpp"
#include "diag/diag.hpp"
#include "i18n/i18n.hpp"
#include "platform/main_queue.hpp"
#include "platform/quit_signals.hpp"
#include "util/text.hpp"
#include "window/icon.hpp"

namespace entry {

std::vector<std::string> launch_paths(const std::vector<std::string>& argv) {
    std::vector<std::string> paths;
    bool after_dashes = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Tested before the "--" comparison, so a second "--" is a path: `a.jpg --gpu -- -x.jpg
        // --` gives a.jpg, -x.jpg and "--".
        if (after_dashes) {
            paths.push_back(a);
        } else if (a == "--") {
            after_dashes = true;
        } else if (a.empty() || a.front() != '-') {
            paths.push_back(a);
        }
    }
    return paths;
}

Scale read_scale(std::optional<std::string_view> value) {
    if (!value) return {};
    auto warn = [&] {
        return Scale{std::nullopt, fmt::format("KAVRIK_SCALE={} is not a number from 1 to 4; using the default scale",
                                               util::text::escape_controls(*value))};
    };
    if (!util::text::valid_utf8(*value)) return warn();
    std::string_view text = *value;
    // from_chars takes no leading plus sign, so one is removed: "+2" reads as 2, "++2" is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float s = 0.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), s);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // is compared too: "1.5x" would otherwise count as 1.5.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return warn();
    // Beyond 4 the window no longer fits a screen; NaN and infinity say nothing.
    if (!std::isfinite(s) || s < 1.0f || s > 4.0f) return warn();
    return Scale{s, std::nullopt};
}

// A scale of 1 is not the same as none: it gives 1200 × 675 against 1400 × 900. A scale of 2 gives
// 2400 × 1350.
window::Vec2 window_inner_size(std::optional<float> scale) {
    if (!scale) return {1400.0f, 900.0f};
    return {1200.0f * *scale, 675.0f * *scale};
}

std::optional<PrivateFolder> PrivateFolder::make(std::string_view prefix) {
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    std::string pattern = (temp / fmt::format("{}XXXXXX", prefix)).string();
    // mkdtemp makes the folder with mode 0700 under a name nobody can guess.
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    // mkdtemp has replaced the six X in place, so the pattern now holds the folder's real name.
    return PrivateFolder(std::filesystem::path(pattern));
}

PrivateFolder::~PrivateFolder() {
    // An empty path means the folder was moved to another object; only the last owner removes it.
    if (m_path.empty()) return;
    std::error_code ec;
    // The error_code form reports a failed removal through ec instead of throwing out of the
    // destructor; the failure is ignored.
    std::filesystem::remove_all(m_path, ec);
}

int run_app(const std::vector<std::string>& argv, const AppFactory& make, const StartHooks& hooks) {
    diag::init();
    diag::listen_to_libraries();
    if (hooks.start_watchdog) hooks.start_watchdog();
    i18n::init();

    std::vector<std::string> paths = launch_paths(argv);
    // Comes before any window option is built: a launch whose photos another window took, or
    // failed to take, returns here.
    if (hooks.hand_over)
        if (std::optional<int> status = hooks.hand_over(paths)) return *status;

    const char* scale_value = std::getenv("KAVRIK_SCALE");
    Scale scale = read_scale(scale_value != nullptr ? std::optional<std::string_view>(scale_value) : std::nullopt);
    if (scale.warning) {
        args::warn(*scale.warning);
        diag::log(*scale.warning);
    }

    window::Options options;
    options.app_name = "Kavrik";
    options.title = "";
    options.inner_size = window_inner_size(scale.scale);
    options.min_inner_size = {800.0f, 560.0f};
    options.pixels_per_point = scale.scale;
    options.icon = window::app_icon();
    options.drag_and_drop = true;
    options.around_event = hooks.around_event;

    // A posed run keeps the window's small state in a private folder of its
    // own that goes away at the end, never in the user's.
    std::optional<PrivateFolder> posing_folder =
        diag::posing() ? PrivateFolder::make("kavrik-screenshot-") : std::nullopt;
    if (diag::posing()) {
        // A pose is a picture of a known size, whatever the screen.
        options.fit_work_area = false;
        // Without a folder of its own the run turns persistence off rather than fall back on the
        // user's state.
        if (posing_folder) {
            options.storage_folder = posing_folder->path();
        } else {
            diag::log("window: no private folder for the posed run's state; it keeps none");
            options.persistence = false;
        }
    }

    std::optional<float> ppp = scale.scale;
    auto creator = [&](window::CreationContext& creation) -> std::unique_ptr<window::App> {
        // Set before the factory runs, so the application is built with the scale already in
        // force.
        if (ppp) creation.ctx.set_pixels_per_point(*ppp);
        return make(creation, paths);
    };
    // From here a logout or Ctrl+C quits as Quit does; before, while a
    // launch waits on another window, they end the process as usual.
    if (!platform::quit_signals::watch([] { platform::main_queue::post(window::request_close); }))
        diag::log("window: SIGTERM and SIGINT will end the window without saving");
    auto end = window::run(options, creator);
    if (!end) return args::fail(fmt::format("could not start the app: {}", end.error()));
    // Tested before `created`, so that a fatal error's own text is reported and not the general
    // one below. It also outranks the application's exit status.
    if (auto fatal = diag::fatal_error()) return args::fail(*fatal);
    if (!end->created) {
        diag::log("the event loop ended before the app was created");
        return args::fail("could not start the app: no window could be created");
    }
    return end->exit_status;
}

}  // namespace entry
