#pragma once
// The window tools' one way to the open window.
#include "mcp/tool.hpp"
#include "window_link/wire.hpp"

namespace mcp::window {

// Sends the command over the window link: the window's value as one indented
// JSON text item, or the link's or the window's error text.
Outcome ask(const window_link::Command& command);

}  // namespace mcp::window
