// The floating buttons as the toolkit draws them.
#include <cfloat>
#include <string>

#include <imgui.h>

#include "app/viewer/float.hpp"
#include "app/theme/theme.hpp"
#include "app/widgets/access.hpp"
#include "app/widgets/icon.hpp"
#include "window/context.hpp"

namespace app::float_ {

namespace {

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
// Colours are kept premultiplied, while ImGui's draw lists take straight alpha, so each module
// colour passes through here before it is drawn.
ImU32 paint(Color32 premultiplied) { return theme::packed(theme::straight(premultiplied)); }

// The y given is the middle of the line; AddText wants the top, hence the half font size taken
// off. Both ends of the text are passed because a string_view need not end in a null byte.
void text_at(ImDrawList* dl, ImFont* font, Vec2 left_middle, std::string_view text, Color32 colour) {
    dl->AddText(font, FONT_SIZE, {left_middle.x, left_middle.y - FONT_SIZE * 0.5f}, paint(colour), text.data(),
                text.data() + text.size());
}

// The frame every floating button shares: interaction, background, hover
// outline and the focus ring. Returns the response and the look.
std::pair<Response, Colors> frame(window::Context& ctx, const Rect& rect, std::string_view label, bool selectable, bool selected) {
    // The id comes from the label alone, so two floating buttons in the same ImGui window and id
    // scope need different labels, or they would share one interaction state.
    std::string id = "float";
    id.append(label);
    ImGui::SetCursorScreenPos(im(rect.min));
    ImGui::PushID(id.c_str());
    Response r;
    // The item queries below refer to the last submitted item, so they must follow this call
    // before another item is submitted. The rectangle's width and height must not be zero, which
    // InvisibleButton does not accept.
    r.clicked = ImGui::InvisibleButton("##b", im(rect.size()));
    r.hovered = ImGui::IsItemHovered();
    // An item can also become active through the keyboard; the mouse test limits held to a real
    // press.
    r.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    // NavVisible keeps the ring away while the user works with the mouse, even if the button still
    // has the focus.
    bool focused = ImGui::IsItemFocused() && ImGui::GetIO().NavVisible;
    window::AccessNode& node = widgets::access::last_item(ctx, window::Role::Button, label);
    // Buttons that have no on state leave this field as it was, instead of reporting themselves as
    // not selected.
    if (selectable) node.selected = selected;
    ImGui::PopID();
    // The label is passed as an argument and not as the format, so a percent sign in it is shown
    // as it stands; the precision bounds the read to its length.
    if (r.hovered && !label.empty()) ImGui::SetTooltip("%.*s", int(label.size()), label.data());

    // Selected wins over hovered, so a button that is on does not change its colours under the
    // pointer.
    Look look = selectable && selected ? Look::Selected : r.hovered ? Look::Hovered : Look::Normal;
    Colors c = colors(look);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The background goes into the draw list first; callers add their text and icons after frame
    // returns, which puts them on top.
    dl->AddRectFilled(im(rect.min), im(rect.max), paint(c.background), CORNER_RADIUS);
    if (c.outline) {
        dl->AddRect(im(rect.min + Vec2{0.5f, 0.5f}), im(rect.max - Vec2{0.5f, 0.5f}), paint(*c.outline),
                    CORNER_RADIUS, 0, 1.0f);
    }
    if (focused) {
        // The ring lies outside the button's rectangle, so a clip rectangle set tightly around the
        // button would cut it off.
        Rect ring = rect.expand(2.5f);
        dl->AddRect(im(ring.min), im(ring.max), theme::packed(theme::PALETTE.selection_stroke), 5.0f, 0, 1.0f);
    }
    return {r, c};
}

// Suits the icon and toggle buttons only, as the letter has a fixed distance from the right edge.
// With a key the rectangle should be KEYCAP_WIDTH wide: the letter then starts at 28, past the
// icon's 26 points, while in a 26-point button it would start at 14, over the icon.
void key_at(ImFont* font, const Rect& rect, std::optional<std::string_view> key, const Colors& c) {
    if (!key) return;
    text_at(ImGui::GetWindowDrawList(), font, {key_x(rect), rect.center().y}, *key, c.key);
}

Response toggle(window::Context& ctx, ImFont* font, const Rect& rect, const ToggleIcon& icon, std::string_view label,
                std::optional<std::string_view> key) {
    // A toggle is never drawn as Selected; whether its panel is shown can be seen from the filled
    // part of the icon.
    auto [r, c] = frame(ctx, rect, label, false, false);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Filled before the strokes, so that the outline and the divider stay visible over its edges.
    if (icon.filled) dl->AddRectFilled(im(icon.filled->min), im(icon.filled->max), paint(dimmed(c.content)));
    dl->AddRect(im(icon.outline.min), im(icon.outline.max), paint(c.content), 2.0f, 0, 1.2f);
    dl->AddLine({icon.divider_x, icon.top}, {icon.divider_x, icon.bottom}, paint(c.content), 1.2f);
    key_at(font, rect, key, c);
    return r;
}

}  // namespace

// An unlimited width and a wrap width of 0 keep the text from being cut or wrapped.
float measure(ImFont* font, std::string_view text) {
    return font->CalcTextSizeA(FONT_SIZE, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

Response float_button(window::Context& ctx, ImFont* font, const Rect& rect, std::string_view label, bool selected,
                      std::optional<std::string_view> key, Icon icon) {
    auto [r, c] = frame(ctx, rect, label, true, selected);
    const std::string_view name = icon == Icon::Split ? icon::SQUARE_SPLIT_HORIZONTAL : icon::MAGNIFYING_GLASS;
    icon::paint(ctx, *ImGui::GetWindowDrawList(), name,
                Rect::from_center_size(rect.min + Vec2{13.0f, 13.0f}, {ICON_SIZE, ICON_SIZE}),
                theme::straight(c.content));
    key_at(font, rect, key, c);
    return r;
}

Response text_float_button(window::Context& ctx, ImFont* font, const Rect& rect, std::string_view label, std::string_view text,
                           std::optional<std::string_view> key) {
    auto [r, c] = frame(ctx, rect, label, false, false);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float y = rect.center().y;
    // The 10-point padding and the 6-point gap are the ones counted in text_width; change them
    // together, or the text no longer fits the button.
    text_at(dl, font, {rect.min.x + 10.0f, y}, text, c.content);
    if (key) text_at(dl, font, {rect.min.x + 10.0f + measure(font, text) + 6.0f, y}, *key, c.key);
    return r;
}

Response menu_float_button(window::Context& ctx, ImFont* font, const Rect& rect, std::string_view label, std::string_view text,
                           std::optional<std::string_view> key) {
    // Draws the whole button first, so the chevron lands on top of its background.
    Response r = text_float_button(ctx, font, rect, label, text, key);
    // Repeats the positions used by text_float_button to find where the last text ends. Text 40
    // and key 8 end at 64, which puts the chevron's centre at 73.5 in a button 86 wide.
    float right = rect.min.x + 10.0f + measure(font, text);
    if (key) right += 6.0f + measure(font, *key);
    const Vec2 c = chevron_centre(rect, right);
    ImVec2 points[3] = {{c.x - 3.5f, c.y - 1.75f}, {c.x, c.y + 1.75f}, {c.x + 3.5f, c.y - 1.75f}};
    // Only the response comes back from text_float_button, so the colours are looked up again; the
    // choice matches frame's for a button that cannot be selected.
    Colors look = colors(r.hovered ? Look::Hovered : Look::Normal);
    ImGui::GetWindowDrawList()->AddPolyline(points, 3, paint(look.content), ImDrawFlags_None, 1.25f);
    return r;
}

float text_float_width(ImFont* font, std::string_view text, std::optional<std::string_view> key) {
    // A missing key must stay nullopt and not become a width of 0, which would still add the
    // 6-point gap.
    return float_::text_width(measure(font, text), key ? std::optional<float>(measure(font, *key)) : std::nullopt);
}

float menu_float_width(ImFont* font, std::string_view text, std::optional<std::string_view> key) {
    return float_::menu_width(measure(font, text), key ? std::optional<float>(measure(font, *key)) : std::nullopt);
}

Response list_toggle(window::Context& ctx, ImFont* font, const Rect& rect, bool shown, std::string_view label,
                     std::optional<std::string_view> key) {
    return toggle(ctx, font, rect, list_icon(rect, shown), label, key);
}

Response panel_toggle(window::Context& ctx, ImFont* font, const Rect& rect, bool shown, std::string_view label,
                      std::optional<std::string_view> key) {
    return toggle(ctx, font, rect, panel_icon(rect, shown), label, key);
}

}  // namespace app::float_
