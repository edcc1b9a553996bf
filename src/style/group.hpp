#pragma once
// The four settings groups of a style, in file order.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace style {

enum class Group : std::uint8_t {
    Film,      // stock, colour, curve, halation, expiry
    Negative,  // format, filter, exposure, push
    Print,     // output, scanner, paper, toning
    Grain,     // grain shape, amount, ISO and response
};

inline constexpr std::array<Group, 4> all_groups{Group::Film, Group::Negative, Group::Print,
                                                 Group::Grain};

// "film", "negative", "print" or "grain": the section name in a style file.
std::string_view group_name(Group group);
std::optional<Group> group_from_name(std::string_view name);

}  // namespace style
