#pragma once
// The sheet: a small form in the alert's card (no icon), its title, the
// caller's fields and a row of Cancel and the confirming button at the
// right. It answers true when confirmed, false when cancelled and nothing
// while it stays open; its caller draws it every frame while it is open.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace window {
class Context;
}

namespace app::dialog {

inline constexpr float SHEET_BUTTON_WIDTH = 80.0f;   // at least, both buttons
inline constexpr float SHEET_BUTTON_HEIGHT = 28.0f;

// What the form says each frame about its confirming button.
struct FormState {
    std::string confirm_label;  // "Save", "Replace" ...
    bool can_confirm = false;   // the button is enabled and Enter confirms
};

// `width`: the column in points. `form` draws the fields.
std::optional<bool> sheet(::window::Context& ctx, std::string_view id, std::string_view title, float width,
                          const std::function<FormState()>& form);

}  // namespace app::dialog
