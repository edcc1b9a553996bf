#pragma once
// The user's accent colour, as the preferences store it. The theme paints
// with it (colours and labels live there).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace app::theme {

enum class Accent : std::uint8_t {
    White = 0,   // "white": milk
    Amber = 1,   // "amber": honey
    Coral = 2,   // "coral": peach
    Green = 3,   // "green": mint
    Blue = 4,    // "blue": blueberry
    Purple = 5,  // "purple": grape
};

inline constexpr std::array<std::string_view, 6> ACCENT_KEYS = {"white", "amber", "coral", "green", "blue", "purple"};

// The stored key of an accent ("white" for a value above 5).
constexpr std::string_view accent_key(Accent accent) {
    const auto i = static_cast<std::size_t>(accent);
    return i < ACCENT_KEYS.size() ? ACCENT_KEYS[i] : ACCENT_KEYS[0];
}

// The accent whose key equals `key` exactly, or none.
constexpr std::optional<Accent> accent_from_key(std::string_view key) {
    for (std::size_t i = 0; i < ACCENT_KEYS.size(); ++i)
        if (ACCENT_KEYS[i] == key) return static_cast<Accent>(i);
    return std::nullopt;
}

}  // namespace app::theme
