#pragma once
// Paths in session.toml. A path whose bytes are valid UTF-8 is a string
// under its key; any other path is an array of its bytes (0..255) under the
// key followed by "_bytes", so no path is lost or changed on the way.
#include <filesystem>
#include <optional>
#include <string_view>

#include <toml++/toml.h>

#include "style/value.hpp"

namespace app::session {
struct Session;
}

namespace app::session::file {

// The session a parsed session.toml describes (as Session::from_text).
Session from_table(const toml::table& top);

// Stores `path` under `key`, or its bytes under "{key}_bytes".
void put_path(style::Table& table, std::string_view key, const std::filesystem::path& path);

// The path stored under `key` (a string wins) or "{key}_bytes" (every element
// an integer 0..255); none when neither is usable. A path with a NUL byte
// names no file and is refused.
std::optional<std::filesystem::path> get_path(const toml::table& table, std::string_view key);

}  // namespace app::session::file
