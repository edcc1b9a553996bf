/*
 * Turns one frame's node tree, together with what the current ImGui context knows of its windows
 * and pointer, into tab-separated lines and swaps them into place on disk. text_of reads only the
 * context that is current when it runs, so a window with a context of its own calls note_window
 * earlier, while that context is current, and the AccessTree carries the notes across. write adds
 * the frame line last.
 */
#include "window/access_file.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace window {

namespace {

const char* role_name(Role role) {
    switch (role) {
        case Role::Area: return "Area";
        case Role::Button: return "Button";
        case Role::CheckBox: return "CheckBox";
        case Role::ComboBox: return "ComboBox";
        case Role::Item: return "Item";
        case Role::SelectableLabel: return "SelectableLabel";
        case Role::Label: return "Label";
        case Role::Slider: return "Slider";
        case Role::Track: return "Track";
        case Role::Section: return "Section";
        case Role::TextField: return "TextField";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new Role lacks a name.
    return "Area";
}

// An empty optional gives "-", which keeps a widget without the state apart from one that is off
// ("0").
const char* flag(const std::optional<bool>& v) { return !v ? "-" : *v ? "1" : "0"; }

// Tabs and line ends would split a field.
std::string field(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

}  // namespace

std::optional<AccessFile> AccessFile::from_env() {
    const char* path = std::getenv("KAVRIK_ACCESS_FILE");
    if (path == nullptr || *path == '\0') return std::nullopt;
    return AccessFile(path);
}

std::string AccessFile::text_of(const AccessTree& tree) {
    std::string out;
    for (const AccessNode& n : tree.nodes()) {
        out += fmt::format("node\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{:.1f}\t{:.1f}\t{:.1f}\t{:.1f}\t{}\t{}\t{}", n.id, n.parent,
                           role_name(n.role), n.enabled ? 1 : 0, n.focused ? 1 : 0, flag(n.selected), flag(n.checked),
                           flag(n.expanded), n.rect.min.x, n.rect.min.y, n.rect.max.x, n.rect.max.y, field(n.label),
                           field(n.value), field(n.description));
        // Main window nodes end at the description, 16 fields with the "node" tag; the window id
        // makes a 17th.
        if (!n.window.empty()) {
            out += '\t';
            out += field(n.window);
        }
        out += "\n";
    }
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        for (ImGuiWindow* w : g->Windows) {
            // Child windows are regions inside another window, so only the outer one is listed.
            // note_window applies the same filter; change both together.
            if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
            out += fmt::format("win\t{}\t{:.1f}\t{:.1f}\t{:.1f}\t{:.1f}\n", field(w->Name), w->Pos.x, w->Pos.y,
                               w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
        }
        out += fmt::format("active\t{}\n", g->ActiveId);
        // Where the toolkit saw the pointer this frame: a test waits for it
        // before it presses a button there.
        const ImVec2 mouse = g->IO.MousePos;
        if (ImGui::IsMousePosValid(&mouse)) out += fmt::format("mouse\t{:.1f}\t{:.1f}\n", mouse.x, mouse.y);
    }
    for (const AccessWindow& w : tree.windows()) {
        out += fmt::format("window\t{}\t{}\t{}\n", field(w.id), field(w.title), w.focused ? 1 : 0);
        for (const auto& [name, r] : w.panels)
            out += fmt::format("window_win\t{}\t{}\t{:.1f}\t{:.1f}\t{:.1f}\t{:.1f}\n", field(w.id), field(name), r.min.x,
                               r.min.y, r.max.x, r.max.y);
        if (w.mouse) out += fmt::format("window_mouse\t{}\t{:.1f}\t{:.1f}\n", field(w.id), w.mouse->x, w.mouse->y);
    }
    return out;
}

void AccessFile::note_window(AccessTree& tree, std::string_view id, std::string_view title, bool focused) {
    AccessWindow w;
    w.id = std::string(id);
    w.title = std::string(title);
    w.focused = focused;
    if (ImGuiContext* g = ImGui::GetCurrentContext()) {
        for (ImGuiWindow* t : g->Windows) {
            if (!t->Active || t->Hidden || (t->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
            // ImGui keeps a position and a size, Rect two corners: position 10,20 with size
            // 300,200 ends at 310,220. The name is copied into the pair's string, so the note does
            // not depend on ImGui's storage.
            w.panels.emplace_back(t->Name, Rect{{t->Pos.x, t->Pos.y}, {t->Pos.x + t->Size.x, t->Pos.y + t->Size.y}});
        }
        const ImVec2 mouse = g->IO.MousePos;
        if (ImGui::IsMousePosValid(&mouse)) w.mouse = Vec2{mouse.x, mouse.y};
    }
    tree.add_window(std::move(w));
}

void AccessFile::write(const AccessTree& tree, bool waiting) {
    // The count rises before it is printed, so the first frame is 1, and it rises even when the
    // file cannot be written.
    const std::string text = text_of(tree) + fmt::format("frame\t{}\t{}\n", ++m_frames, waiting ? 1 : 0);
    const std::filesystem::path part = m_path.string() + ".part";
    if (std::FILE* f = std::fopen(part.c_str(), "wb")) {
        const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose flushes buffered bytes and can fail after a full fwrite. It stands first in the
        // condition so that the file is closed after a short write too; on either failure the
        // previous record stays.
        if (std::fclose(f) == 0 && written) {
            std::error_code ec;
            // With an error_code a failed rename does not throw, and the next frame tries again.
            std::filesystem::rename(part, m_path, ec);
        }
    }
}

}  // namespace window
