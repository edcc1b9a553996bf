#pragma once
// The window's one transient message: a short text at the top of the viewer
// that fades by itself. A new notice replaces the old one.
#include <optional>
#include <string>

namespace app::notice {

struct Notice {
    std::optional<double> last_tick;  // input time of the last frame that drew it; none until drawn
    std::string text;                 // already filled in from the catalog
    double left = 4.0;                // seconds it still stays on screen
    bool show_finder = false;         // offer "Show in Finder" for the last file exported

    // A fresh notice (not drawn yet).
    static Notice of(std::string text, double seconds, bool show_finder) {
        return Notice{std::nullopt, std::move(text), seconds, show_finder};
    }
};

}  // namespace app::notice
