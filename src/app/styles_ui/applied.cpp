/*
 * Works out which library style the selection carries and how far its settings have moved from it,
 * and repairs the photos' links when style files move or vanish. Answers about the selection go
 * through one cache in the state, keyed by settings, common style and generation. A change on disk
 * enters through refresh_styles, which passes to styles_changed, which bumps the generation and
 * calls sync_applied before it drops dead links.
 */
#include "app/styles_ui/applied.hpp"

#include <algorithm>

#include "app/shell/state.hpp"
#include "app/styles_ui/lookups.hpp"
#include "app/styles_ui/texts.hpp"
#include "file/file.hpp"

namespace app::styles_ui {

namespace {

namespace lib = style::library;
using film::params::FilmParams;

// Two absent paths count as equal, one absent and one present as different; only two present paths
// are compared as files.
bool same_common(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
    if (!a || !b) return !a && !b;
    return file::same_path(*a, *b);
}

// Without a common style, or with one the library does not list, the result keeps its keys but has
// no state, so that "nothing applied" is cached too.
AppliedCache compute(const StylesUi& styles, std::vector<FilmParams> selected, std::optional<fs::path> common) {
    AppliedCache cache{std::move(selected), std::move(common), styles.generation, {}, std::nullopt};
    if (!cache.common) return cache;
    const lib::Entry* entry = styles::entry_at(styles.library, *cache.common);
    if (entry == nullptr) return cache;
    for (const FilmParams& p : cache.selected) {
        // Each group is listed once however many photos changed it: if one photo differs in groups
        // A and B and another in B and C, the list is A, B, C before sorting.
        for (style::Group g : entry->style.modified_groups(p))
            if (std::find(cache.changed_groups.begin(), cache.changed_groups.end(), g) == cache.changed_groups.end())
                cache.changed_groups.push_back(g);
    }
    styles::sort_for_panel(cache.changed_groups);
    cache.state = AppliedState{StyleId{entry->path}, entry->style.name, !cache.changed_groups.empty()};
    return cache;
}

// The cache brought up to date: recomputed only when the selection's
// settings, its common style or the styles' generation moved.
const AppliedCache& current(const State& state) {
    std::vector<FilmParams> selected = state.session.selected_params();
    std::optional<fs::path> common = state.session.common_style();
    // The cache is written through a const State, so even the reading calls must stay on the UI
    // thread.
    std::optional<AppliedCache>& cache = state.styles.applied_cache;
    const bool fresh = cache && cache->generation == state.styles.generation && cache->selected == selected &&
                       same_common(cache->common, common);
    if (!fresh) cache = compute(state.styles, std::move(selected), std::move(common));
    return *cache;
}

// The primary photo's settings, or the settings for new photos when there
// is no primary photo or it is hidden.
FilmParams primary_settings(const session::Session& session) {
    const session::Photo* p = session.primary();
    return p != nullptr && p->visible() ? p->params : session.new_params;
}

}  // namespace

std::optional<AppliedState> applied_state(const State& state) { return current(state).state; }

std::vector<style::Group> applied_changes(const State& state) { return current(state).changed_groups; }

bool still_there(const lib::Library& library, const fs::path& path) {
    // With an unreadable folder every path counts as present, so a passing read failure does not
    // strip the photos of their styles.
    if (!library.readable) return true;
    if (styles::entry_at(library, path) != nullptr) return true;
    for (const auto& [problem, error] : library.problems)
        if (file::same_path(problem, path)) return true;
    return false;
}

void sync_applied(State& state) {
    StylesUi& styles = state.styles;
    const std::optional<fs::path> common = state.session.common_style();
    if (!common) return;
    if (const lib::Entry* entry = styles::entry_at(styles.library, *common)) {
        // The copy is taken when the path differs from the remembered one, which keeps the call
        // cheap enough for each frame.
        if (styles.last_applied && file::same_path(styles.last_applied->first, *common)) return;
        styles.last_applied.emplace(*common, entry->style);
        return;
    }
    // The folder could not be read, or the file is there but unreadable:
    // nothing says the style is gone.
    if (still_there(styles.library, *common)) return;
    // Points into last_applied, so it may be used only until that is replaced further down.
    const style::Style* known = styles.last_applied ? &styles.last_applied->second : nullptr;
    const std::optional<StyleId> found =
        styles::find_again(styles.library, known, styles.previous_ids, primary_settings(state.session));
    // An empty replacement drops the link; a found one moves the photos over to the new file.
    state.session.replace_style(*common, found ? std::optional<fs::path>(found->path) : std::nullopt);
    if (!found) return;
    if (const lib::Entry* entry = styles::entry_at(styles.library, found->path)) styles.last_applied.emplace(found->path, entry->style);
    else styles.last_applied.reset();
}

void styles_changed(State& state) {
    StylesUi& styles = state.styles;
    // Comes first, so that the next applied_state recomputes even when selection and settings are
    // unchanged.
    ++styles.generation;
    // Must run before the loop below: once a renamed style's links were dropped, there would be no
    // common style left to look up again.
    sync_applied(state);
    session::Session& session = state.session;
    // The session is written when its revision has moved, so changed links need this to reach the
    // disk.
    ++session.revision;
    for (session::Photo& photo : session.photos) {
        if (!photo.style || still_there(styles.library, *photo.style)) continue;
        session.tracker.dirty.insert(photo.id);
        photo.style.reset();
    }
    if (styles.hovered && styles::entry_at(styles.library, *styles.hovered) == nullptr) styles.hovered.reset();
    if (styles.rename && styles::entry_at(styles.library, styles.rename->style) == nullptr) styles.rename.reset();
}

void refresh_styles(State& state) {
    // Taken before the reload, which may replace the list, and stored before styles_changed,
    // because the search for a renamed style compares against the earlier ids.
    std::vector<StyleId> before = styles::ordered(state.styles.library);
    if (!state.styles.library.reload_if_changed()) return;
    state.styles.previous_ids = std::move(before);
    styles_changed(state);
}

const lib::Entry* hovered_entry(const State& state) {
    if (!state.styles.hovered) return nullptr;
    return styles::entry_at(state.styles.library, *state.styles.hovered);
}

std::vector<std::pair<StyleId, std::string>> ordered_styles(const State& state) {
    std::vector<std::pair<StyleId, std::string>> out;
    for (const StyleId& id : styles::ordered(state.styles.library))
        if (const lib::Entry* entry = styles::entry_at(state.styles.library, id.path)) out.emplace_back(id, entry->style.name);
    return out;
}

FilmParams settings_being_saved(const State& state) { return primary_settings(state.session); }

bool selection_agrees(const State& state) {
    const std::vector<FilmParams> all = state.session.selected_params();
    // Comparing neighbours is enough, as equality carries along the row. Starting at 1 makes an
    // empty or single selection agree.
    for (std::size_t i = 1; i < all.size(); ++i)
        if (!(all[i] == all[i - 1])) return false;
    return true;
}

}  // namespace app::styles_ui
