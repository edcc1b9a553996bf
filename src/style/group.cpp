/*
 * Turns a settings group into its section word and back; the reverse look-up compares against
 * group_name, so both directions share the same words.
 */
#include "style/group.hpp"

namespace style {

std::string_view group_name(Group group) {
    switch (group) {
        case Group::Film: return "film";
        case Group::Negative: return "negative";
        case Group::Print: return "print";
        case Group::Grain: return "grain";
    }
    return "film";
}

std::optional<Group> group_from_name(std::string_view name) {
    for (Group g : all_groups)
        if (group_name(g) == name) return g;
    return std::nullopt;
}

}  // namespace style
