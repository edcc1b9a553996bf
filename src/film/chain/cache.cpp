/*
 * Keeps the most recently requested looks in one list behind a mutex, so that edits differing only
 * in settings their output ignores share one immutable look. An edit is first reduced to a key. On
 * a hit look() moves the entry to the front; on a miss it builds one there and drops entries from
 * the back. find() searches the same list but gives up at once when the lock is taken. Callers
 * receive shared pointers, so a look that was dropped or cleared lives on while someone still
 * holds it.
 */
#include "film/chain/cache.hpp"

#include <bit>
#include <cstring>
#include <list>
#include <mutex>

#include "film/profile.hpp"

namespace film::chain::cache {
namespace {

using params::FilmParams;
using params::Output;

struct Entry {
    LookKey key;
    SharedLook look;
};

struct Cache {
    std::mutex mutex;
    std::list<Entry> entries;  // newest first
};

Cache& the_cache() {
    static Cache* cache = new Cache();  // never destroyed: renders may run during exit
    return *cache;
}

}  // namespace

// Settings without effect in the edit's output get a fixed value, so edits that differ only there
// compare equal: on cinema, grades 1 and 3 both key as 0. A setting that starts to shape the
// tables must be added here and to operator==, or two different looks would share one entry.
LookKey LookKey::of(const FilmParams& e) {
    using film::stock::is_monochrome;
    using film::stock::is_slide;
    const bool slide = is_slide(e.stock);
    const bool mono = is_monochrome(e.stock);
    // A slide renders the same whatever the output; it counts as a scan.
    const std::uint8_t cls = slide ? 1 : std::uint8_t(e.output);
    LookKey k;
    k.shot_ev = e.shot_ev;
    k.print_ev = e.print_ev;
    k.bleach = (!mono && !slide && cls == 2) ? e.bleach_bypass / 100.0f : 0.0f;
    k.scan_black = cls == 1 ? e.scan_black / 100.0f : 0.0f;
    k.toning_strength = e.toning_strength / 100.0f;
    k.toning2_strength = e.toning2_strength / 100.0f;
    k.expired_years = e.expired_years;
    k.push = e.push;
    k.grade = cls == 2 ? 0 : e.grade;
    k.stock = std::uint8_t(e.stock);
    k.filter = std::uint8_t(e.filter);
    k.print_development = (mono && cls == 2) ? std::uint8_t(e.print_development) : 2;
    k.toning = std::uint8_t(e.toning);
    k.toning2 = std::uint8_t(e.toning2);
    k.paper_tone = cls == 0 ? std::uint8_t(e.paper_tone) : 1;
    k.paper_saturation = std::uint8_t(e.paper_saturation);
    k.image_tone = std::uint8_t(e.image_tone);
    k.output = cls;
    k.scanner = slide ? 0 : std::uint8_t(e.scanner);
    k.surface = cls == 0 ? std::uint8_t(e.surface) : 0;
    return k;
}

// Because scan_black is compared by its bits, 0 and -0 make different keys, while the other floats
// follow ordinary equality.
bool operator==(const LookKey& a, const LookKey& b) {
    return a.shot_ev == b.shot_ev && a.print_ev == b.print_ev && a.bleach == b.bleach &&
           std::bit_cast<std::uint32_t>(a.scan_black) == std::bit_cast<std::uint32_t>(b.scan_black) &&
           a.toning_strength == b.toning_strength && a.toning2_strength == b.toning2_strength &&
           a.expired_years == b.expired_years && a.push == b.push && a.grade == b.grade && a.stock == b.stock &&
           a.filter == b.filter && a.print_development == b.print_development && a.toning == b.toning &&
           a.toning2 == b.toning2 && a.paper_tone == b.paper_tone && a.paper_saturation == b.paper_saturation &&
           a.image_tone == b.image_tone && a.output == b.output && a.scanner == b.scanner && a.surface == b.surface;
}

SharedLook look(const FilmParams& edit) {
    const LookKey key = LookKey::of(edit);
    Cache& cache = the_cache();
    // Held through search, build and insertion: two threads never build one look twice.
    std::lock_guard lock(cache.mutex);
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->key == key) {
            // Splicing relinks the node without copying it and does nothing when it is already
            // first, so the front is the found entry either way.
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            return cache.entries.front().look;
        }
    }
    // Built before the list is touched: if build() throws, the cache is unchanged and the guard
    // frees the lock.
    auto built = std::make_shared<const Look>(build(profile(edit.stock), edit));
    cache.entries.push_front({key, built});
    while (cache.entries.size() > CAPACITY) cache.entries.pop_back();
    return built;
}

SharedLook find(const FilmParams& edit) {
    const LookKey key = LookKey::of(edit);
    Cache& cache = the_cache();
    std::unique_lock lock(cache.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    // A hit here leaves the order alone, so looks read only through find() still age towards
    // eviction.
    for (const Entry& entry : cache.entries)
        if (entry.key == key) return entry.look;
    return nullptr;
}

std::size_t size() {
    Cache& cache = the_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void clear() {
    Cache& cache = the_cache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

}  // namespace film::chain::cache
