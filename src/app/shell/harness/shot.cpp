/*
 * Turns the state of each frame into one decision and carries it out. decide() touches only the
 * shot's own timers and flags; carry_out() then acts on the window, and step() applies a new zoom
 * between the two. The file is written later, in the screenshot callback, which also closes the
 * window. A failed write and a passed deadline both end in a message and exit status 1.
 */
#include "app/shell/harness/shot.hpp"

#include <stdlib.h>

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "app/shell/harness/script.hpp"
#include "util/text.hpp"
#include "window/png.hpp"

namespace app::harness {

std::string cannot_write(std::string_view path, std::string_view error) {
    return fmt::format("KAVRIK_SCREENSHOT: cannot write {}: {}", path, error);
}

std::string not_ready(std::string_view path, double seconds) {
    return fmt::format("KAVRIK_SCREENSHOT: the window was still busy after {} s; {} was not written", seconds, path);
}

// A zoom that does not read, or is not positive, leaves the shot to go ahead without one; only the
// path decides whether there is a shot.
std::optional<Shot> Shot::from_env() {
    const char* path = std::getenv("KAVRIK_SCREENSHOT");
    if (path == nullptr || !util::text::valid_utf8(path)) return std::nullopt;
    std::optional<float> zoom;
    if (const char* z = std::getenv("KAVRIK_ZOOM")) {
        // A zoom of 0 or below would divide the view by zero.
        if (auto v = number(z); v && *v > 0.0 && std::isfinite(float(*v))) zoom = float(*v);
    }
    return Shot(std::filesystem::path(path), zoom);
}

Shot::Shot(std::filesystem::path path, std::optional<float> zoom, double deadline)
    : m_path(std::move(path)), m_zoom(zoom), m_deadline(deadline) {}

Shot::Decision Shot::decide(double now, bool busy, bool images_ready) {
    if (m_taken) return {Action::Done};
    if (!m_started) m_started = now;
    // Checked before anything else, so a window that never turns quiet still ends. The clock
    // starts at the first call, not at construction.
    if (now - *m_started >= m_deadline) {
        m_taken = true;
        return {Action::GiveUp};
    }
    if (busy) {
        m_ready_since.reset();
        return {Action::Wait, 0.1};
    }
    if (!images_ready) {
        m_ready_since.reset();
        return {Action::Wait, 0.05};
    }
    if (!m_ready_since) m_ready_since = now;
    if (now - *m_ready_since < 0.5) return {Action::Wait, 0.05};
    // The zoom is used up here, so it is set once. Quiet from 2.0 s, it goes out at 2.5 s; if the
    // next frame at 2.6 s is quiet too, the picture follows at about 3.1 s.
    if (m_zoom) {
        Decision d{Action::SetZoom, 0.0, *m_zoom};
        m_zoom.reset();
        // The new zoom asks for renders of its own: the quiet wait starts again.
        m_ready_since.reset();
        return d;
    }
    m_taken = true;
    return {Action::Take};
}

void Shot::carry_out(window::Context& ctx, const Decision& d) {
    switch (d.action) {
        case Action::Done: return;
        case Action::Wait: ctx.request_repaint_after(d.after); return;
        case Action::SetZoom:
            ::unsetenv("KAVRIK_ZOOM");
            ctx.request_repaint();
            return;
        case Action::GiveUp:
            ::unsetenv("KAVRIK_SCREENSHOT");
            report(not_ready(m_path.string(), m_deadline));
            ctx.set_exit_status(1);
            ctx.close();
            return;
        case Action::Take: {
            ::unsetenv("KAVRIK_SCREENSHOT");
            std::filesystem::path path = m_path;
            // The callback holds its own copy of the path, so it does not depend on this Shot
            // still existing when the image arrives.
            ctx.screenshot([path](window::Context& c, const util::Result<window::ColorImage, std::string>& image) {
                util::Result<void, std::string> written =
                    image ? write_shot(path, *image) : util::Result<void, std::string>(util::fail(image.error()));
                if (!written) {
                    report(cannot_write(path.string(), written.error()));
                    c.set_exit_status(1);
                }
                c.close();
            });
            ctx.request_repaint();
            return;
        }
    }
}

// The extension is compared in lower case, so "shot.PNG" passes, while "shot.jpg" or a name
// without an extension fails before anything is written.
util::Result<void, std::string> write_shot(const std::filesystem::path& path, const window::ColorImage& image) {
    std::string ext = util::text::ascii_lower(path.extension().string());
    if (ext != ".png") {
        return util::fail(fmt::format("only PNG pictures can be written (the name ends in “{}”)", path.extension().string()));
    }
    return window::write_png(path, image);
}

}  // namespace app::harness
