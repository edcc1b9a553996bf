#pragma once
// The window's accessibility record written to a file for tests that drive
// the real window with real X events: they find a control by its role and
// name and read back what it shows. Off unless KAVRIK_ACCESS_FILE names the
// file. After each frame whose record differs from the last one written,
// the file is replaced whole (written beside it, then renamed), so a reader
// never sees half a record.
//
// One line per node, fields split by tabs:
//   node  id parent role enabled focused selected checked expanded x0 y0 x1 y1 label value description
// (selected, checked, expanded: 1, 0 or - for none; places in points), then
// one line per toolkit window shown this frame (popups, menus, secondary
// windows), which the record has no node for:
//   win   name x0 y0 x1 y1
// the toolkit's active widget (0: none), which a stuck grab keeps, and the
// pointer's place as the toolkit saw it this frame (none when it is away):
//   active id
//   mouse  x y
// A node drawn in a window of its own (Settings, Help ...) has one more
// field, the window's id, and its place is in that window's points; each
// such window shown this frame then has its own lines: its title and
// whether it has the keyboard, its toolkit windows, where its pointer is:
//   window        id title focused
//   window_win    id name x0 y0 x1 y1
//   window_mouse  id x y
#include <filesystem>
#include <optional>
#include <string>

#include "window/access_tree.hpp"

namespace window {

class AccessFile {
public:
    // The file KAVRIK_ACCESS_FILE names, when it is set and not empty.
    static std::optional<AccessFile> from_env();
    explicit AccessFile(std::filesystem::path path) : m_path(std::move(path)) {}

    // After a frame, with the toolkit's context still current.
    void write_if_changed(const AccessTree& tree);

    // Inside a window of its own's frame, with its toolkit context current:
    // notes in `tree` what that toolkit sees.
    static void note_window(AccessTree& tree, std::string_view id, std::string_view title, bool focused);

    // The record's text as it would be written.
    static std::string text_of(const AccessTree& tree);

private:
    std::filesystem::path m_path;
    std::string m_last;
};

}  // namespace window
