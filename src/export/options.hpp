#pragma once
// Export options: the record one export is described by (what an export
// preset stores and every export job carries), its stored text form and the
// repair of stored records, the settings used when writing, the output
// folder and the output file name made from a template.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "export/color_space.hpp"
#include "export/instagram.hpp"
#include "util/result.hpp"

namespace util::notation {
struct Value;
}

namespace export_ {

// The kind of file an export writes.
enum class ExportFormat : std::uint8_t {
    Jpeg,    // 8-bit JPEG, extension "jpg"
    Tiff16,  // uncompressed 16-bit TIFF, extension "tif"
};

// The extension written for a format: "jpg" or "tif".
std::string_view extension(ExportFormat format);

// The format a path's extension names: jpg/jpeg give Jpeg, tif/tiff give
// Tiff16 (ASCII case ignored); anything else, no extension, a name whose only
// dot is its first character, or a final component that is not a normal name
// gives none.
std::optional<ExportFormat> format_from_path(const std::filesystem::path& path);

struct WriteSettings;

}  // namespace export_

namespace export_::options {

// The file-name template keys, written in templates as their word in braces.
enum class Key : std::uint8_t {
    Name,    // {name}: the source photo's file stem
    Film,    // {film}: the stock's slug
    Iso,     // {iso}: grain ISO as a whole number
    Push,    // {push}: "push" and the signed push, empty at 0
    Ev,      // {ev}: "ev" and the signed in-camera exposure, empty at 0
    Format,  // {format}: the film format's key
    Style,   // {style}: the applied style's name, empty without one
    Size,    // {size}: the exported long side and "px"
    Preset,  // {preset}: the export preset's name, empty without one
};

inline constexpr std::array<Key, 9> ALL_KEYS = {Key::Name, Key::Film,   Key::Iso,
                                                Key::Push, Key::Ev,     Key::Format,
                                                Key::Style, Key::Size, Key::Preset};

// The key's word ("name", "film", ...); the template form is "{" word "}".
std::string_view word(Key key);
// The button label (catalog export_tab.label_<word>).
std::string label(Key key);
// The button's description (catalog export_tab.key_<word>).
std::string description(Key key);

struct ExportOptions;

// The values behind the keys for one photo.
struct NameParts {
    std::string name;                  // the source file's stem
    std::string_view film;             // the stock's slug (static text)
    std::string_view format;           // the film format's key (static text)
    std::uint32_t iso = 0;             // grain ISO
    std::int8_t push = 0;              // push in stops
    float ev = 0.0f;                   // in-camera exposure (shot_ev), EV
    std::optional<std::string> style;  // the applied style's name
    std::array<std::uint32_t, 2> size = {0, 0};  // source width, height at full resolution
    std::optional<std::string> preset;           // the export preset's name

    // One key's value for these parts and options.
    std::string value(Key key, const ExportOptions& options) const;
};

struct ExportOptions {
    ExportFormat format = ExportFormat::Jpeg;        // output file kind
    std::uint8_t quality = 95;                       // JPEG quality, 60..100 after migrated
    std::optional<std::uint32_t> long_side;          // none = full size; 256..8192 after migrated
    std::string template_ = "{name}_{film}_{iso}";   // file-name template without extension
    std::optional<std::string> folder;               // none = next to each original
    bool clean_exif = false;                         // leave the source's EXIF out
    std::optional<color_space::ColorSpace> color_space = color_space::ColorSpace::Srgb;  // none settled when writing
    std::uint32_t dpi = 300;                         // 72..1200 after migrated
    bool instagram = false;                          // lay out on an Instagram canvas
    instagram::Canvas canvas = instagram::Canvas::Portrait3x4;
    instagram::Background background = instagram::Background::White;
    float border = 4.0f;  // percent of the canvas width, 0..15 after migrated

    bool operator==(const ExportOptions&) const = default;

    // The stored record repaired: older key names, clamped numbers, the
    // colour space settled for the format.
    ExportOptions migrated() const;
    // The options as writing applies them (Instagram forces a 95-quality
    // sRGB JPEG at 72 dpi without EXIF); without Instagram an unchanged copy.
    ExportOptions resolved() const;
    // The writer's settings from resolved(): no long side, the colour space
    // settled (none: Srgb for Jpeg, Original for Tiff16; ProPhoto with Jpeg: Srgb).
    WriteSettings writer() const;
    // The output folder: none without one, an absolute text as it is, any
    // other text under the home folder (the text alone without a home).
    std::optional<std::filesystem::path> folder_path() const;
    // The output file name with its extension for one photo. Never fails:
    // falls back to the photo's stem, then to "Kavrik". Path-safe.
    std::string file_name(const NameParts& parts) const;
};

// A text made safe as one file name: "/", ":" and control characters become
// "-", leading dots and white space and trailing white space are removed.
// (A name made only of dots, such as "..", comes out empty.)
std::string path_safe(std::string_view text);

// The stored text form: "ExportOptions(format: Jpeg, quality: 95, ...)".
std::string to_text(const ExportOptions& options);

// Reads the stored text form (with or without the leading record name,
// fields in any order, unknown fields skipped, missing fields defaulted).
// Fails on a field named twice, an enum in another form or letter case, or a
// malformed value; the text says what was wrong. Not migrated.
util::Result<ExportOptions, std::string> from_text(std::string_view text);
// The same for a value already read, as a record nested in a larger one.
util::Result<ExportOptions, std::string> from_value(const util::notation::Value& value);

}  // namespace export_::options
