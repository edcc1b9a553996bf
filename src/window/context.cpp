/*
 * Holds a requested scale until the shell takes it, and replaces the input and resets pointer
 * shape and accessibility record for each frame.
 */
#include "window/context.hpp"

#include <cmath>

namespace window {

Context::Context(Textures::Backend backend, std::shared_ptr<RepaintState> repaint, Storage* storage)
    : m_repainter(std::move(repaint)), m_textures(backend), m_storage(storage) {}

void Context::set_pixels_per_point(float pixels_per_point) {
    // NaN makes both range comparisons false, so only isfinite rejects it.
    if (!std::isfinite(pixels_per_point) || pixels_per_point < 0.5f || pixels_per_point > 8.0f) return;
    m_pending_scale = pixels_per_point;
    request_repaint();
}

std::optional<float> Context::take_pixels_per_point_change() { return std::exchange(m_pending_scale, std::nullopt); }

// Queued commands survive this reset; only take_commands() empties them.
void Context::begin_frame(InputFrame input) {
    m_input = std::move(input);
    m_cursor = Cursor::Default;
    m_access.clear();
}

}  // namespace window
