#pragma once
// The side panel's place in the window: a column along the window's right
// edge, 340 points wide at first and 300 to 440 points (the harness may fix
// its width), filled with (30, 30, 30). Inside it, from the outside in: on
// the develop tab a Reset strip along its bottom; the top strip (the
// handed-over banner or the selection line, and the Edit / Export tabs); on
// the develop tab the Loupe strip under it; and the rest, a scroll area
// holding the body of the tab shown. KavrikApp::controls draws it.
#include <optional>
#include <string>

#include "app/document/host.hpp"
#include "app/document/session/session.hpp"

namespace app::side_panel {

inline constexpr float DEFAULT_WIDTH = 340.0f;
inline constexpr float MIN_WIDTH = 300.0f;
inline constexpr float MAX_WIDTH = 440.0f;
inline constexpr float EDGE_GRIP = 4.0f;        // the draggable band along the left edge
inline constexpr float BODY_MARGIN = 12.0f;     // the body's content, left and right
inline constexpr float BODY_SPACING = 5.0f;     // between items in the body, down
inline constexpr float BODY_END = 12.0f;        // below the last item

// The panel's width: the fixed one when the harness gives one, else the
// stored one limited to 300..440 (340 when it is not a number).
float width_of(float stored, const std::optional<float>& fixed);

// What the top strip shows above the tabs.
enum class Above : std::uint8_t {
    Nothing,     // no photo, or one not handed over
    Selection,   // two or more photos: "{n} photos …"
    HandedOver,  // exactly one, sent by another editor
};
Above above_tabs(const session::Session& session);

// The selection line's text for `n` photos on the Edit or the Export tab.
std::string selection_text(std::uint64_t n, bool export_tab);

// The handed-over banner of a photo sent by `host` from the file `path`.
struct Banner {
    std::string sent;                   // "Sent from {app}", or the explanation of a file it cannot save
    std::optional<std::string> jpeg;    // the advice to send TIFF, for a JPEG
    bool can_save = false;              // the file is a JPEG or a TIFF: Save and return is offered
    std::string button;                 // "Save and return"
    std::string tip;                    // its hover text
};
Banner banner_of(host::Host host, const std::filesystem::path& path);

}  // namespace app::side_panel
