#include "finder/show_items.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include <gio/gio.h>

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "finder/finder.hpp"
#include "libraries/libraries.hpp"

namespace finder::show_items {

namespace {

namespace fs = std::filesystem;

// The error's message, freeing it.
std::string taken(GError* error, std::string_view otherwise) {
    if (error == nullptr) return std::string(otherwise);
    std::string message = error->message;
    g_error_free(error);
    return message;
}

// A connection of its own to the bus at `address`, or to the session bus:
// never the shared one, whose loss would end the program. Null with the
// reason.
GDBusConnection* connect(const std::string& address, std::string& why) {
    GError* error = nullptr;
    std::string at = address;
    if (at.empty()) {
        gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (session == nullptr) {
            why = taken(error, "no session bus");
            return nullptr;
        }
        at = session;
        g_free(session);
    }
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(at.c_str(), flags, nullptr, nullptr, &error);
    if (bus == nullptr) why = taken(error, "no session bus");
    return bus;
}

// Opens the folder instead, logging when that cannot start either; the
// error then.
std::optional<std::string> fall_back(const Route& route, const fs::path& path) {
    std::optional<std::string> error = route.open_folder ? route.open_folder(fallback_folder(path))
                                                         : std::optional<std::string>("no way to open a folder");
    if (error) diag::log(fmt::format("cannot show {} in the Finder: {}", path.string(), *error));
    return error;
}

// One reveal, on its own thread.
std::optional<std::string> reveal_now(const Route& route, const fs::path& path) {
    const std::string uri = open_path(path).uri;
    if (uri.empty() || call(route.bus_address, uri)) return fall_back(route, path);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> call(const std::string& bus_address, const std::string& uri) {
    for (libraries::Library l : {libraries::Library::glib, libraries::Library::gobject, libraries::Library::gio}) {
        if (auto opened = libraries::open(l); !opened) return opened.error();
    }
    std::string why;
    GDBusConnection* bus = connect(bus_address, why);
    if (bus == nullptr) return why;
    // Built without the variadic constructor: ("as" of one URI, "s" empty).
    const gchar* uris[] = {uri.c_str(), nullptr};
    GVariant* items[] = {g_variant_new_strv(uris, 1), g_variant_new_string("")};
    GVariant* arguments = g_variant_new_tuple(items, 2);
    GError* error = nullptr;
    // The bus starts a file manager that is installed but not running: the
    // default time-out leaves it room to come up.
    GVariant* reply = g_dbus_connection_call_sync(bus, BUS_NAME, OBJECT_PATH, INTERFACE, METHOD, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return taken(error, "no answer");
    g_variant_unref(reply);
    return std::nullopt;
}

fs::path fallback_folder(const fs::path& path) {
    std::error_code ignored;
    fs::path shown = fs::is_directory(path, ignored) ? path : path.parent_path();
    if (shown.empty()) shown = ".";
    return shown;
}

void start(Route route, const fs::path& path, Done done) {
    try {
        std::thread([route, path, done] {
            const std::optional<std::string> error = reveal_now(route, path);
            if (done) done(error);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the call could keep the caller waiting, the
        // folder's opening does not.
        const std::optional<std::string> error = fall_back(route, path);
        if (done) done(error);
    }
}

}  // namespace finder::show_items
