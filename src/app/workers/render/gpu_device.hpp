#pragma once
// The window's GPU renderer as the render thread uses it: a gpu::Gpu on a
// device of its own (the window draws with OpenGL, so the two never share
// one), whose textures are read back as 8-bit pixels for the UI thread.
#include <memory>
#include <optional>

#include "app/workers/render/thread.hpp"
#include "gpu/gpu.hpp"

namespace app::render {

// The purpose a kind of render gives the GPU renderer: its caches.
gpu::Purpose purpose_of(Kind kind);

// The render thread's device over a renderer (used by that thread only).
Device gpu_device(std::shared_ptr<gpu::Gpu> gpu);

// The window's device: a headless GPU renderer when the machine has one,
// else none (logged "render: no GPU adapter, rendering on the processor").
std::optional<Device> window_gpu();

}  // namespace app::render
