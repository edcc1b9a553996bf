#include "app/shell/kavrik_app.hpp"
#include "app/workers/render/requests.hpp"
#include "app/viewer/render_tasks.hpp"

#include <chrono>


#include "app/commands/adding.hpp"
#include "app/commands/dispatcher.hpp"
#include "app/workers/document_actions.hpp"
#include "app/commands/open_documents.hpp"
#include "app/list/grid.hpp"
#include "app/styles_ui/applied.hpp"
#include "app/workers/render/gpu_device.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/keycap.hpp"
#include "app/widgets/section.hpp"
#include "app/shell/window_platform.hpp"
#include "app/workers/workers.hpp"
#include "diag/diag.hpp"
#include "file/file.hpp"
#include "platform/desktop.hpp"
#include "style/library.hpp"
#include "updates/updater.hpp"
#include "i18n/i18n.hpp"

namespace app {

PreferencesWatch::Outcome PreferencesWatch::frame(const preferences::Preferences& live, double now) {
    if (!(live == seen)) {
        seen = live;
        changed_at = now;
        return {Step::Changed, DELAY};
    }
    if (!changed_at) return {};
    double left = *changed_at + DELAY - now;
    if (left > 0.0) return {Step::Wait, left};
    return {Step::Save, 0.0};
}

std::string title_of(const TitleKey& key) {
    if (key.selected == 0 || !key.primary) return {};
    if (key.selected == 1) return key.primary->second;
    auto n = static_cast<long long>(key.selected);
    return i18n::fill(i18n::text(i18n::plural_key("viewer.grid_title", n)), {{"n", n}});
}

namespace {

// Where the document keeps its files: the user's, or, when posing, only the
// small persisted state in the posed run's private folder.
StatePlaces places_for(window::Storage* storage) {
    StatePlaces places;
    if (!places.persisted && storage != nullptr) places.persisted = storage->path_of("app");
    return places;
}

}  // namespace

KavrikApp::KavrikApp(window::CreationContext& creation, std::vector<std::string> launch_paths, Services services)
    : m_state(State::open(places_for(creation.storage))), m_services(std::move(services)) {
    window::Context& ctx = creation.ctx;
    theme::install_style();
    theme::install_fonts(ctx.fonts());
    start_workers(m_state, ctx.repainter(), render::window_gpu());
    m_state.styles.library = style::library::Library::open_default();
    // A posed run leaves the desktop's recent documents alone.
    if (!diag::posing()) m_state.note_recent = [](const fs::path& path) { platform::note_recent(path); };
    m_debug = harness::DebugState::from_env();
    m_shot = harness::Shot::from_env();
    // A posed shot holds the secondary windows only drawn inside the main one.
    m_state.harness.floating = m_shot.has_value();
    m_preferences_watch.seen = m_state.preferences;
    apply_preferences();
    // The sections open or folded as they were left.
    {
        std::vector<std::pair<window::Id, bool>> sections;
        for (const persisted::SectionOpen& s : m_state.persisted.sections) sections.emplace_back(s.id, s.open);
        section::restore(ctx.memory(), sections);
    }
    // The welcome tour opens by itself once per user, never in a posed run.
    if (!m_state.persisted.toured && !diag::posing()) m_state.tour = tour::Tour::at(0);
    m_state.persisted.toured = true;
    if (m_services.start) m_services.start(m_state, ctx);
    check_files(m_state, m_state.session);

    // The launch paths are the files the launching program handed over: an
    // editor's fresh copy among them becomes a hand-over.
    if (!launch_paths.empty()) {
        WindowPlatform platform(ctx);
        open_documents::launched(m_state, platform, launch_paths);
    }
}

KavrikApp::~KavrikApp() {
    if (!m_stopped) stop_workers(m_state, std::chrono::seconds(10));
}

void KavrikApp::apply_preferences() {
    theme::CURRENT_ACCENT.store(static_cast<std::uint8_t>(m_state.preferences.accent));
    widgets::keycap::VISIBLE.store(m_state.preferences.show_keys);
    updates::set_channels(updates::channels_of(int(m_state.preferences.update_channel)));
    const auto& defaults = m_state.preferences.defaults;
    m_state.session.new_params = defaults.for_stock(defaults.initial_film);
    ++m_state.session.revision;
}

void KavrikApp::logic(window::Context& ctx) {
    adding::poll(m_state);
    if (m_services.pass) m_services.pass(m_state, ctx);
}

void KavrikApp::save(window::Storage& storage) {
    (void)storage;  // the persisted state keeps its own file in the storage's folder
    m_state.save();
    m_preferences_watch.saved();
}

void KavrikApp::on_exit() {
    // A dialog still open goes with the window, unanswered.
    platform::close_dialogs();
    m_state.exit();
    m_state.preferences_file.save(m_state.preferences);
    if (m_services.stop) m_services.stop(m_state);
    // No file may be left half written by a save or an export.
    if (!stop_workers(m_state, std::chrono::seconds(10))) diag::log("window: a file was still being written at exit");
    m_stopped = true;
}

void KavrikApp::raw_input_hook(window::Context& ctx, window::RawInput& raw) {
    (void)ctx;
    bool may_play = m_debug.steps.empty() && !m_state.busy && m_state.in_view.loaded.has_value();
    harness::play_pointer(m_debug, raw, may_play);
}

bool KavrikApp::working() const {
    return m_state.writing.export_run.has_value() || m_state.busy || m_state.writing.saving.has_value() ||
           !m_state.adding.idle() || !m_debug.steps.empty() ||
           // The scripted pointer plays once a photo is in view; the pose is not done before it has.
           (!m_debug.pointer.empty() && m_state.in_view.loaded.has_value());
}

bool KavrikApp::images_ready() const {
    const session::Session& s = m_state.session;
    const session::Photo* primary = s.primary();
    bool one = s.selection().size() < 2 || m_state.viewer.solo.has_value();
    if (!one) return grid::ready(m_state);
    if (primary == nullptr) return true;
    if (primary->problem) return true;
    const in_view::InView& v = m_state.in_view;
    if (!v.loaded || !file::same_path(v.loaded->path, primary->path)) return false;
    // The job is answered task by task, the loupe's often first: the whole
    // view must show the film the viewer shows too (a hovered one, say).
    const style::library::Entry* hovered = styles_ui::hovered_entry(m_state);
    const std::optional<film::params::FilmParams> shown =
        viewer::in_view_params(m_state, hovered ? &hovered->style : nullptr);
    const film::stock::Stock stock = shown ? shown->stock : primary->params.stock;
    return v.whole.has_value() && v.whole->stock == stock && v.jobs_answered == v.jobs_sent;
}

// --- commands ---

void KavrikApp::add_paths(std::vector<fs::path> paths) { adding::add_paths(m_state, std::move(paths)); }

void KavrikApp::act(window::Context& ctx, actions::Action action) {
    WindowPlatform platform(ctx);
    dispatcher::act(m_state, platform, std::move(action));
}

}  // namespace app
