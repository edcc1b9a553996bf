#include "app/commands/built.hpp"

#include <type_traits>

namespace app::commands {

namespace {

namespace a = actions;

template <class T, class... Of>
constexpr bool one_of = (std::is_same_v<T, Of> || ...);

// Every part with commands of its own is drawn now; a part added later
// lists its commands here until it is.
template <class T>
constexpr bool unbuilt = one_of<T>;

}  // namespace

bool built(const actions::Action& action) {
    return std::visit([](const auto& variant) { return !unbuilt<std::decay_t<decltype(variant)>>; }, action);
}

}  // namespace app::commands
