/*
 * Puts the window's state where a scripted step wants it by writing the persisted presets and the
 * panel's UI state directly, with no drawing or input. One switch picks the step, and a kind it
 * does not handle returns false with nothing changed. Steps on the selected preset reach it
 * through selected_preset(), while the rename and delete steps only leave a request in the UI
 * state.
 */
#include "app/panel/export/pose.hpp"

#include <algorithm>

#include "app/panel/export/list.hpp"
#include "app/document/presets.hpp"
#include "app/shell/state.hpp"
#include "util/text.hpp"

namespace app::export_tab {

bool pose(State& state, harness::StepKind kind, std::string_view value) {
    persisted::Persisted& persisted = state.persisted;
    ExportUi& ui = state.panel.export_ui;
    using harness::StepKind;
    switch (kind) {
        case StepKind::ExportTab:
            state.panel.shown = true;
            state.panel.export_tab = true;
            // A handled step still returns true when no preset has this name; the selection then
            // stays as it was.
            if (!value.empty()) list::select_preset(persisted, ui, value);
            return true;
        case StepKind::ExportName: {
            // The old name is copied because the rename changes the preset's own string. The
            // selection follows only if rename returns a name.
            const std::string old = persisted.selected_preset().name;
            if (auto renamed = presets::rename(*persisted.export_presets, old, value)) persisted.export_preset = *renamed;
            return true;
        }
        case StepKind::ExportFolder:
            if (value.empty()) persisted.selected_preset().options.folder.reset();
            else persisted.selected_preset().options.folder = std::string(value);
            return true;
        // Both strings start equal, so the rename begins with its text unchanged.
        case StepKind::ExportRename: ui.rename = Rename{std::string(value), std::string(value)}; return true;
        // Only raises the question; the removal waits for list::confirm_delete.
        case StepKind::ExportDelete: ui.deleting = std::string(value); return true;
        case StepKind::ExportTick: {
            persisted.selected_preset();  // the factory presets when none are stored
            std::vector<std::string> wanted;
            for (const std::string& name : harness::split(value, '+'))
                if (!name.empty()) wanted.push_back(util::text::ascii_lower(name));
            // Ticks are replaced, not added to: "a+b" ticks those two and unticks the rest, and an
            // empty value unticks every preset.
            for (Preset& p : *persisted.export_presets) {
                const std::string mine = util::text::ascii_lower(p.name);
                p.ticked = std::find(wanted.begin(), wanted.end(), mine) != wanted.end();
            }
            return true;
        }
        case StepKind::ExportInstagram: {
            export_::options::ExportOptions& options = persisted.selected_preset().options;
            options.instagram = true;
            if (value == "4:5") options.canvas = export_::instagram::Canvas::Portrait4x5;
            return true;
        }
        default: return false;
    }
}

}  // namespace app::export_tab
