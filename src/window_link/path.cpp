// Where the socket lies, and the checks on its folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "folders/folders.hpp"
#include "window_link/link.hpp"
#include "window_link/socket.hpp"

namespace window_link {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view SOCKET_NAME = "kavrik.sock";

fs::path folder_of(const fs::path& socket) {
    fs::path folder = socket.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

}  // namespace

fs::path socket_path() {
    if (const char* set = std::getenv("KAVRIK_SOCKET")) return fs::path(set);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return fs::path(runtime) / "kavrik" / SOCKET_NAME;
    // The state folder is the user's own; the data folder may be synced or
    // shared between machines, where a socket has no place.
    if (auto state = folders::library(folders::Kind::State)) return *state / "Window" / SOCKET_NAME;
    std::error_code ec;
    fs::path temporary = fs::temp_directory_path(ec);
    if (ec) temporary = "/tmp";
    return temporary / "Window" / SOCKET_NAME;
}

util::Result<void, std::string> private_folder(const fs::path& socket) {
    const fs::path folder = folder_of(socket);
    // Each missing folder on the way, made closed to others.
    fs::path partial;
    for (const fs::path& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return util::fail(fmt::format("cannot make the folder {}: {}", partial.string(), socket::system_text(errno)));
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return util::fail(fmt::format("cannot look at the folder {}: {}", folder.string(), socket::system_text(errno)));
    if (!S_ISDIR(st.st_mode)) return util::fail(fmt::format("{} is not a folder", folder.string()));
    if (st.st_uid != ::geteuid())
        return util::fail(fmt::format("the socket's folder {} belongs to another user (uid {}); the link stays closed",
                                      folder.string(), st.st_uid));
    if ((st.st_mode & 077) != 0)
        return util::fail(fmt::format(
            "the socket's folder {} is open to other users (mode {:o}); the link stays closed until it is 700",
            folder.string(), st.st_mode & 0777));
    return {};
}

}  // namespace window_link
