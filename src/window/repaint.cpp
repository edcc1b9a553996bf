#include "window/repaint.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace window {

void RepaintState::request_at(Clock::time_point when) {
    bool earlier = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_due || when < *m_due) {
            m_due = when;
            earlier = true;
        }
    }
    // Only an earlier deadline changes how long the loop may sleep.
    if (earlier && m_wake) m_wake();
}

std::optional<Clock::time_point> RepaintState::take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_due, std::nullopt);
}

bool RepaintState::take_due(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (!m_due || *m_due > now) return false;
    m_due.reset();
    return true;
}

std::optional<Clock::time_point> RepaintState::peek() {
    std::lock_guard lock(m_mutex);
    return m_due;
}

void Repainter::request() const {
    if (m_state) m_state->request_at(Clock::now());
}

void Repainter::request_after(double seconds) const {
    if (!m_state) return;
    if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
    // Beyond a day is as good as never, and keeps the time arithmetic safe.
    seconds = std::min(seconds, 86400.0);
    auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    m_state->request_at(Clock::now() + delay);
}

}  // namespace window
