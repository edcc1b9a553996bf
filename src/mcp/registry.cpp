#include "mcp/registry.hpp"

#include <algorithm>

namespace mcp {

std::span<const Tool> all_tools() {
    static const std::array<Tool, 12> all = [] {
        std::array<Tool, 12> out{};
        auto at = out.begin();
        at = std::copy(library::TOOLS.begin(), library::TOOLS.end(), at);
        at = std::copy(develop::TOOLS.begin(), develop::TOOLS.end(), at);
        at = std::copy(suggest::TOOLS.begin(), suggest::TOOLS.end(), at);
        std::copy(window::TOOLS.begin(), window::TOOLS.end(), at);
        return out;
    }();
    return all;
}

}  // namespace mcp
