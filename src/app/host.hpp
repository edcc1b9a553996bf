#pragma once
// The photo editors that hand an editing copy over to the window, and the
// words the session file stores them under.
#include <cstdint>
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

}  // namespace app::host
