#pragma once
// The gallery's pages beside the rows of controls: sections, tick boxes,
// check rows, swatches, key caps and menu rows ("sections"), the same with
// a three-button alert over it ("alert"), and a secondary window
// ("window"). Each draws inside the gallery's one window.
#include <string_view>

#include "app/theme/accent.hpp"

namespace window {
class Context;
}

namespace gallery::kit {

struct PageState {
    bool ticked = true;
    bool unticked = false;
    bool strong = false;
    bool keys = true;
    bool beta = false;
    bool same_for_rest = false;
    app::theme::Accent accent = app::theme::Accent::Amber;
    float curve = 60.0f;
    float halation = 50.0f;
};

void sections_page(window::Context& ctx, PageState& state);
void alert_page(window::Context& ctx, PageState& state);
void window_page(window::Context& ctx, PageState& state);

}  // namespace gallery::kit
