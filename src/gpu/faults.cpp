/*
 * Logs every failure and keeps the first of each kind for a later take(). Copies of the object
 * share one record behind a mutex, and logging comes before the lock, so a slow log holds up no
 * other thread.
 */
#include "gpu/faults.hpp"

#include "diag/diag.hpp"

namespace gpu::faults {

void Faults::error(const std::string& message) const {
    diag::log("GPU error: " + message);
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->noted.error) m_shared->noted.error = message;
}

void Faults::lost(const std::string& message) const {
    diag::log("GPU device lost: " + message);
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->noted.lost) m_shared->noted.lost = message;
}

std::optional<Fault> Faults::take() const {
    std::lock_guard lock(m_shared->mutex);
    Noted& n = m_shared->noted;
    // Copied, not moved, so the next call finds the loss again.
    if (n.lost) return Fault{Fault::Kind::Lost, *n.lost};
    if (n.error) {
        Fault f{Fault::Kind::Error, std::move(*n.error)};
        n.error.reset();
        return f;
    }
    return std::nullopt;
}

bool Faults::any() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->noted.lost || m_shared->noted.error;
}

}  // namespace gpu::faults
