/*
 * Turns a frame's arrow key presses into one signed step, for the widget that has the focus.
 */
#include "app/widgets/arrow_steps.hpp"

#include "window/context.hpp"

namespace app::widgets {

int arrow_count(::window::InputFrame& input) {
    using window::Key;
    struct Step {
        Key key;
        int sign;
    };
    // Opposite keys cancel: Up and Down in one frame give 0, though both are taken out of the
    // input.
    static constexpr Step ORDER[] = {{Key::ArrowUp, -1}, {Key::ArrowLeft, -1}, {Key::ArrowDown, +1}, {Key::ArrowRight, +1}};
    int sum = 0;
    for (const Step& s : ORDER) {
        const std::size_t n = input.consume_if([&](const window::Event& e) {
            const auto* k = std::get_if<window::KeyEvent>(&e);
            return k != nullptr && k->pressed && k->key == s.key && !k->modifiers.ctrl && !k->modifiers.super;
        });
        if (n > 0) sum += s.sign;
    }
    return sum;
}

int arrow_steps(::window::Context& ctx, std::uint64_t id) {
    if (!ctx.memory().has_focus(id)) return 0;
    // Locked in each frame the focus is held, even without a press.
    ctx.memory().lock_arrows(id);
    return arrow_count(ctx.input_mut());
}

}  // namespace app::widgets
