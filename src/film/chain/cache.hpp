#pragma once
// Process-wide cache of the most recent looks (at most eight), keyed only by
// the settings that shape the tables, so that slider moves reuse one look.
#include <cstdint>
#include <memory>

#include "film/chain/chain.hpp"
#include "film/params.hpp"

namespace film::chain::cache {

struct LookKey {
    float shot_ev = 0;
    float print_ev = 0;
    float bleach = 0;      // bleach_bypass / 100 on cinema for colour negatives, else 0
    float scan_black = 0;  // scan_black / 100 on scan, else 0 (compared bit for bit)
    float toning_strength = 0;
    float toning2_strength = 0;
    float expired_years = 0;
    std::int8_t push = 0;
    std::uint8_t grade = 0;  // 0 on cinema
    std::uint8_t stock = 0;
    std::uint8_t filter = 0;
    std::uint8_t print_development = 2;  // black-and-white on cinema; else 2
    std::uint8_t toning = 0;
    std::uint8_t toning2 = 0;
    std::uint8_t paper_tone = 1;  // on print; else 1
    std::uint8_t paper_saturation = 0;
    std::uint8_t image_tone = 0;
    std::uint8_t output = 0;   // 0 print, 1 scan, 2 cinema; a slide is always 1
    std::uint8_t scanner = 0;  // 0 for a slide
    std::uint8_t surface = 0;  // on print; else 0

    static LookKey of(const params::FilmParams& edit);
    friend bool operator==(const LookKey& a, const LookKey& b);
};

inline constexpr std::size_t CAPACITY = 8;

using SharedLook = std::shared_ptr<const Look>;

// The look for this edit, from the cache or newly built (under the cache's lock).
SharedLook look(const params::FilmParams& edit);
// The look for this edit when the cache holds it and its lock is free; null
// while another thread holds the lock (a look is being built) or when the
// cache has no such look. Never builds and never waits: the window's UI
// thread reads looks with it.
SharedLook find(const params::FilmParams& edit);

// Entries now held (newest first) — for tests and diagnostics.
std::size_t size();
void clear();

}  // namespace film::chain::cache
