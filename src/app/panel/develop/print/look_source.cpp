/*
 * Hands out looks without building on the calling thread. get tries the look it holds, then the
 * cache, then the worker's result, and last starts a worker; the mutex guards only the short
 * exchange through Built.
 */
#include "app/panel/develop/print/look_source.hpp"

#include <mutex>
#include <thread>

#include "app/workers/busy_threads.hpp"
#include "diag/diag.hpp"

namespace app::panel::print {

namespace cache = film::chain::cache;

struct LookSource::Built {
    std::mutex mutex;
    bool building = false;
    std::optional<cache::LookKey> key;  // of `look`
    cache::SharedLook look;
};

LookSource::LookSource() : m_built(std::make_shared<Built>()) {}

cache::SharedLook LookSource::get(const film::params::FilmParams& params, const window::Repainter& repaint) {
    const cache::LookKey key = cache::LookKey::of(params);
    // Taken without any lock, the usual case while the settings stand still.
    if (m_key == key) return m_look;
    if (cache::SharedLook found = cache::find(params)) {
        m_key = key;
        m_look = std::move(found);
        return m_look;
    }
    std::lock_guard lock(m_built->mutex);
    if (m_built->key == key && m_built->look) {
        m_key = key;
        m_look = m_built->look;
        return m_look;
    }
    // One worker at a time: settings changed meanwhile get theirs from a later call.
    if (!m_built->building) {
        m_built->building = true;
        // The copied shared_ptr keeps Built alive if the LookSource goes first.
        std::thread([built = m_built, params, repaint, turn = app::busy_threads::Turn()] {
            cache::SharedLook look;
            (void)diag::guarded([&] { look = cache::look(params); });
            {
                std::lock_guard done(built->mutex);
                built->building = false;
                if (look) {
                    built->key = cache::LookKey::of(params);
                    built->look = std::move(look);
                }
            }
            // Asked after the lock is released.
            repaint.request();
        }).detach();
    }
    return m_look;
}

}  // namespace app::panel::print
