#pragma once
// The photo editors that hand an editing copy over to the window: which
// editor sent a file (by the sender's bundle identifier or the application
// bundle its executable lies in), whether the file is that editor's fresh
// editing copy, and the words the session file stores them under. Nothing
// here fails: whatever cannot be read makes the answer none or false, and
// the photo is then added as an ordinary photo.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace app::host {

enum class Host : std::uint8_t {
    CaptureOne = 0,        // capture_one
    LightroomClassic = 1,  // lightroom_classic
    Lightroom = 2,         // lightroom
    RapidRaw = 3,          // rapidraw
    None = 255,            // no host editor
};

// The stored word of a host ("capture_one", ...); empty for None.
std::string_view word(Host host);
// The host a stored word names; none for any other text (None included).
std::optional<Host> from_word(std::string_view word);

// The editor's product name ("Capture One", "Lightroom Classic",
// "Lightroom", "RapidRAW"); empty for None.
std::string_view product_name(Host host);

// The bundle identifier RapidRAW is known by.
inline constexpr std::string_view RAPIDRAW_ID = "io.github.CyberTimon.RapidRAW";

// The editor that sent a file: first by bundle identifier (exact,
// case-sensitive prefixes and names), then by the name of the application
// bundle that holds the executable; none for anything else.
std::optional<Host> from_sender(std::optional<std::string_view> bundle_id,
                                const std::optional<std::filesystem::path>& executable);

// The first leading part of `path` whose last component has the extension
// "app" (any case): the application bundle that holds it; none without one.
std::optional<std::filesystem::path> app_bundle(const std::filesystem::path& path);

// Whether `path` is the editor's editing copy at `now`. Capture One and both
// Lightrooms hand over nothing else. From RapidRAW it is a TIFF written in
// the last 600 s whose name is "{base}_{suffix}", maybe numbered " (n)",
// beside another file whose stem is `base`.
bool is_editor_copy(Host host, const std::filesystem::path& path, std::chrono::system_clock::time_point now);

}  // namespace app::host
