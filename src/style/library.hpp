#pragma once
// The style library: the kvstyle files of one folder, in the user's order.
//
// A Library is a snapshot taken at the last reload; every operation that
// writes ends with a reload. Nothing is locked: processes share only the
// folder's contents, and every file is written whole (temporary + rename).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "style/style.hpp"
#include "util/result.hpp"

namespace style::library {

namespace fs = std::filesystem;

// The identity of a library style: the full path of its file.
struct StyleId {
    fs::path path;
    bool operator==(const StyleId& other) const { return path == other.path; }
};
// The debug text: StyleId("/path/Warm.kvstyle").
std::ostream& operator<<(std::ostream& out, const StyleId& id);

struct Entry {
    fs::path path;
    Style style;  // name replaced by the file's stem
    std::vector<Warning> warnings;
};

struct Stamp {
    fs::path path;
    std::uint64_t size = 0;
    std::optional<fs::file_time_type> modified;
    bool operator==(const Stamp&) const = default;
};

// A style file inspected for import.
struct Candidate {
    fs::path path;
    Style style;  // name as written in the file
    std::vector<Warning> warnings;
    std::string text;               // the file's text as read
    std::optional<fs::path> same;   // a library file already holding this style
    std::optional<fs::path> conflict;  // a library style of the same name, other content
};

enum class ImportChoice : std::uint8_t {
    Skip = 0,      // keep the library style, import nothing
    Replace = 1,   // the imported file replaces it (old one to the Trash)
    KeepBoth = 2,  // import under a free name
};

// Style files are read with a cap: anything larger is refused as an Io error.
inline constexpr std::uintmax_t MAX_STYLE_BYTES = 1024 * 1024;

class Library {
public:
    fs::path dir;
    std::vector<Entry> entries;  // display order
    std::vector<std::pair<fs::path, Error>> problems;  // path order
    std::vector<Stamp> stamps;  // path order
    // The folder could be listed at the last reload. When it could not (gone
    // with its disk, no permission) the library is empty but says nothing of
    // the styles themselves: links to them are kept.
    bool readable = false;

    // KAVRIK_STYLES_DIR when set; else "Styles" in the Application Support
    // folder; none without a home folder (then there is no library).
    static std::optional<fs::path> default_dir();

    // An empty library for the folder, then reload. Never fails. What a
    // killed writer left in the folder is tidied first (file::recover).
    static Library open(const fs::path& dir);
    // The library of default_dir(), or an empty one with no folder.
    static Library open_default();

    void reload();
    bool reload_if_changed();

    const Entry* get(const StyleId& id) const;
    const Entry* find(std::string_view name) const;
    util::Result<std::string, Error> text_of(const fs::path& path) const;
    std::vector<std::string> names() const;

    // Operations that change the folder.
    std::string unique_name(std::string_view name, const std::optional<fs::path>& except) const;
    std::string free_name(std::string_view name) const;
    util::Result<StyleId, Error> save(const Style& style, bool replace);
    util::Result<StyleId, Error> update(const StyleId& id, const FilmParams& params);
    util::Result<StyleId, Error> rename(const StyleId& id, std::string_view new_name);
    util::Result<StyleId, Error> duplicate(const StyleId& id);
    util::Result<void, Error> delete_(const StyleId& id);
    util::Result<void, Error> move_to(const StyleId& id, std::size_t index);
    // Writes the style's text to `destination` (replacing it: the save
    // dialog asked). A destination without the extension gets it, and then
    // never replaces a file already there.
    util::Result<fs::path, Error> export_(const StyleId& id, const fs::path& destination) const;
    util::Result<std::vector<fs::path>, Error> export_to_folder(const std::vector<StyleId>& ids,
                                                               const fs::path& folder) const;
    util::Result<Candidate, Error> inspect(const fs::path& path) const;
    util::Result<std::optional<StyleId>, Error> import_with(const Candidate& candidate,
                                                            ImportChoice choice);
    // Makes the folder when it is missing; false (logged) when it cannot.
    bool make_folder() const;
    void reveal_folder() const;

    static util::Result<void, Error> write_order(const fs::path& dir,
                                                 const std::vector<std::string>& names);

private:
    StyleId id_for(const fs::path& written) const;
    util::Result<fs::path, Error> write_new(const fs::path& target, const std::string& text,
                                            std::string& name);
};

// The name as a file stem: separators and control characters (the
// bidirectional ones too) to "-", trimmed, leading dots removed, at most
// 200 bytes; none when empty.
std::optional<std::string> safe_stem(std::string_view name);
// The safe stem (or the catalog's default name) plus ".kvstyle".
std::string file_name_for(std::string_view name);
// Lower case with common accents folded: the order and search key.
std::string sort_key(std::string_view name);

// The one file writer of the library: parent folders created, the text
// written durably beside the target and moved over it; a path to retire goes
// to the Trash first and is restored when the final move fails.
util::Result<void, Error> write_replacing(const fs::path& path, std::string_view text,
                                          const std::optional<fs::path>& retire);

// Keys of the Unknown warnings; else "some settings" for a newer version.
std::vector<std::string> unknown(const std::vector<Warning>& warnings);

// The stamps of the folder's style files; `listed`, when given, says
// whether the folder itself could be read.
std::vector<Stamp> stamp(const fs::path& dir, bool* listed = nullptr);
Stamp file_stamp(const fs::path& path);

// Reads a file as text, refusing one over MAX_STYLE_BYTES.
util::Result<std::string, Error> read_text(const fs::path& path);

}  // namespace style::library

template <>
struct std::hash<style::library::StyleId> {
    std::size_t operator()(const style::library::StyleId& id) const noexcept {
        return std::filesystem::hash_value(id.path);
    }
};
