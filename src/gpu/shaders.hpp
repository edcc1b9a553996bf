#pragma once
// The compiled shaders of the film passes, one SPIR-V module per entry point,
// embedded at build time (src/gpu/shaders/*.comp, cmake/shaders.cmake).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gpu::shaders {

struct Module {
    std::string name;                      // the entry point's name: "color", "conv_h", ...
    std::span<const std::uint32_t> words;  // its SPIR-V
};

// Every module built into the program, in name order.
const std::vector<Module>& embedded();

}  // namespace gpu::shaders
