/*
 * Carries out the desktop requests of the commands by passing them on to the platform, finder and
 * cli_install modules. Answers come back through the callbacks handed in, or as return values
 * where the caller needs them at once. Results of those modules are translated here into the
 * window's own types and texts, so callers need not know the modules' types.
 */
#include "app/shell/window_platform.hpp"

#include "cli_install/cli_install.hpp"
#include "finder/finder.hpp"
#include "i18n/i18n.hpp"
#include "platform/desktop.hpp"

namespace app {

void WindowPlatform::pick_files(const PickFiles& request, PathsAnswer answer) {
    // An empty title falls back to the translated "menu.open" text.
    const std::string title = request.title.empty() ? std::string(i18n::text("menu.open")) : request.title;
    platform::pick_files(title, request.filter_name, request.extensions, request.start, std::move(answer));
}

void WindowPlatform::pick_folder(const std::string& title, const std::optional<fs::path>& start, PathAnswer answer) {
    platform::pick_folder(title, start, std::move(answer));
}

void WindowPlatform::pick_save(const std::string& title, const std::optional<fs::path>& start,
                               const std::string& proposed_name, PathAnswer answer) {
    platform::pick_save(title, start, proposed_name, std::move(answer));
}

// An empty result means no obstacle was reported; otherwise it is a translated reason ready to
// show.
std::optional<std::string> WindowPlatform::file_dialogs_missing() {
    const std::optional<platform::DialogsMissing> missing = platform::dialogs_missing();
    if (!missing) return std::nullopt;
    switch (*missing) {
        case platform::DialogsMissing::Library: return std::string(i18n::text("app.error.no_gtk"));
        case platform::DialogsMissing::Display: return std::string(i18n::text("app.error.gtk_no_display"));
    }
    return std::nullopt;
}

void WindowPlatform::reveal(const fs::path& path, Unanswered unanswered) {
    finder::reveal(path, std::move(unanswered));
}

void WindowPlatform::open_url(std::string_view address, Unanswered unanswered) {
    finder::open_url(address, unanswered);
}

void WindowPlatform::note_recent(const fs::path& path) { platform::note_recent(path); }

void WindowPlatform::show_about(const actions::AboutValues& about) {
    // The values are matched by position, so their order must follow the fields of the type
    // show_about takes.
    platform::show_about({about.name, about.version, about.rights, about.address, about.credits, about.icon});
}

util::Result<fs::path, std::string> WindowPlatform::executable() const { return cli_install::executable(); }

void WindowPlatform::install_cli(std::function<void(InstallOutcome)> report) {
    // The callback owns `report`, since it may be called after install_cli has returned.
    cli_install::install_in_background([report = std::move(report)](cli_install::Outcome outcome) {
        // A failed outcome carries the error text. A successful one holds a bool that reads
        // backwards at first sight: true means cancelled, false means installed.
        if (!outcome)
            report({InstallOutcome::Kind::Failed, outcome.error()});
        else
            report({*outcome ? InstallOutcome::Kind::Cancelled : InstallOutcome::Kind::Installed, {}});
    });
}

// Three answers: empty without an updater, otherwise whether it can check now.
std::optional<bool> WindowPlatform::updater_can_check() const {
    if (!m_updater) return std::nullopt;
    return m_updater->can_check();
}

void WindowPlatform::check_for_updates() {
    // Without an updater the request does nothing.
    if (m_updater) m_updater->check();
}

}  // namespace app
