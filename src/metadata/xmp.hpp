#pragma once
// A small text-level XMP toolkit. Packets are handled as UTF-8 text with
// exact substring rules (no XML parser), so that what other software wrote
// passes through untouched apart from the named changes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace metadata::xmp {

inline constexpr std::string_view KAVRIK_NS = "https://kavrik.app/ns/1.0/";
inline constexpr std::string_view SRGB_NAME = "sRGB IEC61966-2.1";

// "&" first, then "<", ">" and the double quote; the apostrophe stays.
std::string escape(std::string_view text);
// "&lt;", "&gt;", "&quot;", "&apos;", then "&amp;".
std::string unescape(std::string_view text);

// The prefixes bound to a namespace URI, each once, in order of appearance.
std::vector<std::string> prefixes_of(std::string_view packet, std::string_view uri);

// The packet without the prefix's declarations, attributes and elements,
// and without descriptions that are left empty.
std::string strip_namespace(std::string_view packet, std::string_view prefix);

// Every occurrence of the property (attribute or simple element) set to the
// already-escaped value; never adds one.
std::string set_xmp_property(std::string_view packet, std::string_view name, std::string_view value);

// The default-language dc:description: its byte range and unescaped text.
struct Description {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};
std::optional<Description> dc_description(std::string_view packet);

// The unescaped value of the program's attribute "kavrik:<name>".
std::optional<std::string> xmp_value(std::string_view packet, std::string_view key);

// The packet without other editors' development settings; none when they
// cannot be removed cleanly (or the bytes are not UTF-8 and hold some).
std::optional<std::vector<std::uint8_t>> without_development(const std::vector<std::uint8_t>& packet);

// The packet without the EXIF and TIFF namespaces; none when absent, not
// UTF-8, or they cannot be removed cleanly.
std::optional<std::vector<std::uint8_t>> without_exif(const std::optional<std::vector<std::uint8_t>>& packet);

// The JPEG with the packet in an APP1 segment after its leading APPn
// segments; unchanged when the packet is too large or the bytes no JPEG.
std::vector<std::uint8_t> insert_jpeg_xmp(const std::vector<std::uint8_t>& jpeg, std::string_view packet);

bool is_utf8(std::string_view bytes);

}  // namespace metadata::xmp
