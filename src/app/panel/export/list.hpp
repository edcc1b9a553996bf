#pragma once
// The presets section of the Export tab: a row per preset with its tick
// box, its name, a warning when it would write the same file as another
// ticked preset and its summary; a click selects, a double click or the
// context menu renames in place, the context menu and the header's minus
// button delete after a question, the plus button adds a preset with the
// selected one's settings. Every change goes straight into the persisted
// state's list and selected name. UI thread only.
//
// Each frame: rows draw over a copy of the list and ask for at most one
// action (the last asked wins); the action is carried out after the rows.
// The delete question shows with the window's alerts while one waits.
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "app/panel/export/ui_state.hpp"

namespace window {
class Context;
}

namespace app {
struct State;
}
namespace app::persisted {
struct Persisted;
}

namespace app::export_tab::list {

namespace ask {
struct Select {
    std::string name;
};
struct Tick {
    std::string name;
    bool value = false;
};
struct New {};
struct Rename {
    std::string name;
};
struct Delete {
    std::string name;
};
}  // namespace ask

// What a row or a header button asks for in one frame.
using PresetAction = std::variant<ask::Select, ask::Tick, ask::New, ask::Rename, ask::Delete>;

// Makes the preset of that name (ignoring case) the selected one, under
// its own name; its long side becomes the remembered one. Nothing when no
// preset has the name.
void select_preset(persisted::Persisted& persisted, ExportUi& ui, std::string_view name);

// Carries out one action: Select, Tick (the preset of exactly that name),
// New (a preset named new_name() with the selected preset's options,
// selected, its rename begun), Rename (begun), Delete (the question waits).
void carry_out(persisted::Persisted& persisted, ExportUi& ui, const PresetAction& action);

// The delete question answered with Delete: removes exactly the preset it
// asked about (the one of that exact name, else the first matching it
// ignoring case), never the last one, and selects the preset that
// followed it, else the new last one. Any answer ends the question.
void confirm_delete(persisted::Persisted& persisted, ExportUi& ui);

// How the rename field ended this frame.
enum class RenameEnd : std::uint8_t {
    Commit,  // the field lost the keyboard (Enter, a click elsewhere, Tab)
    Cancel,  // Escape
};
// Applies a rename's end: a cancel (or an Escape with the text unchanged)
// ends it; a commit of a taken name keeps it going (false: the field takes
// the keyboard back); a commit of a free name renames the preset (a name
// that cleans to nothing keeps the old one) and the selection follows it.
// True when the rename is over.
bool end_rename(persisted::Persisted& persisted, ExportUi& ui, RenameEnd end);

// The header summary while folded and the rows, then the frame's action.
// `clashes` maps a ticked preset's name to the other
// preset that would write the same file for the previewed photo.
void presets_section(::window::Context& ctx, State& state, const std::map<std::string, std::string>& clashes);

// The delete question, every frame while a deletion waits, drawn with the
// window's other alerts (over everything, not inside the panel).
void ask_delete(::window::Context& ctx, State& state);

}  // namespace app::export_tab::list
