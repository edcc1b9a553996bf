/*
 * Hashes texts and parent ids into 64-bit ids by feeding their bytes, in order, into one running
 * hash.
 */
#include "window/memory.hpp"

namespace window {

namespace {

// 64-bit FNV-1a: stable across runs and builds, unlike std::hash.
constexpr Id FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr Id FNV_PRIME = 0x100000001b3ull;

Id mix(Id h, std::string_view text) {
    for (unsigned char c : text) {
        h ^= c;
        h *= FNV_PRIME;
    }
    return h;
}

Id mix(Id h, Id value) {
    for (int i = 0; i < 8; ++i) {
        // Takes the lowest byte first by shifting, so the id does not depend on the machine's byte
        // order.
        h ^= (value >> (8 * i)) & 0xff;
        h *= FNV_PRIME;
    }
    return h;
}

}  // namespace

Id id_of(std::string_view text) { return mix(FNV_OFFSET, text); }

Id id_of(Id parent, std::string_view salt) { return mix(mix(mix(FNV_OFFSET, parent), "/"), salt); }

Id id_of(std::string_view text, std::string_view salt) { return id_of(id_of(text), salt); }

}  // namespace window
