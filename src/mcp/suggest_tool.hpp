#pragma once
// suggest_stocks: three films for a photo given by path, or for the photo
// open in the window, with the measurements behind them.
#include "image_buf/image_buf.hpp"
#include "mcp/tool.hpp"

namespace mcp::suggest {

Outcome suggest_stocks(const Json& arguments);

// The photo as the agent is shown it: reduced to at most 512 pixels on its
// long side, clamped and encoded to display sRGB.
image_buf::RgbImage shown(const image_buf::RgbImage& photo);

}  // namespace mcp::suggest
