/*
 * Puts one window behind the Platform interface that the commands call. The small calls are
 * forwarded inline to the window's context; those that ask the user or the desktop are only
 * declared here. A picked path comes back through the callback passed in, not as a return value,
 * so a caller has to be ready to go on later.
 */
#pragma once
// The platform of the real window: its context for the clipboard, repaints,
// the clock and the temporary memory, and the desktop's dialogs, file
// manager, browser and recent documents.
#include <optional>

#include "app/commands/dispatcher_platform.hpp"
#include "updates/updater.hpp"
#include "window/context.hpp"

namespace app {

class WindowPlatform : public Platform {
public:
    explicit WindowPlatform(window::Context& ctx) : m_ctx(ctx) {}

    void pick_files(const PickFiles& request, PathsAnswer answer) override;
    void pick_folder(const std::string& title, const std::optional<fs::path>& start, PathAnswer answer) override;
    void pick_save(const std::string& title, const std::optional<fs::path>& start, const std::string& proposed_name,
                   PathAnswer answer) override;
    std::optional<std::string> file_dialogs_missing() override;
    void copy_text(std::string text) override { m_ctx.copy_text(std::move(text)); }
    void reveal(const fs::path& path, Unanswered unanswered) override;
    void open_url(std::string_view address, Unanswered unanswered) override;
    void note_recent(const fs::path& path) override;
    void show_about(const actions::AboutValues& about) override;
    void repaint() override { m_ctx.request_repaint(); }
    void repaint_after(double seconds) override { m_ctx.request_repaint_after(seconds); }
    // The context's own time, while wall_now reads the system clock, which can be set forwards or
    // back; values of the two cannot be compared.
    double now() const override { return m_ctx.time(); }
    std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
    util::Result<fs::path, std::string> executable() const override;
    window::Memory& memory() override { return m_ctx.memory(); }
    void install_cli(std::function<void(InstallOutcome)> report) override;
    std::optional<bool> updater_can_check() const override;
    void check_for_updates() override;

private:
    // Held by reference and not owned: the context has to outlive this object.
    window::Context& m_ctx;
    // Made once, along with the object; it can be empty, so each use has to test it first.
    std::optional<updates::Updater> m_updater = updates::Updater::for_app();
};

}  // namespace app
