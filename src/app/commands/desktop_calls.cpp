/*
 * Hands reveal and address requests to the platform along with a callback for the case that
 * nothing answers. The notice text is composed before the call, so the callback only has to post a
 * finished string. The dialog check works the other way round: it asks the platform beforehand and
 * raises the alert itself.
 */
#include "app/commands/desktop_calls.hpp"

#include <optional>
#include <utility>

#include "app/widgets/dialog.hpp"
#include "finder/show_items.hpp"
#include "i18n/i18n.hpp"
#include "util/text.hpp"

namespace app::desktop_calls {

namespace {

// Hands the notice to the UI thread, whichever thread found out.
Unanswered notice_on(const State& app, std::string text) {
    // The callback owns copies of the outbox and the text and holds no reference to the State,
    // since it may run on another thread.
    return [outbox = app.mail.outbox, text = std::move(text)](const std::string&) {
        outbox.send(message::Unanswered{text});
    };
}

}  // namespace

void show_in_folder(State& app, Platform& platform, const std::filesystem::path& path) {
    platform.reveal(path, notice_on(app, unanswered_folder(path)));
}

void open_address(State& app, Platform& platform, std::string_view address) {
    platform.open_url(address, notice_on(app, unanswered_address(address)));
}

bool file_dialogs(State& app, Platform& platform) {
    const std::optional<std::string> missing = platform.file_dialogs_missing();
    if (!missing) return true;
    raise(app, std::string(i18n::text("app.error.no_file_dialogs")), *missing);
    return false;
}

std::string unanswered_folder(const std::filesystem::path& path) {
    const std::string folder = util::text::lossy_utf8(finder::show_items::fallback_folder(path).native());
    return i18n::fill(i18n::text("app.status.no_file_manager"), {{"folder", folder}});
}

std::string unanswered_address(std::string_view address) {
    constexpr std::string_view mail = "mailto:";
    // substr clamps, so an address shorter than the prefix just fails the comparison.
    if (address.substr(0, mail.size()) == mail) {
        std::string_view to = address.substr(mail.size());
        // Without a '?' find gives npos and the whole rest stays: "mailto:NAME?subject=x" and
        // "mailto:NAME" both give "NAME".
        to = to.substr(0, to.find('?'));
        return i18n::fill(i18n::text("app.status.no_mail_program"), {{"address", std::string(to)}});
    }
    return i18n::fill(i18n::text("app.status.no_browser"), {{"address", std::string(address)}});
}

}  // namespace app::desktop_calls
