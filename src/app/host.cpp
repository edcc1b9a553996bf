/*
 * Maps each host to its stored word and back through one table indexed by the enum's value, so the
 * table's order must match the enumerators.
 */
#include "app/host.hpp"

#include <array>

namespace app::host {

namespace {

constexpr std::array<std::string_view, 4> WORDS = {"capture_one", "lightroom_classic", "lightroom", "rapidraw"};

}  // namespace

std::string_view word(Host host) {
    const auto i = static_cast<std::size_t>(host);
    // None is 255, past the four entries, and so gets an empty view.
    return i < WORDS.size() ? WORDS[i] : std::string_view();
}

std::optional<Host> from_word(std::string_view text) {
    for (std::size_t i = 0; i < WORDS.size(); ++i)
        if (WORDS[i] == text) return static_cast<Host>(i);
    return std::nullopt;
}

}  // namespace app::host
