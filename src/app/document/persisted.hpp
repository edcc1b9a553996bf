#pragma once
// The small window state kept between runs: recent photos, the folders the
// file dialogs start in, the export presets with the selected one, whether
// the welcome tour was shown, and recent searches. It is stored as one
// record of the stored-state notation (util/notation.hpp) under the key
// "app", which on this system is a small file of its own:
//
//   Persisted(recent: ["/photos/a.jpg"], open_dir: Some("/photos"),
//             export_dir: None, export_preset: Some("Full-size JPEG"),
//             export_presets: Some([(name: "Full-size JPEG",
//                                    options: ExportOptions(...), ticked: true)]),
//             toured: true, searched: ["portra"],
//             sections: [(id: 1234567890, open: false)])
//
// (written on one line). A path that is not valid UTF-8 is written as the
// list of its bytes, [47, 255, ...], and read back unchanged.
//
// Reading keeps every field that reads: fields may come in any order,
// unknown ones are skipped, and a field that is missing, of the wrong type,
// given twice or holding a number that is not finite takes its default
// alone (a preset without a name is left out). Only a text that is not one
// record at all gives the default record. Whenever something was dropped,
// the stored file is first copied to "<file>.bad".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document/presets.hpp"

namespace app::persisted {

using presets::Preset;

inline constexpr std::size_t RECENT_KEPT = 10;
inline constexpr std::size_t SEARCHES_KEPT = 5;
inline constexpr std::size_t SECTIONS_KEPT = 256;

// Whether the collapsible section of that id (a stable hash of where it is
// drawn and its key) was open.
struct SectionOpen {
    std::uint64_t id = 0;
    bool open = true;
    bool operator==(const SectionOpen&) const = default;
};

struct Persisted {
    std::vector<std::filesystem::path> recent;          // newest first, at most 10
    std::optional<std::filesystem::path> open_dir;      // where the Open dialog starts
    std::optional<std::filesystem::path> export_dir;    // where the export dialogs start
    std::optional<std::string> export_preset;           // the selected preset's name
    std::optional<std::vector<Preset>> export_presets;  // none: the factory presets
    bool toured = false;                                // the welcome tour was shown
    std::vector<std::string> searched;                  // recent queries, newest first, at most 5
    std::vector<SectionOpen> sections;                  // the sections' open states, at most 256

    // The stored text (one line).
    std::string to_text() const;

    // Copies of the ticked presets in list order (none without a list).
    std::vector<Preset> ticked_presets() const;
    // The selected preset, after filling an absent list with the factory
    // presets and making the selected name valid.
    Preset& selected_preset();

    // A photo was put in view: it goes first in `recent` (an equal path,
    // compared component by component, leaves its old place), the list is
    // cut to 10, and its folder becomes open_dir.
    void put_in_view(const std::filesystem::path& photo);
    // The search box ran a query: first in `searched` (exact matches leave),
    // cut to 5.
    void remember_search(std::string query);

    bool operator==(const Persisted&) const = default;
};

// What reading gave: the record, and whether everything in the text read.
struct Read {
    Persisted record;
    bool clean = true;  // false when a field or the whole text was dropped
};

// Reads a stored text. Never fails.
Read read(std::string_view text);

// The start-up completion: an absent preset list becomes the factory
// presets, then the selected name and the ticks are settled.
void complete(Persisted& record);

// The state file's name inside the storage folder.
inline constexpr std::string_view STATE_FILE_NAME = "app.state";

// The state file: app.state in the program's state folder; none when posing
// (the window then gives a storage folder of its own) or without a home.
std::optional<std::filesystem::path> state_file();

// The stored state on disk.
class StateFile {
public:
    // Reads the file at `path` (none: nothing is stored). A missing file gives
    // the default record. A file that did not read cleanly is copied to
    // "<path>.bad" first; when that copy fails, the file is never rewritten
    // this run.
    static std::pair<StateFile, Persisted> open(const std::optional<std::filesystem::path>& path);

    // Writes the record (durably) when its text differs from the file's.
    // True when the file holds the record afterwards.
    bool store(const Persisted& record);

    const std::optional<std::filesystem::path>& path() const { return m_path; }
    bool frozen() const { return m_frozen; }

private:
    std::optional<std::filesystem::path> m_path;
    std::string m_last_text;
    bool m_frozen = false;
    bool m_failing = false;
};

}  // namespace app::persisted
