// Exiv2 behind the metadata record. Exiv2 throws: every call is caught here.
#include "metadata/exif_io.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <cstring>
#include <fstream>
#include <mutex>

#include <unistd.h>

#include "file/file.hpp"

#include "metadata/heif.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace metadata {

namespace {

void exiv2_ready() {
    // Exiv2's XMP parser has to be set up once, before threads use it, so each entry point that
    // calls the library runs this first. Later calls cost only the flag test.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::XmpParser::initialize();
        // Enables files in the ISO media container, such as HEIC. An exception leaving the lambda
        // would reach the caller and leave the flag unset, so the setup would run again at the
        // next call; caught here, the other formats still work.
        try {
            Exiv2::enableBMFF(true);
        } catch (...) {
        }
    });
}

// Covers the five standard groups. Any other, a maker note's for example, has no place in the
// record, and exif_of drops the field.
std::optional<std::pair<Context, Directory>> place_of(const std::string& group) {
    if (group == "Image") return std::pair{Context::Tiff, Directory::Primary};
    if (group == "Thumbnail") return std::pair{Context::Tiff, Directory::Thumbnail};
    if (group == "Photo") return std::pair{Context::Exif, Directory::Primary};
    if (group == "GPSInfo") return std::pair{Context::Gps, Directory::Primary};
    if (group == "Iop") return std::pair{Context::Interop, Directory::Primary};
    return std::nullopt;
}

const char* group_of(const ExifField& f) {
    // The reverse of place_of. The directory counts only in the Tiff context; the other contexts
    // have one group each.
    switch (f.context) {
        case Context::Tiff: return f.directory == Directory::Thumbnail ? "Thumbnail" : "Image";
        case Context::Exif: return "Photo";
        case Context::Gps: return "GPSInfo";
        case Context::Interop: return "Iop";
    }
    return "Image";
}

