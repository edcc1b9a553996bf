#pragma once
// The alert: a fixed message with buttons, drawn as a centred card over the
// darkened window: the program's icon, the title, the detail (scrolling
// past 140 points), the caller's body and the button block, in a column
// 248 points wide with every item centred. It answers in the frame the user
// decides (the index of a button) and gives nothing in every other frame;
// its caller draws it every frame for as long as it is to be shown.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/widgets/alert_buttons.hpp"

namespace window {
class Context;
}

namespace app::dialog {

inline constexpr float ALERT_WIDTH = 248.0f;        // the column
inline constexpr float ALERT_ICON = 64.0f;          // the icon, square
inline constexpr float ALERT_TITLE_SIZE = 14.0f;    // bold
inline constexpr float ALERT_DETAIL_SIZE = 12.0f;
inline constexpr float ALERT_DETAIL_HEIGHT = 140.0f;  // at most, then it scrolls

// `id` names the modal ("error", "closing" ...); `body` draws under the
// detail (may be empty). Answers by modal.hpp's alert_answer.
std::optional<std::size_t> alert(::window::Context& ctx, std::string_view id, std::string_view title,
                                 const std::optional<std::string>& detail, const std::function<void()>& body,
                                 const Buttons& buttons);

}  // namespace app::dialog
