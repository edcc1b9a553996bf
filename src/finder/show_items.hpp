#pragma once
// How reveal() shows a file selected: the freedesktop file-manager
// interface's ShowItems call on the session bus, made on a thread of its
// own so that the caller never waits. When there is no bus, no file manager
// answers on it or the call fails, the file's folder is opened with the
// desktop's default handler instead, as before such an interface existed.
// Apart from finder.hpp so tests can point it at a bus and an opener of
// their own.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace finder::show_items {

inline constexpr const char* BUS_NAME = "org.freedesktop.FileManager1";
inline constexpr const char* OBJECT_PATH = "/org/freedesktop/FileManager1";
inline constexpr const char* INTERFACE = "org.freedesktop.FileManager1";
inline constexpr const char* METHOD = "ShowItems";

// Opens `folder` in a file manager window; the error when nothing could be
// started.
using OpenFolder = std::function<std::optional<std::string>(const std::filesystem::path& folder)>;

// Where a reveal goes; the defaults are the desktop's.
struct Route {
    std::string bus_address;  // a D-Bus address; empty: the session bus
    OpenFolder open_folder;   // the fallback (reveal() gives the default handler's)
};

// Asks the file manager on the bus to show `uri` selected (an empty startup
// id: the window is not tied to a launch). None when it answered, else
// why not: no bus, nobody owns the name, an error in reply. Waits for the
// answer: never on the UI thread.
std::optional<std::string> call(const std::string& bus_address, const std::string& uri);

// The folder opened when the file manager cannot be asked: a folder itself,
// else the one the file is in ("." for a bare name).
std::filesystem::path fallback_folder(const std::filesystem::path& path);

// How a reveal ended: none when something showed it, else the fallback's
// error (as logged).
using Done = std::function<void(const std::optional<std::string>& error)>;

// Starts showing `path` and returns at once. When neither the call nor the
// fallback works, logs "cannot show {path} in the Finder: {error}". `done`,
// when given, runs on the reveal's thread once it is over.
void start(Route route, const std::filesystem::path& path, Done done = {});

}  // namespace finder::show_items
