/*
 * Supplies the colours of the Dear ImGui interface and paints a few shapes with them.
 * install_style() writes the palette into the current context's style, so a context must exist by
 * then. Painting code turns a palette or accent colour into ImGui's packed form through packed(),
 * which also applies the style's alpha; combo_icon() and paint_shadow() both go that way. The
 * accent is looked up afresh from a shared atomic on each call, so a change shows at the next
 * paint.
 */
#include "app/theme/theme.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "color_math/color_math.hpp"
#include "i18n/i18n.hpp"

namespace app::theme {

namespace {

// One accent's translation key and colour. The key is resolved by label() on each call, so the
// name follows the interface language.
struct AccentRow {
    std::string_view label_key;
    Color32 colour;
};

// In the order of Accent.
constexpr AccentRow ACCENTS[ACCENT_COUNT] = {
    {"settings.general.accent_white", {222, 222, 222, 255}},
    {"settings.general.accent_amber", {224, 168, 74, 255}},
    {"settings.general.accent_coral", {232, 145, 127, 255}},
    {"settings.general.accent_green", {140, 197, 154, 255}},
    {"settings.general.accent_blue", {148, 166, 228, 255}},
    {"settings.general.accent_purple", {192, 166, 240, 255}},
};

// The bound matters because accent_color() casts a raw byte to Accent without checking it: 7 is
// outside the table and falls back to row 0.
const AccentRow& row(Accent a) {
    auto i = std::size_t(a);
    return ACCENTS[i < ACCENT_COUNT ? i : 0];
}

ImVec4 vec(Color32 c) { return ImVec4(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f); }

}  // namespace

std::string_view label(Accent accent) { return i18n::text(row(accent).label_key); }
Color32 color(Accent accent) { return row(accent).colour; }
// Relaxed order is enough: the byte stands alone and no other data is published with it.
Color32 accent_color() { return color(Accent(CURRENT_ACCENT.load(std::memory_order_relaxed))); }

std::uint32_t packed(Color32 c) {
    // The toolkit's own colours fade with the style's alpha (a disabled
    // scope halves it): so do those painted from the palette.
    const float alpha = ImGui::GetCurrentContext() != nullptr ? ImGui::GetStyle().Alpha : 1.0f;
    // Full opacity keeps the byte as it is; at a style alpha of 0.5, 255 becomes 127.5 and rounds
    // to 128.
    const auto a = alpha >= 1.0f ? c[3] : std::uint8_t(std::lround(c[3] * std::clamp(alpha, 0.0f, 1.0f)));
    return IM_COL32(c[0], c[1], c[2], a);
}

Color32 straight(Color32 c) {
    // Also keeps the division below from dividing by zero.
    if (c[3] == 0) return {0, 0, 0, 0};
    // Undoes the multiplication by alpha: 64 at alpha 128 gives 127.5, so 128. A channel larger
    // than its alpha would pass 255 and wrap in the byte, hence the limit.
    auto up = [&](std::uint8_t v) { return std::uint8_t(std::min(255L, std::lround(v * 255.0f / c[3]))); };
    return {up(c[0]), up(c[1]), up(c[2]), c[3]};
}

void install_style() {
    // Has to come first: it fills the whole colour table, and would overwrite the palette if
    // called later.
    ImGui::StyleColorsDark();
    const Palette& p = PALETTE;
    ImGuiStyle& style = ImGui::GetStyle();
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = vec(p.text);
    c[ImGuiCol_TextDisabled] = vec(p.weak_text);
    c[ImGuiCol_WindowBg] = vec(p.window_fill);
    // Transparent, so a child region shows the window behind it instead of a fill of its own.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = vec(p.window_fill);
    c[ImGuiCol_Border] = vec(p.window_stroke);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = vec(p.inactive_fill);
    c[ImGuiCol_FrameBgHovered] = vec(p.hovered_fill);
    c[ImGuiCol_FrameBgActive] = vec(p.active_fill);
    c[ImGuiCol_TitleBg] = vec(p.panel_fill);
    c[ImGuiCol_TitleBgActive] = vec(p.panel_fill);
    c[ImGuiCol_TitleBgCollapsed] = vec(p.panel_fill);
    c[ImGuiCol_MenuBarBg] = vec(p.panel_fill);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = vec(p.inactive_weak_fill);
    c[ImGuiCol_ScrollbarGrabHovered] = vec(p.hovered_weak_fill);
    c[ImGuiCol_ScrollbarGrabActive] = vec(p.active_weak_fill);
    c[ImGuiCol_CheckMark] = vec(p.selection_stroke);
    c[ImGuiCol_SliderGrab] = vec(p.active_stroke);
    c[ImGuiCol_SliderGrabActive] = vec(p.selection_stroke);
    c[ImGuiCol_Button] = vec(p.inactive_weak_fill);
    c[ImGuiCol_ButtonHovered] = vec(p.hovered_weak_fill);
    c[ImGuiCol_ButtonActive] = vec(p.active_weak_fill);
    c[ImGuiCol_Header] = vec(p.selection_fill);
    c[ImGuiCol_HeaderHovered] = vec(p.hovered_weak_fill);
    c[ImGuiCol_HeaderActive] = vec(p.active_weak_fill);
    c[ImGuiCol_Separator] = vec(p.noninteractive_stroke);
    c[ImGuiCol_SeparatorHovered] = vec(p.hovered_stroke);
    c[ImGuiCol_SeparatorActive] = vec(p.active_stroke);
    c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ResizeGripHovered] = vec(p.hovered_stroke);
    c[ImGuiCol_ResizeGripActive] = vec(p.active_stroke);
    c[ImGuiCol_Tab] = vec(p.inactive_weak_fill);
    c[ImGuiCol_TabHovered] = vec(p.hovered_weak_fill);
    c[ImGuiCol_TabActive] = vec(p.active_weak_fill);
    c[ImGuiCol_TabUnfocused] = vec(p.inactive_weak_fill);
    c[ImGuiCol_TabUnfocusedActive] = vec(p.active_weak_fill);
    c[ImGuiCol_TableHeaderBg] = vec(p.faint_fill);
    c[ImGuiCol_TableBorderStrong] = vec(p.window_stroke);
    c[ImGuiCol_TableBorderLight] = vec(p.noninteractive_stroke);
    c[ImGuiCol_TextSelectedBg] = vec(p.selection_fill);
    c[ImGuiCol_NavHighlight] = vec(p.selection_stroke);
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 80.0f / 255.0f);  // the backdrop of alerts and sheets
    style.WindowBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.ChildBorderSize = 0.0f;
    style.FrameRounding = 2.0f;
    style.WindowRounding = 6.0f;
    style.PopupRounding = 4.0f;
    style.GrabRounding = 2.0f;
    style.DisabledAlpha = 0.5f;  // rows that do not apply are drawn at half opacity
}

