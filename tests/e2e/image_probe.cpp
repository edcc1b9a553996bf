/*
 * Reads image sizes and samples straight from the bytes of a file held in a string, without an
 * image library, so the tests do not depend on the code they check. The JPEG side walks the
 * segments up to the frame header; the TIFF side walks the entries of the first directory.
 * tiff_samples16 runs probe_tiff first and relies on the bounds it has checked. Input that does
 * not fit gives nullopt, but the small integer readers check no bounds, so their callers must.
 */
#include "e2e/image_probe.hpp"

namespace e2e {

namespace {

// Each char goes through uint8_t first: where char is signed, 0xE9 would otherwise widen to a
// negative number and spoil the upper bits.
std::uint32_t be16(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]);
}
std::uint32_t le16(const std::string& b, std::size_t at) {
    return std::uint8_t(b[at]) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}
std::uint32_t le32(const std::string& b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

}  // namespace

std::optional<Probe> probe_jpeg(const std::string& b) {
    if (b.size() < 4 || std::uint8_t(b[0]) != 0xFF || std::uint8_t(b[1]) != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (std::uint8_t(b[at]) != 0xFF) return std::nullopt;
        std::uint8_t marker = std::uint8_t(b[at + 1]);
        std::uint32_t length = be16(b, at + 2);
        // C0 to CF are the frame headers, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditioning).
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            // After the marker and the length come the precision at +4, the height at +5 and then
            // the width at +7, hence the crossed order.
            return Probe{be16(b, at + 7), be16(b, at + 5), std::uint8_t(b[at + 4])};
        }
        // The length counts its own two bytes but not the two of the marker: a segment of length
        // 16 moves `at` by 18.
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Probe> probe_tiff(const std::string& b) {
    // The signature ends in a zero byte, so its length is given; a plain literal would stop after
    // three characters.
    if (b.size() < 8 || b.compare(0, 4, std::string("II*\0", 4)) != 0) return std::nullopt;
    std::size_t ifd = le32(b, 4);
    if (ifd + 2 > b.size()) return std::nullopt;
    std::uint32_t count = le16(b, ifd);
    Probe probe;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A directory is a two-byte count followed by entries of 12 bytes: tag, type, number of
        // values, then the value or its offset.
        std::size_t e = ifd + 2 + 12 * i;
        if (e + 12 > b.size()) return std::nullopt;
        std::uint32_t tag = le16(b, e);
        std::uint32_t type = le16(b, e + 2);
        std::uint32_t n = le32(b, e + 4);
        // Type 3 is a 16-bit value, which sits in the first two bytes of the four-byte field.
        std::uint32_t value = type == 3 ? le16(b, e + 8) : le32(b, e + 8);
        if (tag == 256) probe.width = value;
        if (tag == 257) probe.height = value;
        if (tag == 258) {
            // Three shorts do not fit the entry: the entry holds their offset.
            std::size_t at = (type == 3 && n > 2) ? le32(b, e + 8) : e + 8;
            if (at + 2 > b.size()) return std::nullopt;
            probe.bits = le16(b, at);
        }
    }
    return probe;
}

std::optional<std::vector<std::uint16_t>> tiff_samples16(const std::string& b) {
    auto probe = probe_tiff(b);
    if (!probe || probe->bits != 16) return std::nullopt;
    std::size_t ifd = le32(b, 4);
    std::uint32_t count = le16(b, ifd);
    // StripOffsets and StripByteCounts: one value in the entry, or the offset of a list.
    std::vector<std::uint32_t> offsets, sizes;
    // These entries need no bounds check, as probe_tiff has walked the same ones and returned
    // nullopt if one ran past the end.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t e = ifd + 2 + 12 * i;
        std::uint32_t tag = le16(b, e), type = le16(b, e + 2), n = le32(b, e + 4);
        if (tag != 273 && tag != 279) continue;
        const std::size_t width = type == 3 ? 2 : 4;
        // A list of up to four bytes lies in the entry itself: two shorts do, three shorts take
        // six bytes and are reached by offset.
        std::size_t at = n * width > 4 ? le32(b, e + 8) : e + 8;
        if (at + n * width > b.size()) return std::nullopt;
        auto& list = tag == 273 ? offsets : sizes;
        for (std::uint32_t k = 0; k < n; ++k) list.push_back(width == 2 ? le16(b, at + 2 * k) : le32(b, at + 4 * k));
    }
    if (offsets.empty() || offsets.size() != sizes.size()) return std::nullopt;
    std::vector<std::uint16_t> samples;
    for (std::size_t s = 0; s < offsets.size(); ++s) {
        // The sum is made in size_t so that two large 32-bit values do not wrap round and pass the
        // check. An odd size cannot be 16-bit samples.
        if (std::size_t(offsets[s]) + sizes[s] > b.size() || sizes[s] % 2) return std::nullopt;
        for (std::size_t at = offsets[s]; at < std::size_t(offsets[s]) + sizes[s]; at += 2)
            samples.push_back(std::uint16_t(le16(b, at)));
    }
    // Three samples for each pixel: a file with another number of channels, or with strips of
    // another total size, stops here.
    if (samples.size() != std::size_t(probe->width) * probe->height * 3) return std::nullopt;
    return samples;
}

}  // namespace e2e
