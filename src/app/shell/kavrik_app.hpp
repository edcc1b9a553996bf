#pragma once
// The application object: the window's whole state (app::State) with what
// only a live window has (the screenshot harness, the title last sent, the
// preferences' save timer), behind the window shell's App interface. One
// instance, built when the window exists and touched only by the UI thread.
//
//   entry::run_app(argv, [](window::CreationContext& c, std::vector<std::string> paths) {
//       return std::make_unique<app::KavrikApp>(c, std::move(paths));
//   });
//
// Start-up order (the constructor): the persisted state, the session under
// its lock, the undo history and the preferences (State::open), style and
// fonts, the workers ("render", "thumbnails", "photo loader"), the style
// library, the harness's script and shot, the preferences applied, the
// services (Services::start), the file check, then the launch paths.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/actions.hpp"
#include "app/commands/menu.hpp"
#include "app/shell/harness/script.hpp"
#include "app/shell/harness/shot.hpp"
#include "app/document/preferences.hpp"
#include "app/shell/state.hpp"
#include "window/app.hpp"

namespace app {

namespace fs = std::filesystem;

// The preferences as they were last seen by the frame, and when a save of
// a change is due: changes in quick succession (a slider being dragged)
// give one write, half a second after the last.
struct PreferencesWatch {
    preferences::Preferences seen;
    std::optional<double> changed_at;  // a save is due since then

    static constexpr double DELAY = 0.5;

    enum class Step : std::uint8_t {
        Nothing,  // no change waiting
        Changed,  // the preferences changed this frame (a save is due from now)
        Wait,     // a save is due later: repaint after `wait` seconds
        Save,     // write them now
    };
    struct Outcome {
        Step step = Step::Nothing;
        double wait = 0.0;
    };
    // One frame at `now` with the live preferences.
    Outcome frame(const preferences::Preferences& live, double now);
    // After a write.
    void saved() { changed_at.reset(); }
};

// What the window title was last made from.
struct TitleKey {
    std::optional<std::pair<fs::path, std::string>> primary;  // path and label
    std::uint64_t selected = 0;
    std::uint64_t visible = 0;
    bool operator==(const TitleKey&) const = default;
};
// The title for that key: empty without a primary photo, its label for one
// selected, "{n} photos" for several.
std::string title_of(const TitleKey& key);

// Services other parts start with the window (the agent link, the run mark,
// the watchdog's counters): `start` once after the document is open, `pass`
// at the top of every frame, `stop` on exit. Empty functions do nothing.
struct Services {
    std::function<void(State&, window::Context&)> start;
    std::function<void(State&, window::Context&)> pass;
    std::function<void(State&)> stop;
};

class KavrikApp : public window::App {
public:
    KavrikApp(window::CreationContext& creation, std::vector<std::string> launch_paths, Services services = {});
    ~KavrikApp() override;

    void logic(window::Context& ctx) override;
    void ui(window::Context& ctx) override;
    void save(window::Storage& storage) override;
    void on_exit() override;
    double auto_save_interval() const override { return 30.0; }
    window::Color32 clear_color() const override { return {8, 8, 8, 180}; }
    bool persist_memory() const override { return true; }
    void raw_input_hook(window::Context& ctx, window::RawInput& raw) override;

    // Adds photos and folders (also an agent's Open).
    void add_paths(std::vector<fs::path> paths);

    State& state() { return m_state; }
    const State& state() const { return m_state; }

    // The frame's readiness test for the screenshot: the viewer shows what it
    // should (the primary photo in view with its render, or a problem text,
    // or nothing to show at all).
    bool images_ready() const;
    // Something still works: an export, a photo loading or being saved,
    // photos being added.
    bool working() const;

private:
    void frame(window::Context& ctx);
    void visible_photos();
    void window_title(window::Context& ctx);
    void preferences_step(window::Context& ctx);
    void apply_preferences();
    void photo_list(window::Context& ctx, window::Rect& area);
    // The side panel at the right edge of `area` (panel/side_panel.cpp);
    // returns its width (0 while hidden).
    float controls(window::Context& ctx, const window::Rect& area);
    void top_strip(window::Context& ctx);
    void handed_over_banner(window::Context& ctx);
    bool reset_foot(window::Context& ctx);  // true when Reset all was clicked
    // The parts of the side panel's body that other modules draw: the
    // styles section, first in the develop tab, and the export tab's body.
    void styles_section(window::Context& ctx);
    void export_tab(window::Context& ctx);
    void centre(window::Context& ctx, const window::Rect& area);
    void run_debug_steps(window::Context& ctx);
    bool run_debug_step(window::Context& ctx, const harness::Step& step);

    // A command of the window (the menu bar, keys, buttons and the harness
    // all come here), carried out by the dispatcher.
    void act(window::Context& ctx, actions::Action action);
    void keyboard(window::Context& ctx);
    // What floats over the window (frame_windows.cpp): the error alert, the
    // secondary windows and the close question, and the notice over the
    // viewer.
    void alerts_and_windows(window::Context& ctx);
    void error_alert(window::Context& ctx);
    // The Help window is a window of its own and has the keyboard: the
    // error alert is drawn in it, not in the main window.
    bool alert_in_help() const;
    void close_question(window::Context& ctx);
    void notice_step(window::Context& ctx, const window::Rect& viewer);
    void tour_window(window::Context& ctx);
    void help_window(window::Context& ctx);
    void report_step(window::Context& ctx);
    void crash_question(window::Context& ctx);
    void debug_report(std::string_view value);
    void keep_sections(window::Context& ctx);
    float menu_bar(window::Context& ctx);
    // Quit, Close, Full Screen, Minimize and Zoom, from the menu or their keys.
    void standard(window::Context& ctx, menu::Standard which);

    State m_state;
    Services m_services;
    harness::DebugState m_debug;
    std::optional<harness::Shot> m_shot;
    PreferencesWatch m_preferences_watch;
    std::optional<TitleKey> m_title_key;
    bool m_fullscreen = false;
    bool m_first_shown = false;  // the first photo shown with its film was logged
    bool m_stopped = false;
};

}  // namespace app
