#pragma once
// Photo metadata: what an export carries over from its source (EXIF fields
// by the keep rules, IPTC and Photoshop blocks, the XMP packet and an earlier
// export's description), the EXIF field list an export writes, the XMP
// packet (metadata/xmp.hpp holds the text toolkit), and the camera line.
//
//   Metadata::read(source) -> [without_exif] -> fields(info) / xmp(info)
//
// Nothing here fails: what cannot be read stays empty.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "film/params.hpp"

namespace export_ {
struct SampleInfo;
}

namespace metadata {

// Where an EXIF field lives.
enum class Context : std::uint8_t {
    Tiff,     // the image directory (IFD0 or IFD1)
    Exif,     // the EXIF sub-directory
    Gps,      // the GPS sub-directory
    Interop,  // the interoperability sub-directory
};

enum class Directory : std::uint8_t {
    Primary,    // the primary image
    Thumbnail,  // the thumbnail (IFD1)
};

// EXIF value types, numbered as in TIFF.
enum class ExifType : std::uint8_t {
    Byte = 1,        // unsigned 8-bit
    Ascii = 2,       // NUL-separated strings
    Short = 3,       // unsigned 16-bit
    Long = 4,        // unsigned 32-bit
    Rational = 5,    // two unsigned 32-bit
    Sbyte = 6,       // signed 8-bit
    Undefined = 7,   // raw bytes
    Sshort = 8,      // signed 16-bit
    Slong = 9,       // signed 32-bit
    Srational = 10,  // two signed 32-bit
    Float = 11,      // 32-bit float
    Double = 12,     // 64-bit float
    Unknown = 0,     // a type the reader does not know
};

struct Rational {
    std::int64_t num = 0;
    std::int64_t den = 1;
    bool operator==(const Rational&) const = default;
};

// A typed value; only the member of its type is used.
struct ExifValue {
    ExifType type = ExifType::Undefined;
    std::vector<std::uint8_t> bytes;     // Byte, Sbyte (bit pattern), Undefined, Unknown
    std::vector<std::string> strings;    // Ascii
    std::vector<std::int64_t> integers;  // Short, Long, Sshort, Slong
    std::vector<Rational> rationals;     // Rational, Srational
    std::vector<double> reals;           // Float, Double

    bool operator==(const ExifValue&) const = default;

    static ExifValue ascii(std::string text);
    static ExifValue shorts(std::vector<std::int64_t> values);
    static ExifValue longs(std::vector<std::int64_t> values);
    static ExifValue rational(std::int64_t num, std::int64_t den);
    static ExifValue undefined(std::vector<std::uint8_t> bytes);
    static ExifValue byte_array(std::vector<std::uint8_t> bytes);
};

struct ExifField {
    std::uint16_t tag = 0;
    Context context = Context::Tiff;
    Directory directory = Directory::Primary;
    ExifValue value;

    bool operator==(const ExifField&) const = default;
};

// The parsed EXIF of a file: its fields in file order and its byte order.
struct Exif {
    std::vector<ExifField> fields;
    bool big_endian = false;
};

// The camera line the viewer shows; at least one field is set.
struct Shot {
    std::optional<std::string> camera;    // make and model
    std::optional<std::string> lens;      // lens model
    std::optional<std::string> aperture;  // e.g. ƒ/2.8
    std::optional<std::string> iso;       // e.g. ISO 400
    std::optional<std::string> exposure;  // e.g. 1/125 s

    bool operator==(const Shot&) const = default;
};

struct Metadata {
    std::vector<ExifField> exif_fields;               // surviving source fields, source order
    std::vector<ExifField> blocks;                    // IPTC (33723) and Photoshop (34377) as Undefined
    std::optional<std::vector<std::uint8_t>> xmp_packet;  // without other editors' development settings
    std::optional<std::string> description;           // kavrik:Description of an earlier export
    std::optional<film::params::FilmParams> params;   // the export's settings; set by the writer
    bool clean = false;                               // EXIF cleaned: no EXIF block at all

    // The metadata of a photo; never fails (what cannot be read stays empty).
    static Metadata read(const std::filesystem::path& path);

    // EXIF dropped, the packet's EXIF and TIFF namespaces stripped, clean set.
    Metadata without_exif() &&;

    // The EXIF fields an export writes (empty when clean): the kept fields
    // with Software, Orientation 1, resolution, description, and the EXIF
    // version, colour space and pixel size when any EXIF field is present.
    std::vector<ExifField> fields(const export_::SampleInfo& info) const;

    // The XMP packet to write, or none (metadata/xmp.cpp).
    std::optional<std::string> xmp(const export_::SampleInfo& info) const;
};

// The parsed EXIF of a file (container reader, then the HEIF fallback).
std::optional<Exif> read_exif(const std::filesystem::path& path);

// Parses a bare TIFF/EXIF structure ("II*\0" or "MM\0*").
std::optional<Exif> parse_tiff_exif(const std::vector<std::uint8_t>& tiff);

// XResolution and YResolution dpi/1 and ResolutionUnit 2 (inches).
std::vector<ExifField> resolution(std::uint32_t dpi);

// The English description of the film settings, e.g. "Kodak Portra 400, grain 50".
std::string describe(const film::params::FilmParams& params);

// The camera line of a photo, or none.
std::optional<Shot> shot_info(const std::filesystem::path& path);
std::optional<Shot> shot_of(const Exif& exif);

// The program's own XMP element for the settings.
std::string kavrik_block(const film::params::FilmParams& params, bool creator_tool, bool description);

// The minimal packet around one element.
std::string minimal_packet(std::string_view block);

// The fields serialised as a big-endian EXIF TIFF structure ("MM"), as a
// JPEG's APP1 carries it after "Exif\0\0"; none when the library refuses.
std::optional<std::vector<std::uint8_t>> encode_exif_be(const std::vector<ExifField>& fields);

inline constexpr std::string_view SOFTWARE = "Kavrik 0.8.0";
inline constexpr std::string_view BLOCK_VERSION = "0.8.0";

}  // namespace metadata
