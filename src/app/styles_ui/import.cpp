/*
 * Carries a style import from a list of paths to its closing notices, spread over as many frames
 * as the questions need. start_import sorts each path into candidates, already-present names or
 * errors, all kept in the Import held by state.styles.import. import_step then settles the
 * newer-version question, takes candidates from the front one by one, and hands over to
 * finish_import once none are left. The question callbacks return no value while a dialog is open,
 * so a step can stop midway and resume later with the same stored state.
 */
#include "app/styles_ui/import.hpp"

#include <algorithm>

#include "app/shell/state.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/styles_ui/lookups.hpp"
#include "file/file.hpp"
#include "i18n/i18n.hpp"

namespace app::styles_ui {

namespace {

namespace lib = style::library;

// The name comes from the library entry when the path has one, since Keep Both can store a style
// under another name than its file gave; `otherwise` covers a path without an entry.
std::string listed_name(const lib::Library& library, const fs::path& path, const std::string& otherwise) {
    const lib::Entry* entry = styles::entry_at(library, path);
    return entry != nullptr ? entry->style.name : otherwise;
}

std::string failed(const fs::path& path, const style::Error& error) {
    return i18n::fill(i18n::text("styles.error.import"),
                      {{"name", session::file_name(path)}, {"error", error.message()}});
}

// The import is over: one notice of what it did, one alert of what failed.
void finish_import(State& state, double now) {
    // The results are moved out and the import ended first, so that from here on
    // state.styles.import is empty and a later start_import begins afresh.
    Import done = std::move(*state.styles.import);
    state.styles.import.reset();
    styles_changed(state);
    const lib::Library& library = state.styles.library;
    // Imported files take precedence: with two imported and one already present, the notice speaks
    // of the two alone. When every file was skipped neither branch runs and no notice appears.
    if (!done.imported.empty()) {
        const fs::path& first = done.imported.front().path;
        const std::string text =
            done.imported.size() == 1
                ? i18n::fill(i18n::text("styles.status.imported_one"), {{"name", listed_name(library, first, "")}})
                : i18n::fill(i18n::text("styles.status.imported_many"), {{"n", done.imported.size()}});
        state.notice = notice::Notice::of(text, IMPORT_NOTICE_SECONDS, false);
        state.styles.to_show = first;
        // With `now` at 10.0 the first imported style is marked until 11.5.
        state.styles.just_imported.emplace(first, now + JUST_IMPORTED_SECONDS);
    } else if (!done.already.empty()) {
        const std::string text =
            done.already.size() == 1
                ? i18n::fill(i18n::text("styles.status.already_one"), {{"name", done.already.front()}})
                : std::string(i18n::text("styles.status.already_many"));
        state.notice = notice::Notice::of(text, IMPORT_NOTICE_SECONDS, false);
    }
    if (!done.errors.empty()) {
        std::string detail;
        for (const std::string& e : done.errors) detail += (detail.empty() ? "" : "\n") + e;
        error_because(state,
                      i18n::fill(i18n::plural_key("styles.error.import_failed", done.errors.size()),
                                 {{"n", done.errors.size()}}),
                      detail);
    }
}

// The newer-version question, once per import; false while it waits.
// `moved` is set when its answer came in this call.
bool newer_settled(Import& import, const Questions& questions, bool& moved) {
    if (import.newer_answered) return true;
    // These pointers reach into import.candidates, so they hold only until the erase below.
    std::vector<const lib::Candidate*> newer;
    for (const lib::Candidate& c : import.candidates)
        if (!lib::unknown(c.warnings).empty()) newer.push_back(&c);
    if (!newer.empty()) {
        const std::optional<bool> keep = questions.newer(newer);
        if (!keep) return false;
        if (!*keep) {
            std::erase_if(import.candidates,
                          [](const lib::Candidate& c) { return !lib::unknown(c.warnings).empty(); });
        }
        moved = true;
    }
    import.newer_answered = true;
    return true;
}

}  // namespace

void start_import(State& state, const std::vector<fs::path>& paths) {
    // The library is brought up to date first, because inspect judges sameness and conflicts
    // against it.
    refresh_styles(state);
    if (!state.styles.import) state.styles.import.emplace();
    Import& import = *state.styles.import;
    const lib::Library& library = state.styles.library;
    for (const fs::path& path : paths) {
        // This also catches a path given twice in one call, as the first one is already a
        // candidate by then.
        const bool waiting = std::any_of(import.candidates.begin(), import.candidates.end(),
                                         [&](const lib::Candidate& c) { return file::same_path(c.path, path); });
        if (waiting) continue;
        auto candidate = library.inspect(path);
        if (!candidate) {
            const style::Error& e = candidate.error();
            // These two kinds get a message with the file's name alone; the others add the error's
            // own text.
            if (e.kind == style::Error::Kind::Syntax || e.kind == style::Error::Kind::MissingName)
                import.errors.push_back(i18n::fill(i18n::text("styles.error.import_unreadable"),
                                                   {{"name", session::file_name(path)}}));
            else
                import.errors.push_back(failed(path, e));
            continue;
        }
        if (candidate->same) {
            import.already.push_back(listed_name(library, *candidate->same, candidate->style.name));
            continue;
        }
        import.candidates.push_back(std::move(*candidate));
    }
    import.newer_answered = false;
    import.same_for_rest = false;
}

bool import_step(State& state, const Questions& questions, double now) {
    if (!state.styles.import || !state.alerts.empty() || state.closing) return false;
    Import& import = *state.styles.import;
    lib::Library& library = state.styles.library;
    bool moved = false;
    if (!newer_settled(import, questions, moved)) return false;
    while (!import.candidates.empty()) {
        // Earlier files of this import may have changed the library.
        if (auto fresh = library.inspect(import.candidates.front().path)) import.candidates.front() = std::move(*fresh);
        // If the second inspection failed, the earlier candidate is still here, and import_with
        // decides whether the file fails.
        const lib::Candidate& front = import.candidates.front();
        if (front.same) {
            import.already.push_back(listed_name(library, *front.same, front.style.name));
            import.candidates.erase(import.candidates.begin());
            moved = true;
            continue;
        }
        lib::ImportChoice choice = lib::ImportChoice::KeepBoth;
        bool asked = false;
        // A conflict with a style this same import brought in is not asked about. Of two files
        // named "Warm" with different settings, the second keeps both, so it can't replace the
        // first.
        if (front.conflict && !styles::among(import.imported, *front.conflict)) {
            if (import.choice_for_rest) {
                choice = *import.choice_for_rest;
            } else {
                // The front file is left out of the count: with three conflicting files waiting,
                // the question reports two others.
                const std::size_t others = std::size_t(std::count_if(
                    import.candidates.begin() + 1, import.candidates.end(),
                    [](const lib::Candidate& c) { return c.conflict.has_value(); }));
                const Conflict conflict{front.style.name, library.free_name(front.style.name), others};
                const std::optional<lib::ImportChoice> answer = questions.conflict(conflict, import.same_for_rest);
                // Files taken earlier in this call still count as progress, so this is true after
                // them and false when the question alone holds things up.
                if (!answer) return moved;
                asked = true;
                choice = *answer;
                if (import.same_for_rest) import.choice_for_rest = choice;
            }
        }
        // Moved out before the erase, as the path is still needed for the error text below.
        const lib::Candidate taken = std::move(import.candidates.front());
        import.candidates.erase(import.candidates.begin());
        // A failure is only recorded and the loop goes on. A success without a path adds to
        // neither list.
        if (auto written = library.import_with(taken, choice); !written)
            import.errors.push_back(failed(taken.path, written.error()));
        else if (*written)
            import.imported.push_back(**written);
        moved = true;
        // One answered question a frame: the next one shows in the next frame.
        if (asked && !import.candidates.empty()) return true;
    }
    // This destroys the object `import` refers to, so nothing may use that reference afterwards.
    finish_import(state, now);
    return true;
}

}  // namespace app::styles_ui