std::uint64_t read_le(const std::uint8_t* p, int n) {
    // Starts at the last byte, the most significant: 2C 01 gives 0x01, then 0x012C = 300. The
    // result is zero-extended, so signed types need a narrowing cast by the caller. n may be at
    // most 8.
    std::uint64_t v = 0;
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | p[k];
    return v;
}
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int n) {
    // Writes the low n bytes and drops the rest: 300 in two bytes becomes 2C 01.
    for (int k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

ExifType type_of(Exiv2::TypeId id) {
    switch (id) {
        case Exiv2::unsignedByte: return ExifType::Byte;
        case Exiv2::asciiString: return ExifType::Ascii;
        case Exiv2::unsignedShort: return ExifType::Short;
        case Exiv2::unsignedLong: return ExifType::Long;
        case Exiv2::unsignedRational: return ExifType::Rational;
        case Exiv2::signedByte: return ExifType::Sbyte;
        case Exiv2::undefined: return ExifType::Undefined;
        case Exiv2::signedShort: return ExifType::Sshort;
        case Exiv2::signedLong: return ExifType::Slong;
        case Exiv2::signedRational: return ExifType::Srational;
        case Exiv2::tiffFloat: return ExifType::Float;
        case Exiv2::tiffDouble: return ExifType::Double;
        // A type without a counterpart, such as Exiv2's tiffIfd, is kept as raw bytes by value_of
        // but skipped by encode_exif_be.
        default: return ExifType::Unknown;
    }
}

// The value from its little-endian bytes.
ExifValue value_of(ExifType type, const std::vector<std::uint8_t>& raw) {
    // Fills only the member that belongs to the type. Each loop requires a whole element to
    // remain, so leftover bytes are ignored: 5 bytes of Short give two numbers. Empty input gives
    // an empty value.
    ExifValue v;
    v.type = type;
    const std::uint8_t* p = raw.data();
    const std::size_t n = raw.size();
    switch (type) {
        case ExifType::Byte:
        case ExifType::Sbyte:
        case ExifType::Undefined:
        case ExifType::Unknown: v.bytes = raw; break;
        case ExifType::Ascii: v.strings.emplace_back(raw.begin(), raw.end()); break;
        case ExifType::Short:
            for (std::size_t i = 0; i + 2 <= n; i += 2) v.integers.push_back(static_cast<std::int64_t>(read_le(p + i, 2)));
            break;
        case ExifType::Sshort:
            // The cast to 16 bits restores the sign: FE FF reads as 65534 and becomes -2. Slong
            // and Srational do the same with 32 bits.
            for (std::size_t i = 0; i + 2 <= n; i += 2)
                v.integers.push_back(static_cast<std::int16_t>(read_le(p + i, 2)));
            break;
        case ExifType::Long:
            for (std::size_t i = 0; i + 4 <= n; i += 4) v.integers.push_back(static_cast<std::int64_t>(read_le(p + i, 4)));
            break;
        case ExifType::Slong:
            for (std::size_t i = 0; i + 4 <= n; i += 4)
                v.integers.push_back(static_cast<std::int32_t>(read_le(p + i, 4)));
            break;
        case ExifType::Rational:
            // Eight bytes each, numerator first. The two parts are stored undivided, so a zero
            // denominator passes through unharmed and 1/125 stays exact.
            for (std::size_t i = 0; i + 8 <= n; i += 8)
                v.rationals.push_back({static_cast<std::int64_t>(read_le(p + i, 4)),
                                       static_cast<std::int64_t>(read_le(p + i + 4, 4))});
            break;
        case ExifType::Srational:
            for (std::size_t i = 0; i + 8 <= n; i += 8)
                v.rationals.push_back({static_cast<std::int32_t>(read_le(p + i, 4)),
                                       static_cast<std::int32_t>(read_le(p + i + 4, 4))});
            break;
        case ExifType::Float:
            for (std::size_t i = 0; i + 4 <= n; i += 4) {
                auto bits = static_cast<std::uint32_t>(read_le(p + i, 4));
                float f;
                // Copies the bit pattern, where a cast would convert the number. read_le has
                // already assembled it independently of the machine's byte order.
                std::memcpy(&f, &bits, 4);
                v.reals.push_back(f);
            }
            break;
        case ExifType::Double:
            for (std::size_t i = 0; i + 8 <= n; i += 8) {
                std::uint64_t bits = read_le(p + i, 8);
                double d;
                std::memcpy(&d, &bits, 8);
                v.reals.push_back(d);
            }
            break;
    }
    return v;
}

std::vector<std::uint8_t> le_bytes_of(const ExifValue& v) {
    // Writes numbers back in the layout value_of reads.
    std::vector<std::uint8_t> out;
    switch (v.type) {
        case ExifType::Byte:
        case ExifType::Sbyte:
        case ExifType::Undefined:
        case ExifType::Unknown: out = v.bytes; break;
        case ExifType::Ascii:
            for (std::size_t i = 0; i < v.strings.size(); ++i) {
                out.insert(out.end(), v.strings[i].begin(), v.strings[i].end());
                out.push_back(0);
            }
            break;
        case ExifType::Short:
        case ExifType::Sshort:
            // Signed and unsigned share a case because their low bytes are the same: -2 gives FE
            // FF either way. A number too large for the type keeps only its low bytes, so 70000 as
            // a Short becomes 4464.
            for (auto i : v.integers) put_le(out, static_cast<std::uint64_t>(i), 2);
            break;
        case ExifType::Long:
        case ExifType::Slong:
            for (auto i : v.integers) put_le(out, static_cast<std::uint64_t>(i), 4);
            break;
        case ExifType::Rational:
        case ExifType::Srational:
            for (auto r : v.rationals) {
                put_le(out, static_cast<std::uint64_t>(r.num), 4);
                put_le(out, static_cast<std::uint64_t>(r.den), 4);
            }
            break;
        case ExifType::Float:
            for (double d : v.reals) {
                // Values that were read as Float were widened from one, so they return to the same
                // bits; other doubles are rounded.
                float f = static_cast<float>(d);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                put_le(out, bits, 4);
            }
            break;
        case ExifType::Double:
            for (double d : v.reals) {
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                put_le(out, bits, 8);
            }
            break;
    }
    return out;
}

Exif exif_of(const Exiv2::ExifData& data, Exiv2::ByteOrder order) {
    Exif exif;
    // Only a record of the file's byte order: the values below are decoded without it.
    exif.big_endian = order == Exiv2::bigEndian;
    for (const auto& d : data) {
        auto place = place_of(d.groupName());
        if (!place) continue;
        ExifField f;
        f.tag = d.tag();
        f.context = place->first;
        f.directory = place->second;
        std::vector<std::uint8_t> raw(d.size());
        // Little-endian is requested whatever the file uses, so value_of needs one decoding for
        // both orders. An empty value has no buffer to copy into.
        if (!raw.empty()) d.copy(raw.data(), Exiv2::littleEndian);
        f.value = value_of(type_of(d.typeId()), raw);
        exif.fields.push_back(std::move(f));
    }
    return exif;
}

}  // namespace

std::optional<Exif> parse_tiff_exif(const std::vector<std::uint8_t>& tiff) {
    // A TIFF header alone takes 8 bytes: byte order mark, the number 42 and the offset of the
    // first directory. The data has to start with that header.
    if (tiff.size() < 8) return std::nullopt;
    exiv2_ready();
    try {
        Exiv2::ExifData data;
        auto order = Exiv2::ExifParser::decode(data, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
        // No fields and unreadable data look alike to the caller.
        if (data.empty()) return std::nullopt;
        return exif_of(data, order);
    } catch (...) {
        return std::nullopt;
    }
}

namespace exif_io {

FileMeta read_file(const std::filesystem::path& path) {
    // Filled step by step, so whatever was read before a failure is still returned.
    FileMeta out;
    // Exiv2 opens files by name, more than once: it is given the regular
    // file held open here, so a pipe named like a photo never blocks it.
    auto fd = file::open_regular(path);
    if (!fd) return out;
    // Closes the descriptor on every way out, and only after both readers below have finished with
    // `held`.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{*fd};
    const std::filesystem::path held = file::name_of_open(*fd);
    exiv2_ready();
    try {
        auto image = Exiv2::ImageFactory::open(held.string());
        if (image.get()) {
            image->readMetadata();
            // Stored before the XMP is touched, so an exception there does not cost the EXIF.
            if (!image->exifData().empty()) out.exif = exif_of(image->exifData(), image->byteOrder());
            // The packet as the file holds it: the non-const accessor would
            // hand back the library's own re-serialisation of what it parsed.
            const Exiv2::Image& read_only = *image;
            const std::string& packet = read_only.xmpPacket();
            if (!packet.empty()) out.xmp = std::vector<std::uint8_t>(packet.begin(), packet.end());
        }
    } catch (...) {
        // Unreadable metadata is left out.
    }
    // A second try through the HEIF reader when Exiv2 threw or found no EXIF. XMP found above is
    // kept.
    if (!out.exif) {
        try {
            std::ifstream file(held, std::ios::binary);
            if (file) {
                if (auto tiff = heif::exif_tiff(file)) out.exif = parse_tiff_exif(*tiff);
            }
        } catch (...) {
            // Out of memory for the item: no EXIF rather than a failed export.
        }
    }
    return out;
}

}  // namespace exif_io

// Reads the XMP too and discards it; a caller that wants both should use read_file once.
std::optional<Exif> read_exif(const std::filesystem::path& path) { return exif_io::read_file(path).exif; }

std::optional<std::vector<std::uint8_t>> encode_exif_be(const std::vector<ExifField>& fields) {
    exiv2_ready();
    try {
        Exiv2::ExifData data;
        for (const auto& f : fields) {
            // The thumbnail's fields describe an image that is not passed along here, and an
            // Unknown field has no type to declare.
            if (f.directory == Directory::Thumbnail || f.value.type == ExifType::Unknown) continue;
            // One field the library refuses is left out; the others still go.
            try {
                Exiv2::ExifKey key(f.tag, group_of(f));
                // The cast relies on ExifType having the same numbers as Exiv2's TypeId, which are
                // the TIFF type codes: 3 for Short, 5 for Rational. type_of maps by name, so it
                // would not reveal a mismatch.
                auto value = Exiv2::Value::create(static_cast<Exiv2::TypeId>(f.value.type));
                const auto raw = le_bytes_of(f.value);
                // The byte order named here has to match le_bytes_of. It has no bearing on the
                // output, whose order is set in the encode call below.
                value->read(raw.data(), static_cast<long>(raw.size()), Exiv2::littleEndian);
                data.add(key, value.get());
            } catch (...) {
            }
        }
        Exiv2::Blob blob;
        // The null source means there is no earlier block to update, so the whole TIFF structure
        // is built from `data`. The result begins at the TIFF header, without the "Exif" prefix a
        // JPEG segment carries.
        Exiv2::ExifParser::encode(blob, nullptr, 0, Exiv2::bigEndian, data);
        // Reached when there was nothing to write, for instance when every field was skipped or
        // refused.
        if (blob.empty()) return std::nullopt;
        return std::vector<std::uint8_t>(blob.begin(), blob.end());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace metadata
