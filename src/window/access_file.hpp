#pragma once
// The window's accessibility record written to a file for tests that drive
// the real window with real X events: they find a control by its role and
// name and read back what it shows. Off unless KAVRIK_ACCESS_FILE names the
// file. After every frame the file is replaced whole (written beside it,
// then renamed), so a reader never sees half a record, and its last line
// counts the frames: a test waits for a frame drawn after its event rather
// than for a time, which a slow machine outlasts.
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
// and last the frame's number (from 1) and whether input is held back for
// the next frame (1 or 0; a press and its release go to two frames):
//   frame  n waiting
#include <cstdint>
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

    // After a frame, with the toolkit's context still current; `waiting`:
    // input is held back for the next frame.
    void write(const AccessTree& tree, bool waiting);

    // Inside a window of its own's frame, with its toolkit context current:
    // notes in `tree` what that toolkit sees.
    static void note_window(AccessTree& tree, std::string_view id, std::string_view title, bool focused);

    // The record's text as it would be written.
    static std::string text_of(const AccessTree& tree);

private:
    std::filesystem::path m_path;
    std::uint64_t m_frames = 0;
};

}  // namespace window
