/*
 * Paints a slider cap as a stack of shadow layers under a rounded body with a vertical gradient.
 * The toolkit first builds the body as a plain white shape; paint_cap() then walks the vertices it
 * added and asks cap_colour() for each one's colour by height, edge coverage and opacity. The
 * cap's state selects both the gradient and the depth of the shadow.
 */
#include "app/widgets/carved.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/theme/theme.hpp"

namespace app::widgets::carved {

namespace {

// Half extents, measured from the cap's centre.
constexpr float HALF_W = 5.5f;
constexpr float HALF_H = 8.5f;
constexpr float RADIUS = 3.0f;

// Rounds first, then limits to 0..255, so the narrowing cast cannot wrap around.
std::uint8_t byte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Gradient gradient(CapState state) {
    switch (state) {
        case CapState::Rest: return {{228, 228, 228, 255}, {180, 180, 180, 255}};
        case CapState::Hovered: return {{240, 240, 240, 255}, {194, 194, 194, 255}};
        case CapState::Dragged: return {{255, 255, 255, 255}, {208, 208, 208, 255}};
    }
    return {{228, 228, 228, 255}, {180, 180, 180, 255}};
}

::window::Color32 cap_colour(CapState state, float t, std::uint8_t alpha, float opacity) {
    const Gradient g = gradient(state);
    // NaN is replaced first because clamp would let it through; it counts as the top of the cap.
    t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f);
    const double k = alpha / 255.0 * std::clamp(double(opacity), 0.0, 1.0);
    ::window::Color32 out;
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t mixed = byte(std::min(255.0, g.top[i] * (1.0 - t) + g.bottom[i] * double(t)));
        // Colour is scaled along with alpha. At rest, halfway down and at half opacity, 228 and
        // 180 mix to 204, which becomes 102 with an alpha of 128.
        out[i] = byte(mixed * k);
    }
    out[3] = byte(255.0 * k);
    return out;
}

void paint_cap(ImDrawList& painter, CapState state, float cx, float cy, float opacity) {
    const ImVec2 lo(cx - HALF_W, cy - HALF_H);
    const ImVec2 hi(cx + HALF_W, cy + HALF_H);
    // The toolkit has no blur: the shadow is a few widening layers whose
    // alphas add up to the shadow's.
    const bool deep = state == CapState::Dragged;
    const float drop = deep ? 2.0f : 1.0f;
    const float blur = deep ? 5.0f : 2.0f;
    const double shadow_alpha = std::round(179.0 * std::clamp(double(opacity), 0.0, 1.0));
    constexpr int LAYERS = 4;
    for (int i = LAYERS; i >= 1; --i) {
        const float spread = blur * float(i) / LAYERS;
        // At full opacity each layer gets 179 / 4 = 44.75, rounded to 45.
        const auto a = byte(shadow_alpha / LAYERS);
        painter.AddRectFilled({lo.x - spread / 2, lo.y + drop - spread / 2}, {hi.x + spread / 2, hi.y + drop + spread / 2},
                              IM_COL32(0, 0, 0, a), RADIUS + spread / 2);
    }
    // The body: a white rounded rectangle whose vertices are recoloured by
    // height, keeping each vertex's edge coverage.
    const int first = painter.VtxBuffer.Size;
    painter.AddRectFilled(lo, hi, IM_COL32_WHITE, RADIUS);
    for (int i = first; i < painter.VtxBuffer.Size; ++i) {
        ImDrawVert& v = painter.VtxBuffer[i];
        const auto coverage = std::uint8_t((v.col >> IM_COL32_A_SHIFT) & 0xFF);
        const ::window::Color32 c = cap_colour(state, (v.pos.y - lo.y) / (2 * HALF_H), coverage, opacity);
        // The toolkit blends straight alpha.
        v.col = theme::packed(theme::straight(c));
    }
}

}  // namespace app::widgets::carved
