// The harness's steps carried out on the window: each frame runs as many
// as it can, in script order, waiting while photos load or are added.
#include <algorithm>
#include <cstdlib>

#include "app/panel/export/pose.hpp"
#include "app/shell/harness/script.hpp"
#include "app/widgets/dialog.hpp"
#include "app/panel/develop/rows.hpp"
#include "app/shell/kavrik_app.hpp"
#include "app/widgets/section.hpp"
#include "file/file.hpp"
#include "film/stock.hpp"
#include "i18n/i18n.hpp"
#include "settings/settings.hpp"

namespace app {

namespace {

using harness::StepKind;

// Turns a place into a photo id at the moment the step runs, so it follows the list as it is then.
// Empty text means index 0, which is still nothing when no photo is visible.
std::optional<session::PhotoId> place(const session::Session& s, std::string_view text) {
    auto index = harness::place_index(text);
    if (!index) return std::nullopt;
    auto ids = s.visible_ids();
    if (*index >= ids.size()) return std::nullopt;
    return ids[*index];
}

// The shot is to hold the secondary windows.
bool posed_in_shot() { return std::getenv("KAVRIK_SCREENSHOT") != nullptr; }

// The file of the library style named exactly so.
std::optional<fs::path> style_named(const State& state, std::string_view name) {
    // The first entry wins when two styles share a name.
    for (const style::library::Entry& entry : state.styles.library.entries)
        if (entry.style.name == name) return entry.path;
    return std::nullopt;
}

// Empty parts are skipped: "a.jpg;;b.jpg" gives two paths, and an empty value gives none.
std::vector<fs::path> paths_of(std::string_view value) {
    std::vector<fs::path> paths;
    for (const auto& p : harness::split(value, ';'))
        if (!p.empty()) paths.emplace_back(p);
    return paths;
}

}  // namespace

// report=crash poses the crash question alone; report=outcome the window
// with sample texts and that sending problem.
void KavrikApp::debug_report(std::string_view value) {
    report_ui::ReportUi& r = m_state.report;
    r.embedded = posed_in_shot();
    // Only the flag is set here: the sample texts and the report window belong to the other
    // outcomes.
    if (value == "crash") {
        r.crashed_last_time = true;
        return;
    }
    r.what = std::string(i18n::text("report.sample"));
    r.email = std::string(harness::SAMPLE_EMAIL);
    // The order must match the numbers report_outcome() returns: 0 offline, 1 too many, 2 server.
    constexpr report::Problem problems[] = {report::Problem::Offline, report::Problem::TooMany, report::Problem::Server};
    const std::optional<std::uint8_t> outcome = harness::report_outcome(value);
    // A value that names no outcome clears an earlier one, and the window still opens with its
    // sample texts.
    r.outcome = outcome ? std::optional<report::Problem>(problems[*outcome]) : std::nullopt;
    r.open_window();
}

// Runs steps until the queue is empty or one has to wait. The adding check sits inside the loop
// because an add step may start work that the very next step depends on, as in
// "add=a.jpg,select=0".
void KavrikApp::run_debug_steps(window::Context& ctx) {
    if (m_debug.steps.empty() || m_state.busy) return;
    while (!m_debug.steps.empty()) {
        // Photos being added come first: the rest of the script waits for them.
        if (!m_state.adding.idle()) {
            ctx.request_repaint_after(0.05);
            return;
        }
        // The step is copied and stays at the front while it runs; it leaves the queue only once
        // it reports true, so a waiting step is tried again on a later frame.
        harness::Step step = m_debug.steps.front();
        if (!run_debug_step(ctx, step)) {
            ctx.request_repaint_after(0.05);
            return;
        }
        m_debug.steps.pop_front();
    }
    // Reached only when the last step has run; another frame is asked for so that what the steps
    // changed is drawn.
    ctx.request_repaint();
}

// False when the step must wait for a later frame.
bool KavrikApp::run_debug_step(window::Context& ctx, const harness::Step& step) {
    // A step whose place, name or number does not resolve mostly does nothing and still returns
    // true, so a bad value cannot hold up the rest of the script.
    session::Session& s = m_state.session;
    if (!harness::built(step.kind)) {
        harness::report(harness::not_understood(step.key));
        return true;
    }
    switch (step.kind) {
        case StepKind::Add: act(ctx, actions::AddPaths{paths_of(step.value)}); return true;
        // Places beyond the visible photos are dropped, and if none is left the current selection
        // stays. With three photos, "2+0+2" starts from photo 2 alone, toggles photo 0 in, skips
        // the repeated 2 and ends with photo 2 as primary.
        case StepKind::Select: {
            std::vector<session::PhotoId> ids;
            for (std::uint64_t i : harness::select_places(step.value)) {
                auto all = s.visible_ids();
                if (i < all.size()) ids.push_back(all[i]);
            }
            if (step.value.empty()) {
                if (auto first = place(s, "")) ids.push_back(*first);
            }
            if (ids.empty()) return true;
            s.selected = {ids.front()};
            s.primary_id = ids.front();
            s.anchor = ids.front();
            for (std::size_t i = 1; i < ids.size(); ++i) {
                // A photo already selected is passed over, since toggling it would take it out
                // again.
                if (!s.is_selected(ids[i])) s.toggle(ids[i]);
            }
            s.primary_id = ids.front();  // toggling moves the primary; the first place keeps it
            // Runs after the primary is put back, so what follows a selection sees the final one.
            m_state.after_selection();
            // The selection was assigned directly rather than through an action, so the revision
            // is raised by hand.
            ++s.revision;
            return true;
        }
        case StepKind::SelectAll: act(ctx, actions::SelectAll{}); return true;
        case StepKind::Alone:
            if (s.primary()) m_state.viewer.solo = s.primary_id;
            return true;
        case StepKind::Modified:
            // Adds 15 to the amount and stops at 100: 50 becomes 65, 90 becomes 100.
            s.edit_selected([](session::Photo& p) { p.params.amount = std::min(p.params.amount + 15.0f, 100.0f); });
            return true;
        case StepKind::Set: {
            // "2:key=value" addresses the third visible photo; without a ':' the place is empty
            // and means the first. The split is at the first ':', so a setting whose value holds
            // one needs its place written out.
            auto [where, setting] = harness::pair_at_colon(step.value).value_or(std::pair{std::string(), step.value});
            auto id = place(s, where);
            if (!id) return true;
            auto [key, value] = harness::key_value(setting);
            session::Photo* photo = s.photo_mut(*id);
            if (photo == nullptr) return true;
            // The setting is tried on a copy, so one that is refused is reported and leaves the
            // photo as it was.
            film::params::FilmParams changed = photo->params;
            if (auto done = settings::set(changed, key, value); !done) {
                harness::report(harness::state_error(done.error()));
                return true;
            }
            photo->params = changed;
            return true;
        }
        case StepKind::PickStock: {
            // The stock comes first here and the place second, the other way round from a set
            // step: "slug:1" is the second visible photo, "slug" alone the first.
            auto parts = harness::pair_at_colon(step.value).value_or(std::pair{step.value, std::string()});
            auto stock = film::stock::from_slug(parts.first);
            auto id = place(s, parts.second);
            if (!stock || !id) return true;
            if (session::Photo* photo = s.photo_mut(*id)) photo->params = photo->params.with_stock(*stock);
            return true;
        }
        case StepKind::Stock:
            // Goes through the same action as the window's own choice of stock, where PickStock
            // writes to one photo directly.
            if (auto stock = film::stock::from_slug(step.value)) act(ctx, actions::SelectStock{*stock});
            return true;
        case StepKind::Drop: {
            // Each drop step replaces the posed files of an earlier one; "3" leaves 0.kvstyle,
            // 1.kvstyle and 2.kvstyle.
            m_state.harness.posed_drop.clear();
            for (const auto& name : harness::drop_names(harness::drop_count(step.value))) {
                m_state.harness.posed_drop.emplace_back(name);
            }
            return true;
        }
        case StepKind::Split: m_state.viewer.navigation.split = 0.5f; return true;
        case StepKind::NewVariant: act(ctx, actions::NewVariant{}); return true;
        case StepKind::CloneVariant: act(ctx, actions::CloneVariant{}); return true;
        case StepKind::HandedOver: {
            // The cast relies on host::Host counting its values in the order of host_of(), from 0
            // for Capture One to 3 for RapidRAW.
            const auto host = static_cast<host::Host>(harness::host_of(step.value));
            s.edit_selected([host](session::Photo& p) { p.host = session::HandOver{std::nullopt, host}; });
            return true;
        }
        case StepKind::PhotoMenu:
            if (auto id = place(s, step.value)) m_state.list.menu_request = *id;
            return true;
        case StepKind::NoLoupe: m_state.viewer.loupe.request = loupe::SectionRequest::Close; return true;
        case StepKind::LoupeZoom:
            // A posed loupe is an open one (the section starts closed until
            // the side panel holds it).
            if (auto percent = harness::number(step.value); percent && *percent > 0.0) {
                // The script gives a percentage and the loupe takes a factor: 200 becomes 2.0. The
                // section is asked to open only when set_magnification() returns true.
                if (m_state.viewer.loupe.set_magnification(float(*percent / 100.0))) {
                    m_state.viewer.loupe.request = loupe::SectionRequest::Open;
                }
            }
            return true;
        // The centre is stored with the primary photo's id, so the step needs a primary by the
        // time it runs, and both halves must read as numbers.
        case StepKind::LoupeAt: {
            auto halves = harness::pair_at_colon(step.value);
            const session::Photo* primary = s.primary();
            if (!halves || primary == nullptr) return true;
            auto x = harness::number(halves->first);
            auto y = harness::number(halves->second);
            if (!x || !y) return true;
            m_state.viewer.loupe.set_centre(primary->id, {float(*x), float(*y)});
            m_state.viewer.loupe.request = loupe::SectionRequest::Open;
            return true;
        }
        case StepKind::NoList:
            m_state.list.shown = false;
            // The count is never below 2: five photos give 5, none or one gives 2.
            m_state.list.visible_count = std::max<std::uint64_t>(s.list().size(), 2);
            return true;
        case StepKind::NoPanel: m_state.panel.shown = false; return true;
        case StepKind::Focus: {
            const panel::rows::Row* row = panel::rows::find(step.value);
            // A value that matches no row puts the focus on the stock row.
            act(ctx, actions::Focus{row != nullptr ? row->key : std::string_view("stock")});
            return true;
        }
        case StepKind::Width:
            // A width of 0 or below, or one that is no number, keeps the width as it is.
            if (auto w = harness::number(step.value); w && *w > 0.0) m_state.panel.fixed_width = float(*w);
            return true;
        case StepKind::Scroll:
            // Negative offsets become 0, the top of the panel.
            if (auto y = harness::number(step.value)) m_state.panel.scroll = float(std::max(*y, 0.0));
            return true;
        case StepKind::Fold:
            // The names are also kept in m_debug, because a later folded step reads them. Each
            // fold step replaces the list, and an empty value clears it.
            m_debug.fold_names.clear();
            for (const std::string& name : harness::split(step.value, '+'))
                if (!name.empty()) m_debug.fold_names.push_back(name);
            m_state.panel.fold_sections = m_debug.fold_names;
            return true;
        case StepKind::Folded:
            m_state.panel.fold_styles = true;
            // Without names from a fold step, every section folds; with them, just those. The fold
            // step therefore has to come before this one: "fold=a+b,folded" folds the styles and
            // the two named sections.
            if (m_debug.fold_names.empty()) m_state.panel.fold_all_sections = true;
            else m_state.panel.fold_sections = m_debug.fold_names;
            return true;
        case StepKind::HoverSection:
            // The name goes into the window's memory under the section widget's own id, not into
            // m_state, and is stored as a string of its own that outlives the step.
            ctx.memory().insert(window::id_of(section::DEBUG_HOVER), std::string(step.value));
            return true;
        case StepKind::ViewerBg:
            // A value that is no number keeps the current lightness; the preferences are applied
            // either way.
            if (auto L = harness::lightness(step.value)) m_state.preferences.viewer_lightness = *L;
            apply_preferences();
            return true;
        case StepKind::Accent:
            // An unknown accent key falls back to white instead of keeping the current accent.
            m_state.preferences.accent = theme::accent_from_key(step.value).value_or(theme::Accent::White);
            apply_preferences();
            return true;
        case StepKind::Closing: m_state.closing = true; return true;
        case StepKind::Notice:
        case StepKind::NoticeFinder:
            // Both kinds show the same text for the same time; the last argument alone tells them
            // apart.
            m_state.notice = notice::Notice::of(step.value, harness::NOTICE_SECONDS, step.kind == StepKind::NoticeFinder);
            return true;
        case StepKind::Error: {
            // "title|detail" takes the path with a cause, a plain "title" the one without.
            auto [title, detail] = harness::error_parts(step.value);
            if (detail) error_because(m_state, std::move(title), *detail);
            else raise(m_state, std::move(title), std::nullopt);
            return true;
        }
        case StepKind::Hide: {
            // Adds to the films already hidden and does not replace them. Unknown slugs, the None
            // stock and films already in the list are skipped, so "a+a" hides one film.
            std::vector<film::stock::Stock>& hidden = m_state.preferences.hidden_films;
            for (const std::string& slug : harness::split(step.value, '+')) {
                const auto stock = film::stock::from_slug(slug);
                if (!stock || *stock == film::stock::Stock::None) continue;
                if (std::find(hidden.begin(), hidden.end(), *stock) == hidden.end()) hidden.push_back(*stock);
            }
            apply_preferences();
            return true;
        }
        case StepKind::Initial:
            // An empty or unknown slug means no initial film, so this step can also clear one.
            m_state.preferences.defaults.initial_film =
                film::stock::from_slug(step.value).value_or(film::stock::Stock::None);
            apply_preferences();
            return true;
        case StepKind::Default: {
            auto [key, value] = harness::key_value(step.value);
            // Worked out on a copy: a refused setting is reported, and the defaults are neither
            // changed nor applied.
            film::params::FilmParams changed = m_state.preferences.defaults.values;
            if (auto done = settings::set(changed, key, value); !done) {
                harness::report(harness::state_error(done.error()));
                return true;
            }
            m_state.preferences.defaults.values = changed;
            apply_preferences();
            return true;
        }
        case StepKind::SameIso:
            // The switch goes on even when the value does not read; then the default ISO keeps its
            // value. ISO 400 gives 20 × log2(4) = 40 on the slider.
            m_state.preferences.defaults.same_iso = true;
            if (auto iso = harness::iso_slider(step.value)) m_state.preferences.defaults.values.iso = *iso;
            apply_preferences();
            return true;
        case StepKind::SaveBack: {
            // After the viewer shows the primary photo (or no photo without one).
            const session::Photo* primary = s.primary();
            const auto& shown = m_state.in_view.loaded;
            // The paths are compared because the viewer may still hold the photo shown before.
            // Without a primary, the viewer must have nothing loaded.
            const bool ready = primary ? shown && file::same_path(shown->path, primary->path) : !shown;
            // The one step that can ask to wait: run_debug_steps() keeps it at the front and tries
            // again in about 0.05 s.
            if (!ready) return false;
            act(ctx, actions::Save{});
            return true;
        }
        case StepKind::ExportNow: act(ctx, actions::Export{}); return true;
        case StepKind::ExportTab:
        case StepKind::ExportName:
        case StepKind::ExportFolder:
        case StepKind::ExportRename:
        case StepKind::ExportDelete:
        case StepKind::ExportTick:
        // The export steps share one handler, which gets the kind to tell them apart.
        case StepKind::ExportInstagram: export_tab::pose(m_state, step.kind, step.value); return true;
        case StepKind::Help:
            // The cast relies on HelpTab following the numbers of help_tab_of(), 0 for start to 4
            // for agents.
            m_state.help.tab = help::HelpTab(harness::help_tab_of(step.value));
            m_state.help.raise = true;
            m_state.help.embedded = posed_in_shot();
            return true;
        case StepKind::Tour: m_state.tour = tour::Tour::at(harness::tour_step(step.value)); return true;
        case StepKind::Report: debug_report(step.value); return true;
        case StepKind::Apply:
            // The name must match a library style exactly; otherwise nothing is applied.
            if (auto style = style_named(m_state, step.value)) act(ctx, actions::ApplyStyle{{*style}});
            return true;
        case StepKind::Save:
            // The action comes first because the name is written into the draft it leaves behind.
            // An empty value keeps the draft's own name.
            act(ctx, actions::NewStyle{});
            if (!step.value.empty() && m_state.styles.save_draft) m_state.styles.save_draft->name = step.value;
            return true;
        case StepKind::Rename:
            if (auto style = style_named(m_state, step.value)) act(ctx, actions::RenameStyle{{*style}});
            return true;
        case StepKind::Context:
            // Cleared first, so a name that matches no style also withdraws an earlier request.
            m_state.styles.menu_request.reset();
            if (auto style = style_named(m_state, step.value)) m_state.styles.menu_request = styles_ui::MenuRequest{*style};
            return true;
        // A name that matches no style removes the pinned hover.
        case StepKind::Hover: m_state.styles.pinned_hover = style_named(m_state, step.value); return true;
        case StepKind::Menu: m_state.styles.more_menu_request = true; return true;
        case StepKind::Search: m_state.styles.search = step.value; return true;
        // Sets the styles fold alone, where a folded step folds develop sections as well.
        case StepKind::Collapsed: m_state.panel.fold_styles = true; return true;
        case StepKind::Expanded: m_state.panel.fold_styles = false; return true;
        case StepKind::Import: act(ctx, actions::ImportStyleFiles{paths_of(step.value)}); return true;
        case StepKind::Export: act(ctx, actions::ExportStyles{}); return true;
        case StepKind::Settings:
            act(ctx, actions::Settings{});
            // The pane is chosen after the action has run; an unknown value leaves whichever pane
            // is set. The numbers of pane_of() must match the order of preferences::Pane.
            if (auto pane = harness::pane_of(step.value)) m_state.preferences.pane = preferences::Pane(*pane);
            return true;
        case StepKind::Omnibox:
            m_state.omnibox.open();
            // Written after open(), so the posed text is what the box holds whatever opening does
            // to the query.
            m_state.omnibox.query = step.value;
            return true;
        default: return true;  // not built: reported above
    }
}

}  // namespace app
