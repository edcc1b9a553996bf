// Parse limits for ICC profiles from photos. Little CMS allocates what a tag
// claims (curve entries, grid points to the power of the channels, named
// colours) before it knows the data is there, so a few hundred bytes could ask
// for gigabytes. Every tag is walked here first, with 64-bit arithmetic and
// every offset checked against the profile's size.
#include <cstring>

#include "decode/profile.hpp"

namespace decode {
namespace {

// Decides whether an ICC profile's claimed sizes are modest enough to be parsed. The entry point
// at the end checks the tag table, then hands each tag's range to a dispatcher that picks a check
// by the type signature in the data. Those checks share a bounds-aware view of the bytes and the
// counting helpers for lookup tables and curves. The first claim that fails rejects the whole
// profile. Nothing is allocated or changed on the way.
struct View {
    const std::uint8_t* b;
    std::uint64_t n;

    // Testing the start first keeps n - at from wrapping, and comparing with the remainder avoids
    // the sum at + len.
    bool has(std::uint64_t at, std::uint64_t len) const { return at <= n && len <= n - at; }
    // Reads big-endian, as ICC stores numbers, without a bounds check: callers must have
    // established that the bytes exist. is() below does its own check.
    std::uint32_t u32(std::uint64_t at) const {
        return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    }
    std::uint16_t u16(std::uint64_t at) const { return std::uint16_t(b[at] << 8 | b[at + 1]); }
    bool is(std::uint64_t at, const char* sig) const { return has(at, 4) && std::memcmp(b + at, sig, 4) == 0; }
};

// grid^dims × out, or above the limit when it overflows.
std::uint64_t clut_entries(const std::uint8_t* grid, int dims, std::uint64_t out) {
    // The limit is tested after every factor, so the product cannot keep growing until it wraps. A
    // grid of 33 points in 3 dimensions with 3 outputs gives 33 × 33 × 33 × 3 = 107,811.
    std::uint64_t n = out;
    for (int i = 0; i < dims; ++i) {
        n *= grid[i];
        if (n > max_clut_entries) return max_clut_entries + 1;
    }
    return n;
}

std::uint64_t clut_entries_uniform(std::uint8_t grid, int dims, std::uint64_t out) {
    // Sixteen places are enough because the callers limit the inputs to 15.
    std::uint8_t g[16];
    std::memset(g, grid, sizeof g);
    return clut_entries(g, dims, out);
}

// Walks `count` curves (curv or para) stored one after the other from `at`.
bool curves_ok(const View& v, std::uint64_t at, std::uint64_t end, int count) {
    static const int para_params[] = {1, 3, 4, 5, 7};
    for (int i = 0; i < count; ++i) {
        // Twelve bytes cover the signature, the reserved field and the count or function type read
        // next.
        if (at >= end || !v.has(at, 12)) return false;
        std::uint64_t len;
        if (v.is(at, "curv")) {
            std::uint32_t entries = v.u32(at + 8);
            if (entries > max_curve_entries) return false;
            len = 12 + std::uint64_t(entries) * 2;
        } else if (v.is(at, "para")) {
            std::uint16_t type = v.u16(at + 8);
            if (type > 4) return false;
            len = 12 + std::uint64_t(para_params[type]) * 4;
        } else {
            return false;
        }
        if (!v.has(at, len) || at + len > end) return false;
        // Curves start on 4-byte boundaries. A curv with one entry is 14 bytes long, so the next
        // begins 16 bytes after it.
        at += (len + 3) & ~std::uint64_t(3);
    }
    return true;
}

bool lut_ab_ok(const View& v, std::uint64_t tag, std::uint64_t size, bool a_to_b) {
    if (size < 32) return false;
    const int in = v.b[tag + 8], out = v.b[tag + 9];
    if (in < 1 || in > 15 || out < 1 || out > 15) return false;
    const std::uint64_t end = tag + size;
    // Offsets count from the start of the tag, and 0 means that the element is absent and is
    // skipped.
    const std::uint32_t off_b = v.u32(tag + 12), off_m = v.u32(tag + 20), off_clut = v.u32(tag + 24),
                        off_a = v.u32(tag + 28);
    // mAB: A curves (in), CLUT in→out, M and B curves (out); mBA: B and M (in), CLUT, A (out).
    if (off_b && !curves_ok(v, tag + off_b, end, a_to_b ? out : in)) return false;
    if (off_m && !curves_ok(v, tag + off_m, end, a_to_b ? out : in)) return false;
    if (off_a && !curves_ok(v, tag + off_a, end, a_to_b ? in : out)) return false;
    if (off_clut) {
        std::uint64_t at = tag + off_clut;
        // The 16 grid bytes and the 4 after them must lie inside the tag before the grid is read.
        if (!v.has(at, 20) || at + 20 > end) return false;
        if (clut_entries(v.b + at, in, out) > max_clut_entries) return false;
    }
    return true;
}

bool mpet_ok(const View& v, std::uint64_t tag, std::uint64_t size) {
    if (size < 16) return false;
    const std::uint32_t count = v.u32(tag + 12);
    // The size test above keeps the subtraction from wrapping. This bound keeps the 8-byte
    // position entries inside the tag: a size of 40 allows at most 3.
    if (count > (size - 16) / 8) return false;
    for (std::uint32_t e = 0; e < count; ++e) {
        const std::uint64_t off = v.u32(tag + 16 + std::uint64_t(e) * 8);
        const std::uint64_t len = v.u32(tag + 20 + std::uint64_t(e) * 8);
        // The offset is compared first so that size - off cannot wrap; 12 bytes are needed for the
        // signature and both channel counts.
        if (off > size || len > size - off || len < 12) return false;
        const std::uint64_t at = tag + off;
        const int in = v.u16(at + 8), out = v.u16(at + 10);
        if (v.is(at, "clut")) {
            if (len < 28 || in < 1 || in > 15) return false;
            if (clut_entries(v.b + at + 12, in, out) > max_clut_entries) return false;
        } else if (v.is(at, "cvst")) {
            if (in > 64 || len < 12 + std::uint64_t(in) * 8) return false;
            for (int c = 0; c < in; ++c) {
                const std::uint64_t coff = v.u32(at + 12 + std::uint64_t(c) * 8);
                const std::uint64_t cat = at + coff;
                if (coff > len || !v.has(cat, 12) || !v.is(cat, "sngf")) return false;
                // n segments have n - 1 break points of 4 bytes. With 3 segments the first one
                // starts at 12 + 8 = 20 bytes into the curve; with none, the guard avoids a count
                // of -1.
                const std::uint16_t segments = v.u16(cat + 8);
                // Break points, then the segments one after the other.
                std::uint64_t p = cat + 12 + std::uint64_t(segments > 0 ? segments - 1 : 0) * 4;
                for (std::uint16_t s = 0; s < segments; ++s) {
                    if (!v.has(p, 12) || p + 12 > at + len) return false;
                    if (v.is(p, "samf")) {
                        const std::uint32_t n = v.u32(p + 8);
                        if (n > max_curve_entries) return false;
                        p += 12 + std::uint64_t(n) * 4;
                    } else if (v.is(p, "parf")) {
                        // Parameters per function type, 4 bytes each: type 0 takes 12 + 16 = 28
                        // bytes, types 1 and 2 take 32.
                        static const int params[] = {4, 5, 5};
                        const std::uint16_t type = v.u16(p + 8);
                        if (type > 2) return false;
                        p += 12 + std::uint64_t(params[type]) * 4;
                    } else {
                        return false;
                    }
                }
            }
        } else if (v.is(at, "matf")) {
            // The matrix is followed by one offset per output: 3 in and 3 out need 12 + 36 + 12 =
            // 60 bytes.
            if (len < 12 + std::uint64_t(in) * out * 4 + std::uint64_t(out) * 4) return false;
        }
    }
    return true;
}

// Expects a range already known to lie inside the profile. Each branch tests the size before
// reading its fields, and types not listed are accepted.
bool tag_ok(const View& v, std::uint64_t at, std::uint64_t size) {
    if (size < 8) return true;  // too short to hold anything Little CMS would allocate for
    if (v.is(at, "curv")) return size >= 12 && v.u32(at + 8) <= max_curve_entries &&
                                 12 + std::uint64_t(v.u32(at + 8)) * 2 <= size;
    if (v.is(at, "mft1")) {
        if (size < 48) return false;
        // These older tables store one grid size for all inputs, hence the uniform count.
        const int in = v.b[at + 8], out = v.b[at + 9];
        return in >= 1 && in <= 15 && clut_entries_uniform(v.b[at + 10], in, out) <= max_clut_entries;
    }
    if (v.is(at, "mft2")) {
        if (size < 52) return false;
        const int in = v.b[at + 8], out = v.b[at + 9];
        return in >= 1 && in <= 15 && clut_entries_uniform(v.b[at + 10], in, out) <= max_clut_entries &&
               v.u16(at + 48) <= max_curve_entries && v.u16(at + 50) <= max_curve_entries;
    }
    if (v.is(at, "mAB ")) return lut_ab_ok(v, at, size, true);
    if (v.is(at, "mBA ")) return lut_ab_ok(v, at, size, false);
    if (v.is(at, "mpet")) return mpet_ok(v, at, size);
    if (v.is(at, "ncl2")) {
        if (size < 84) return false;
        const std::uint64_t count = v.u32(at + 12), coords = v.u32(at + 16);
        if (coords > 15) return false;
        // A colour takes 32 bytes of name, 6 for the connection space and 2 per device coordinate.
        // Three coordinates make 44 bytes, and dividing the space left by that avoids multiplying
        // an untrusted count.
        return count <= (size - 84) / (32 + 6 + 2 * coords);
    }
    if (v.is(at, "clrt")) return size >= 12 && v.u32(at + 8) <= (size - 12) / 38;
    if (v.is(at, "mluc")) {
        if (size < 16) return false;
        const std::uint64_t count = v.u32(at + 8), record = v.u32(at + 12);
        return record == 12 && count <= (size - 16) / 12;
    }
    return true;
}

}  // namespace

// The smallest accepted size is the 128-byte header plus the 4-byte tag count; a profile with no
// tags passes.
bool within_parse_limits(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 132 || bytes.size() > max_profile_bytes) return false;
    View v{bytes.data(), bytes.size()};
    const std::uint64_t count = v.u32(128);
    // Bounding the count by the 12-byte entries that fit keeps the table reads below inside the
    // profile.
    if (count > (v.n - 132) / 12) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = 132 + i * 12;
        const std::uint64_t offset = v.u32(entry + 4), size = v.u32(entry + 8);
        // Must come before tag_ok, which reads within the range unchecked. Tags sharing the same
        // data are simply walked again.
        if (!v.has(offset, size)) return false;
        if (!tag_ok(v, offset, size)) return false;
    }
    return true;
}

}  // namespace decode
