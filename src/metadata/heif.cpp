// The HEIF box walk: top-level boxes up to "meta", its "iinf" for the Exif
// item's id, its "iloc" for the item's extents. Everything is big-endian;
// every box must fit in its parent and every read must succeed.
#include "metadata/heif.hpp"

#include <cstring>
#include <limits>
#include <string_view>

namespace metadata::heif {

namespace {

// The sizes checked against these two limits come from the file itself, so each check runs before
// the buffer is allocated.
constexpr std::uint64_t MAX_META = 1'048'576;
constexpr std::uint64_t MAX_ITEM = 4'194'304;

// Seeks from the start of the stream on every call, so callers need no particular stream position.
// Succeeds only when all n bytes arrive; a short read at the end of the file gives false, and the
// bytes already written to out must not be used.
bool read_at(std::istream& file, std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
    // An earlier short read leaves the end and fail bits set, and with the fail bit set the seek
    // below would not work.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file) return false;
    file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(file.gcount()) == n;
}

// A cursor over a byte range that refuses to read past its end.
struct Cursor {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    // The first test keeps size - at from wrapping below zero, and comparing the remainder avoids
    // an overflow in at + n.
    bool has(std::size_t n) const { return at <= size && size - at >= n; }
    // Builds the number with the first byte as the highest: 00 00 01 2C gives 300. A failed read
    // leaves the cursor where it was, and n must not exceed 8 or the top bytes would be shifted
    // out.
    std::optional<std::uint64_t> uint(std::size_t n) {
        if (!has(n)) return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < n; ++k) v = (v << 8) | data[at + k];
        at += n;
        return v;
    }
};

// The type is a view into the parent's bytes, so a Box must not outlive the buffer it was parsed
// from.
struct Box {
    std::string_view type;
    std::size_t payload = 0;  // offset of the payload within the parent
    std::size_t end = 0;      // offset just past the box within the parent
};

// The child boxes of a byte range; none when a box does not fit.
std::optional<std::vector<Box>> children(const std::uint8_t* data, std::size_t size, std::size_t start) {
    // Offsets in the result count from data, not from start. Nested walks pass the same meta
    // buffer each time, so a Box from any depth indexes it directly.
    std::vector<Box> boxes;
    std::size_t at = start;
    while (at < size) {
        Cursor c{data, size, at};
        auto s32 = c.uint(4);
        if (!s32 || !c.has(4)) return std::nullopt;
        std::string_view type(reinterpret_cast<const char*>(data + c.at), 4);
        c.at += 4;
        std::uint64_t box_size = *s32;
        std::size_t header = 8;
        // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header 16
        // bytes long.
        if (box_size == 1) {
            auto s64 = c.uint(8);
            if (!s64) return std::nullopt;
            box_size = *s64;
            header = 16;
        } else if (box_size == 0) {
            box_size = size - at;  // to the end of the parent
        }
        // Requiring at least the header's length also guarantees that the loop moves forward. A
        // box of 20 bytes at offset 4 of a 24-byte parent fits exactly, giving payload 12 and end
        // 24; with a size of 21 the whole list fails.
        if (box_size < header || box_size > size - at) return std::nullopt;
        boxes.push_back({type, at + header, at + static_cast<std::size_t>(box_size)});
        at += static_cast<std::size_t>(box_size);
    }
    return boxes;
}

// Gives the id of the first infe entry whose item type is Exif; exif_extents then looks that id up
// in iloc.
std::optional<std::uint32_t> exif_item_id(const std::uint8_t* meta, const Box& iinf) {
    Cursor c{meta, iinf.end, iinf.payload};
    auto version = c.uint(1);
    if (!version || !c.uint(3)) return std::nullopt;
    // The count is read only to step over it, since the entries are boxes and children finds them
    // by their own sizes.
    if (!c.uint(*version == 0 ? 2 : 4)) return std::nullopt;  // entry count
    auto entries = children(meta, iinf.end, c.at);
    if (!entries) return std::nullopt;
    for (const auto& infe : *entries) {
        if (infe.type != "infe") continue;
        Cursor e{meta, infe.end, infe.payload};
        auto v = e.uint(1);
        if (!v || !e.uint(3)) return std::nullopt;
        // Entries of other versions are passed over, not treated as errors, because the
        // four-character type is looked for only in the layouts of versions 2 and 3.
        if (*v != 2 && *v != 3) continue;
        auto id = e.uint(*v == 2 ? 2 : 4);
        // The two bytes skipped here are the item protection index, which sits between the id and
        // the type.
        if (!id || !e.uint(2) || !e.has(4)) return std::nullopt;
        if (std::memcmp(meta + e.at, "Exif", 4) == 0) return static_cast<std::uint32_t>(*id);
    }
    return std::nullopt;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The records in iloc have variable length and carry no size of their own, so every record before
// the wanted one must be parsed in full just to reach the next.
std::optional<std::vector<Extent>> exif_extents(const std::uint8_t* meta, const Box& iloc, std::uint32_t item) {
    Cursor c{meta, iloc.end, iloc.payload};
    auto version = c.uint(1);
    if (!version || *version > 2 || !c.uint(3)) return std::nullopt;
    auto sizes = c.uint(2);
    if (!sizes) return std::nullopt;
    // Four field widths are packed as nibbles: 0x4480 means 4-byte offsets, 4-byte lengths, an
    // 8-byte base and no index. A width of 0 means the field is absent and its value stays 0.
    const std::size_t offset_size = (*sizes >> 12) & 0xF, length_size = (*sizes >> 8) & 0xF,
                      base_size = (*sizes >> 4) & 0xF;
    const std::size_t index_size = *version >= 1 ? (*sizes & 0xF) : 0;
    for (std::size_t s : {offset_size, length_size, base_size, index_size})
        if (s != 0 && s != 4 && s != 8) return std::nullopt;
    auto count = c.uint(*version == 2 ? 4 : 2);
    if (!count) return std::nullopt;
    for (std::uint64_t i = 0; i < *count; ++i) {
        auto id = c.uint(*version == 2 ? 4 : 2);
        if (!id) return std::nullopt;
        std::uint64_t method = 0;
        if (*version >= 1) {
            auto m = c.uint(2);
            if (!m) return std::nullopt;
            method = *m & 0xF;
        }
        if (!c.uint(2)) return std::nullopt;  // data reference index
        std::uint64_t base = 0;
        if (base_size) {
            auto b = c.uint(base_size);
            if (!b) return std::nullopt;
            base = *b;
        }
        auto n = c.uint(2);
        if (!n) return std::nullopt;
        std::vector<Extent> extents;
        for (std::uint64_t k = 0; k < *n; ++k) {
            if (index_size && !c.uint(index_size)) return std::nullopt;
            std::uint64_t off = 0, len = 0;
            if (offset_size) {
                auto o = c.uint(offset_size);
                if (!o) return std::nullopt;
                off = *o;
            }
            if (length_size) {
                auto l = c.uint(length_size);
                if (!l) return std::nullopt;
                len = *l;
            }
            // A sum that wrapped would point to an unrelated place in the file.
            if (base > std::numeric_limits<std::uint64_t>::max() - off) return std::nullopt;
            extents.push_back({base + off, len});
        }
        if (*id == item) {
            // Other construction methods do not count offsets from the start of the file, which is
            // how exif_tiff reads them.
            if (method != 0) return std::nullopt;
            return extents;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> exif_tiff(std::istream& file) {
    // Top-level boxes up to "meta".
    std::uint64_t at = 0;
    std::uint64_t meta_payload = 0, meta_size = 0;
    for (;;) {
        std::uint8_t head[16];
        if (!read_at(file, at, head, 8)) return std::nullopt;
        std::uint64_t size = (std::uint64_t(head[0]) << 24) | (std::uint64_t(head[1]) << 16) |
                             (std::uint64_t(head[2]) << 8) | head[3];
        std::uint64_t header = 8;
        if (size == 1) {
            if (!read_at(file, at + 8, head + 8, 8)) return std::nullopt;
            size = 0;
            for (int k = 8; k < 16; ++k) size = (size << 8) | head[k];
            header = 16;
        }
        // A size of 0 also ends the search here; accepting it would leave the position unchanged
        // and the loop would never finish.
        if (size < header) return std::nullopt;
        if (std::memcmp(head + 4, "meta", 4) == 0) {
            meta_payload = at + header;
            meta_size = size - header;
            break;
        }
        if (at > std::numeric_limits<std::uint64_t>::max() - size) return std::nullopt;
        at += size;
    }
    // The payload starts with four bytes of version and flags, which is why the child walk below
    // begins at 4.
    if (meta_size > MAX_META || meta_size < 4) return std::nullopt;
    std::vector<std::uint8_t> meta(static_cast<std::size_t>(meta_size));
    if (!read_at(file, meta_payload, meta.data(), meta.size())) return std::nullopt;

    auto boxes = children(meta.data(), meta.size(), 4);
    if (!boxes) return std::nullopt;
    // These point into boxes, which must stay unchanged while they are used. The first box of each
    // type wins.
    const Box* iinf = nullptr;
    const Box* iloc = nullptr;
    for (const auto& b : *boxes) {
        if (b.type == "iinf" && !iinf) iinf = &b;
        if (b.type == "iloc" && !iloc) iloc = &b;
    }
    if (!iinf || !iloc) return std::nullopt;
    auto item = exif_item_id(meta.data(), *iinf);
    if (!item) return std::nullopt;
    auto extents = exif_extents(meta.data(), *iloc, *item);
    if (!extents || extents->empty()) return std::nullopt;

    std::uint64_t total = 0;
    // The total never exceeds the limit, so the subtraction cannot wrap. After an extent of
    // 3,000,000 bytes the next may have at most 1,194,304.
    for (const auto& e : *extents) {
        // Checked before adding: a huge length must not wrap the sum around.
        if (e.length == 0 || e.length > MAX_ITEM - total) return std::nullopt;
        total += e.length;
    }
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(total));
    for (const auto& e : *extents) {
        const std::size_t from = data.size();
        data.resize(from + static_cast<std::size_t>(e.length));
        if (!read_at(file, e.offset, data.data() + from, static_cast<std::size_t>(e.length))) return std::nullopt;
    }
    if (data.size() < 4) return std::nullopt;
    // The item opens with a four-byte count of the bytes between that field and the TIFF header.
    // With a count of 6 the TIFF data starts at byte 10.
    const std::uint64_t skip = (std::uint64_t(data[0]) << 24) | (std::uint64_t(data[1]) << 16) |
                               (std::uint64_t(data[2]) << 8) | data[3];
    if (skip > data.size() - 4) return std::nullopt;
    return std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(4 + skip), data.end());
}

}  // namespace metadata::heif
