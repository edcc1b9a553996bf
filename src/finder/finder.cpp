/*
 * Turns paths and addresses into URIs and hands them to the desktop's default handler through GIO,
 * with failures reported as text. open_path() builds a command and run() starts it, both on the
 * caller's thread; open_url() launches its address as given. reveal() goes through show_items
 * first and supplies open_path() with start_error() as the way to open a folder. An empty URI in a
 * Command stands for a path that could not be converted.
 */
#include "finder/finder.hpp"

#include <optional>

#include <gio/gio.h>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "finder/show_items.hpp"
#include "libraries/libraries.hpp"

namespace finder {

namespace {

// Hands `uri` to the desktop's default handler; the error text on failure.
std::optional<std::string> launch(const std::string& uri) {
    // Comes before the first GIO call, so a library that cannot be opened ends as an error text
    // here.
    if (auto gio = libraries::open(libraries::Library::gio); !gio) return gio.error();
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
    std::string message = error != nullptr ? error->message : "no program to open it";
    if (error != nullptr) g_error_free(error);
    return message;
}

// Why `command` could not be started, or none when it was.
std::optional<std::string> start_error(const Command& command) {
    if (command.uri.empty()) return "not a path that can be opened";
    return launch(command.uri);
}

}  // namespace

Command open_path(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    // absolute() gives an empty path on error. The path as given is then tried, and GLib makes no
    // URI from a relative one.
    if (absolute.empty()) absolute = path;
    if (!libraries::open(libraries::Library::glib)) return Command{};
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    Command command{uri != nullptr ? std::string(uri) : std::string()};
    g_free(uri);
    return command;
}

void run(const Command& command, const std::filesystem::path& path, const Unanswered& unanswered) {
    if (std::optional<std::string> error = start_error(command)) {
        diag::log(fmt::format("cannot show {} in the Finder: {}", path.string(), *error));
        if (unanswered) unanswered(*error);
    }
}

void reveal(const std::filesystem::path& path, Unanswered unanswered) {
    show_items::start({{}, [](const std::filesystem::path& folder) { return start_error(open_path(folder)); }}, path,
                      [unanswered = std::move(unanswered)](const std::optional<std::string>& error) {
                          // Only passes the error on: show_items has logged it by now.
                          if (error && unanswered) unanswered(*error);
                      });
}

void open_url(std::string_view address, const Unanswered& unanswered) {
    if (std::optional<std::string> error = launch(std::string(address))) {
        diag::log(fmt::format("cannot open {}: {}", address, *error));
        if (unanswered) unanswered(*error);
    }
}

}  // namespace finder
