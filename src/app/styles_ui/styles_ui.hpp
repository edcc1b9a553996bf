#pragma once
// The styles list's part of the window's state: the style library as last
// read, what the list remembers between frames (search text, hovered and
// dragged style, the row being renamed), the applied style's cache, and the
// dialogs that outlive the action opening them (the Save as Style sheet, the
// Export Styles sheet, an import with its questions). UI thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "film/params.hpp"
#include "style/group.hpp"
#include "style/library.hpp"
#include "style/style.hpp"

namespace app::styles_ui {

namespace fs = std::filesystem;
using style::library::StyleId;

// The style the selection carries.
struct AppliedState {
    StyleId path;
    std::string name;      // as the library lists it
    bool changed = false;  // some selected photo's settings differ from what the style gives it
    bool operator==(const AppliedState&) const = default;
};

// The last answer of the applied state, with what it was computed from.
struct AppliedCache {
    std::vector<film::params::FilmParams> selected;  // Session::selected_params
    std::optional<fs::path> common;                  // Session::common_style
    std::uint64_t generation = 0;                    // StylesUi::generation
    std::vector<style::Group> changed_groups;        // in panel order
    std::optional<AppliedState> state;               // none: no library style is carried
};

// The Save as Style sheet's form.
struct Draft {
    std::string name;
    std::vector<std::pair<style::Group, bool>> groups;  // offered, in panel order, with their ticks
    bool focus = true;                                  // the name field takes the keyboard once
};

// A row being renamed in place.
struct RenameDraft {
    fs::path style;
    std::string text;
};

// One line of the Export Styles sheet.
struct ExportLine {
    fs::path style;
    std::string name;
    bool ticked = false;
};

// An import in progress: the files still to import and what came of the
// others.
struct Import {
    std::vector<style::library::Candidate> candidates;  // waiting, in the order given
    std::vector<std::string> errors;                    // one sentence per file that failed
    std::vector<std::string> already;                   // names of styles the library had
    std::vector<StyleId> imported;                      // written by this import, in order
    bool newer_answered = false;                        // the newer-version question is settled
    bool same_for_rest = false;                         // the conflict question's "do the same" box
    std::optional<style::library::ImportChoice> choice_for_rest;  // that answer, once given with the box
    std::uint8_t waited = 0;  // frames drawn since it last moved on (a new question is laid out in two)
};

// The row menu the screenshot harness holds open.
struct MenuRequest {
    fs::path style;
    bool opened = false;  // the popup was opened for it already
};

// Native dialogs of the style flows answer in a later frame.
struct PendingExport {
    std::vector<StyleId> styles;  // the ticked ones, in list order
};

struct StylesUi {
    style::library::Library library;  // entries in user order; unreadable files with their errors

    // The list.
    std::string search;                      // the search field's text; kept between frames, not runs
    std::optional<fs::path> hovered;         // the row under the pointer: the viewer previews it
    std::optional<fs::path> pinned_hover;    // the harness's: published as the hovered style
    std::optional<fs::path> to_show;         // open the section and scroll to this row once
    std::optional<fs::path> dragged;         // a row being dragged
    std::optional<RenameDraft> rename;       // the row whose name is being edited
    std::optional<std::pair<fs::path, double>> just_imported;  // outlined until this input time
    std::optional<MenuRequest> menu_request;  // the harness's row menu
    bool more_menu_request = false;           // the harness's: open the More menu once

    // The applied style.
    std::vector<StyleId> previous_ids;  // the library's ids before the last reload that changed it
    std::optional<std::pair<fs::path, style::Style>> last_applied;  // the style the selection last carried
    std::uint64_t generation = 0;       // raised by every styles_changed
    mutable std::optional<AppliedCache> applied_cache;

    // The dialogs.
    std::optional<Draft> save_draft;
    std::optional<std::vector<ExportLine>> export_list;
    std::optional<PendingExport> exporting;  // a save or folder dialog is choosing where
    std::optional<Import> import;
};

}  // namespace app::styles_ui
