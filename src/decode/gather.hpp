#pragma once
// Gathering photo files: sorts dropped or given paths into the photos the
// program opens, the camera RAW files it refuses and other files, by
// extension alone. Folders are opened one level deep; no file is opened.
// Inside a folder only regular files (links followed) can be photos: a pipe
// or a device named like one is another file, never handed to a decoder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace decode {

struct Gathered {
    std::vector<std::filesystem::path> photos;            // accepted extensions, in order met, each once
    std::optional<std::filesystem::path> first_raw;      // the first RAW file met
    std::optional<std::filesystem::path> first_other;    // the first other file met
    std::uint64_t folders = 0;                            // folders inside given folders, not opened
    std::uint64_t raw_files = 0;                          // RAW files met (repeats counted)
    std::uint64_t other_files = 0;                        // other files met (repeats counted)

    // Sorts one file path in by its extension.
    void file(const std::filesystem::path& path);
    // Counts a path among the other files whatever its name.
    void other(const std::filesystem::path& path);
};

// Gathers the given paths. Never fails; unreadable entries are skipped.
Gathered gather(const std::vector<std::filesystem::path>& paths);

// True when the extension is one of the 26 camera RAW extensions (any case).
bool is_raw(const std::filesystem::path& path);

// The extension without the dot, lower-cased; none when the last component
// has no dot after its first character, is "..", or is not valid UTF-8.
std::optional<std::string> extension_of(const std::filesystem::path& path);

}  // namespace decode
