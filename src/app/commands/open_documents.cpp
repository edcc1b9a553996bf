/*
 * Sorts files that reach the program from outside into style imports, editor hand-overs and plain
 * photos. take() and launched() both gather Opened records and pass them to route(), which makes
 * the choice; recognise() tells it which editor, if any, sent a file. hand_to_open_window() is the
 * other way out: it offers the launch paths to a window that is already open, and its result says
 * whether this run still has to open its own.
 */
#include "app/commands/open_documents.hpp"

#include <fmt/format.h>
#include <optional>
#include <system_error>
#include <utility>

#include "app/commands/adding.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/document/host.hpp"
#include "diag/diag.hpp"
#include "style/style.hpp"
#include "window_link/client.hpp"

namespace app::open_documents {

namespace {

// The editor behind a sender, trying the sender itself and then the process
// behind the system's "open" tool; with the application bundle to return to.
struct Recognised {
    host::Host host;
    // Empty when the sender's executable is not known.
    std::optional<fs::path> app;
};

std::optional<Recognised> recognise(const ::platform::Sender& sender) {
    auto from = [](const ::platform::Identity& who) -> std::optional<Recognised> {
        std::optional<std::string_view> id;
        if (who.bundle_id) id = *who.bundle_id;
        const std::optional<host::Host> host = host::from_sender(id, who.executable);
        if (!host) return std::nullopt;
        std::optional<fs::path> bundle;
        if (who.executable) bundle = host::app_bundle(*who.executable);
        return Recognised{*host, std::move(bundle)};
    };
    // The direct sender wins; `via` is tried only when that one is not a known editor, and only
    // one step back.
    if (std::optional<Recognised> direct = from(sender)) return direct;
    if (sender.via) return from(*sender.via);
    return std::nullopt;
}

}  // namespace

void take(State& app, Platform& platform) {
    std::vector<::platform::Opened> opened = ::platform::take_opened();
    if (!opened.empty()) route(app, platform, std::move(opened));
}

// Styles are imported first, then hand-overs go one by one, and plain photos follow in a single
// call. For photo A, editor copy B and photo C, B is handed over before A and C are added
// together.
void route(State& app, Platform& platform, std::vector<::platform::Opened> opened) {
    std::vector<fs::path> styles;
    std::vector<::platform::Opened> rest;
    for (::platform::Opened& file : opened) {
        if (style::is_style_file(file.path))
            styles.push_back(std::move(file.path));
        else
            rest.push_back(std::move(file));
    }
    if (!styles.empty()) dispatcher::act(app, platform, actions::ImportStyleFiles{std::move(styles)});

    std::vector<fs::path> plain;
    for (::platform::Opened& file : rest) {
        const std::optional<Recognised> from = recognise(file.sender);
        // Both tests must pass: a file from a known editor that does not count as its editing copy
        // is added as a plain photo.
        if (from && host::is_editor_copy(from->host, file.path, platform.wall_now()))
            adding::hand_over(app, adding::HandOver{std::move(file.path), from->app, from->host});
        else
            plain.push_back(std::move(file.path));
    }
    if (!plain.empty()) adding::add_paths(app, std::move(plain));
}

void launched(State& app, Platform& platform, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Asked once, as all launch paths share the process that started this run.
    const ::platform::Sender sender = ::platform::launching_sender();
    std::vector<::platform::Opened> opened;
    for (const std::string& path : paths) opened.push_back({fs::path(path), sender});
    route(app, platform, std::move(opened));
}

std::optional<util::Result<void, std::string>> hand_to_open_window(const std::vector<std::string>& paths,
                                                                   const window_link::Timings& timings) {
    if (paths.empty() || diag::posing()) return std::nullopt;
    std::vector<std::string> absolute;
    // The open window may have another working directory, where a relative path would name a
    // different file. If a path can't be made absolute, it is sent as it was given.
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::path made = fs::absolute(path, ec);
        absolute.push_back(ec ? path : made.string());
    }
    // Taken now because `absolute` is moved into the command on the next line, and the log needs
    // the number afterwards.
    const std::size_t count = absolute.size();
    auto asked = window_link::ask(window_link::Command::open(std::move(absolute)), timings);
    if (!asked) {
        // Another user's window, or none at all: this run is the window.
        if (asked.error() != window_link::NO_WINDOW)
            diag::log(fmt::format("launch: {}; opening a window", asked.error()));
        return std::nullopt;
    }
    // The outer result tells whether a window could be asked, the inner one what it answered. A
    // refusal is returned as a failure, not as nullopt, which would mean that this run opens its
    // own window.
    if (!*asked) return util::Result<void, std::string>(util::fail(asked->error()));
    diag::log(fmt::format("launch: {} paths handed to the open window", count));
    return util::Result<void, std::string>();
}

}  // namespace app::open_documents