Color32 grey_of_lightness(float lightness) {
    // NaN is handled apart because std::clamp would hand it back unchanged.
    float l = std::isnan(lightness) ? 0.0f : std::clamp(lightness, 0.0f, 100.0f);
    float f = (l + 16.0f) / 116.0f;
    // The inverse of the CIE lightness curve: a cube, with a straight line for lightness below
    // about 8. For 50, f is 66 / 116 = 0.569 and y is 0.184, which encodes to level 119. At 0 the
    // subtraction may land a hair below zero, which max() catches.
    float y = f > 0.2069f ? f * f * f : std::max((f - 0.13793103f) / 7.787f, 0.0f);
    float e = color_math::linear_to_srgb(std::min(y, 1.0f));
    auto level = std::uint8_t(std::min(std::lround(e * 255.0f), 255L));
    return {level, level, level, 255};
}

void combo_icon(ImDrawList& painter, const window::Rect& icon, Color32 foreground) {
    if (foreground[3] == 0) return;
    window::Vec2 c = icon.center();
    // y grows downwards, so the middle point is the tip.
    ImVec2 points[3] = {{c.x - 3.5f, c.y - 1.75f}, {c.x, c.y + 1.75f}, {c.x + 3.5f, c.y - 1.75f}};
    painter.AddPolyline(points, 3, packed(foreground), ImDrawFlags_None, 1.25f);
}

void paint_shadow(ImDrawList& painter, const window::Rect& card, float rounding, const Shadow& shadow) {
    if (shadow.colour[3] == 0) return;
    // Rings of the moved card, each a little larger and as faint as the
    // others: where they all overlap the shadow is darkest, and it fades
    // out over the blur.
    constexpr int RINGS = 8;
    const window::Rect moved = card.translate(shadow.offset);
    Color32 ring = shadow.colour;
    // Each ring takes an eighth of the alpha: 96 gives 12, 101 gives 13. At least 1, or a very
    // faint shadow would round away to nothing.
    ring[3] = std::uint8_t(std::max(1, int(std::lround(shadow.colour[3] / float(RINGS)))));
    for (int i = 0; i < RINGS; ++i) {
        // Runs from minus half the blur to plus half: a blur of 15 gives -7.5 for the first ring
        // and 7.5 for the last, so the fade straddles the card's edge.
        const float grow = shadow.blur * (float(i) / float(RINGS - 1) - 0.5f);
        const window::Rect r = moved.expand(grow);
        // A small card can shrink to nothing in the inner rings; those are skipped and the outer
        // ones still paint.
        if (r.width() <= 0.0f || r.height() <= 0.0f) continue;
        // The radius grows with the ring to keep the corners concentric, and stops at 0 when the
        // ring shrinks by more than the radius.
        painter.AddRectFilled({r.min.x, r.min.y}, {r.max.x, r.max.y}, packed(ring), std::max(0.0f, rounding + grow));
    }
}

}  // namespace app::theme
