#pragma once
// The harness's shot: waits until the window is quiet, sets the viewer's
// zoom from KAVRIK_ZOOM once, takes the picture, writes it and closes the
// window. A window that stays busy for its deadline is closed without a
// picture, with exit status 1; so is one whose picture cannot be written.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "window/color_image.hpp"
#include "window/context.hpp"

namespace app::harness {

std::string cannot_write(std::string_view path, std::string_view error);  // "KAVRIK_SCREENSHOT: cannot write {}: {}"
std::string not_ready(std::string_view path, double seconds);  // the shot's deadline passed

class Shot {
public:
    // KAVRIK_SCREENSHOT's path when it is set and UTF-8; KAVRIK_ZOOM is read
    // here too (a finite positive number, else none).
    static std::optional<Shot> from_env();
    explicit Shot(std::filesystem::path path, std::optional<float> zoom = std::nullopt, double deadline = 60.0);

    enum class Action : std::uint8_t {
        Wait,     // ask for a repaint after `after` seconds and look again then
        SetZoom,  // set the viewer's zoom to `zoom`, repaint; the shot comes later
        Take,     // take the picture now
        GiveUp,   // the deadline passed
        Done,     // the picture was asked for already
    };
    struct Decision {
        Action action = Action::Wait;
        double after = 0.0;  // Wait: seconds
        float zoom = 1.0f;   // SetZoom
    };
    // What to do at the end of a frame at `now` (seconds), given whether
    // something is still working (an export, a photo loading, photos being
    // added) and whether the images on screen are ready.
    Decision decide(double now, bool busy, bool images_ready);

    // The whole end-of-frame step on a window: decide, then ask for repaints,
    // call `set_zoom`, request the screenshot (whose callback writes the file,
    // reports a failure and closes the window with status 1 on failure) or
    // give up with the message and status 1.
    template <class SetZoom>
    void step(window::Context& ctx, bool busy, bool images_ready, SetZoom&& set_zoom) {
        Decision d = decide(ctx.time(), busy, images_ready);
        if (d.action == Action::SetZoom) set_zoom(d.zoom);
        carry_out(ctx, d);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    void carry_out(window::Context& ctx, const Decision& d);

    std::filesystem::path m_path;
    std::optional<float> m_zoom;
    double m_deadline;
    std::optional<double> m_started;
    std::optional<double> m_ready_since;
    bool m_taken = false;
};

// Writes the screenshot: ".png" paths as PNG (the only format the harness
// writes). The error is the reason alone.
util::Result<void, std::string> write_shot(const std::filesystem::path& path, const window::ColorImage& image);

}  // namespace app::harness
