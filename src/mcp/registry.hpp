#pragma once
// The registry of the agent server: four tool tables, one per tool module,
// one after the other.
//
//   library  list_stocks, list_controls, list_styles, save_style
//   develop  render, render_batch, contact_sheet
//   suggest  suggest_stocks
//   window   window_state, window_set, window_open, window_select
#include <array>
#include <span>

#include "mcp/tool.hpp"

namespace mcp {

namespace library {
extern const std::array<Tool, 4> TOOLS;
}
namespace develop {
extern const std::array<Tool, 3> TOOLS;
}
namespace suggest {
extern const std::array<Tool, 1> TOOLS;
Json schema();  // suggest_stocks
}
namespace window {
extern const std::array<Tool, 4> TOOLS;
Json state_schema();
Json set_schema();
Json open_schema();
Json select_schema();
}

// The twelve tools in registry order: the order of tools/list and of the
// names in the unknown-tool error.
std::span<const Tool> all_tools();

}  // namespace mcp
