/*
 * Passes keyboard focus between controls through single slots in the interface's memory: the
 * drawing order, one waiting request, one reset key, one flash and a marker for secondary windows.
 * Each control calls claim after it is drawn; claim records it, grants a request waiting for its
 * key, paints the flash, and then handles its keys and paints the ring. The order grows with every
 * recorded claim until take_order removes it, so it describes a single frame only if it is taken
 * once per frame.
 */
#include "app/widgets/focus.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/typing.hpp"
#include "window/context.hpp"

namespace app::widgets::focus {

namespace {

::window::Id order_id() { return ::window::id_of("focus-order"); }
::window::Id pending_id() { return ::window::id_of("focus-pending"); }
::window::Id reset_id() { return ::window::id_of("focus-reset"); }
::window::Id flash_id() { return ::window::id_of("focus-flash"); }
::window::Id secondary_id() { return ::window::id_of("focus-secondary"); }

ImRect grown(const ::window::Rect& r, float by) { return ImRect(r.min.x - by, r.min.y - by, r.max.x + by, r.max.y + by); }

// Centring moves the view even when the rectangle is already visible; the other mode scrolls only
// as far as needed to show it.
void scroll_to(const ::window::Rect& rect, bool centred) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect r(rect.min.x, rect.min.y, rect.max.x, rect.max.y);
    ImGui::ScrollToRect(window, r,
                        centred ? ImGuiScrollFlags_AlwaysCenterX | ImGuiScrollFlags_AlwaysCenterY
                                : ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
}

// Shift and Alt are not looked at, so Shift+Enter counts as a plain press; Ctrl and Super rule it
// out. Releases never match.
bool plain_press_of(const ::window::Event& e, ::window::Key key) {
    const auto* k = std::get_if<::window::KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && !k->modifiers.ctrl && !k->modifiers.super;
}

}  // namespace

// The key is kept as a view, so its characters must outlive the request; the same holds for the
// keys in the order, the flash and the reset slot.
void request(::window::Memory& memory, std::string_view key, bool quiet, double now) {
    memory.insert(pending_id(), Pending{key, now, quiet});
}

std::optional<Pending> pending_request(::window::Memory& memory, double now) {
    const Pending* waiting = memory.get<Pending>(pending_id());
    if (waiting == nullptr) return std::nullopt;
    // Expiry is checked only when someone asks. A request exactly REQUEST_LIFE old is still valid,
    // and reading a valid one leaves it waiting.
    if (now - waiting->time > REQUEST_LIFE) {
        cancel(memory);
        return std::nullopt;
    }
    return *waiting;
}

void cancel(::window::Memory& memory) { memory.remove(pending_id()); }

Order take_order(::window::Memory& memory) { return memory.take<Order>(order_id()).value_or(Order{}); }

std::optional<std::string_view> take_reset(::window::Memory& memory) {
    return memory.take<std::string_view>(reset_id());
}

void note_claimed(::window::Memory& memory, std::string_view key, bool focused) {
    // Takes the order out, extends it and puts it back; the first claim after take_order starts
    // from an empty one.
    Order order = memory.take<Order>(order_id()).value_or(Order{});
    order.keys.push_back(key);
    if (focused) order.focused = key;
    memory.insert(order_id(), std::move(order));
}

void note_reset(::window::Memory& memory, std::string_view key) { memory.insert(reset_id(), key); }

std::optional<std::uint8_t> flash_alpha(double start, double now) {
    const auto t = float((now - start) / FLASH_LIFE);
    // Written as a negation so that a NaN time also ends the flash.
    if (!(t < 1.0f)) return std::nullopt;
    // A start later than now counts as t = 0. At the start 0.16 × 255 = 40.8 is cut to 40; after
    // 0.45 s, t is 0.5 and the alpha is 20.
    return std::uint8_t(std::min(255.0f, std::trunc((1.0f - std::max(t, 0.0f)) * 0.16f * 255.0f)));
}

bool claim(::window::Context& ctx, std::string_view key, std::uint64_t id, const ::window::Rect& rect) {
    ::window::Memory& memory = ctx.memory();
    // Returns before the request is looked at, so a copy of the control in a secondary window
    // cannot use up a request meant for the one in the main window.
    if (memory.contains(secondary_id())) return false;
    const bool enabled = area_enabled();
    // The focus is read before a request is granted below, so a control that gains it by request
    // is entered as focused only from its next claim. Disabled controls stay out of the order.
    if (enabled) note_claimed(memory, key, memory.has_focus(id));
    const double now = ctx.time();
    bool answer = false;
    if (std::optional<Pending> waiting = pending_request(memory, now); waiting && waiting->key == key) {
        cancel(memory);
        memory.request_focus(id);
        memory.interested_in_focus(id);
        scroll_to(rect, !waiting->quiet);
        if (!waiting->quiet) {
            memory.insert(flash_id(), Flash{key, now});
            answer = true;
        }
    }
    if (const Flash* flash = memory.get<Flash>(flash_id()); flash != nullptr && flash->key == key) {
        if (std::optional<std::uint8_t> a = flash_alpha(flash->start, now)) {
            const ::window::Rect clip = clip_rect();
            const bool inside = rect.min.x >= clip.min.x && rect.min.y >= clip.min.y && rect.max.x <= clip.max.x &&
                                rect.max.y <= clip.max.y;
            // Repeated on each frame of the flash until the whole rectangle lies inside the clip,
            // as one scroll may not be enough while the layout is still settling.
            if (!inside) scroll_to(rect, true);
            const ImRect r = grown(rect, 3.0f);
            // White at alpha a, premultiplied (a, a, a, a), as the toolkit's straight alpha.
            const ::window::Color32 white = theme::straight({*a, *a, *a, *a});
            ImGui::GetWindowDrawList()->AddRectFilled(r.Min, r.Max, theme::packed(white), 4.0f);
            // The fade needs further frames even when no input arrives.
            ctx.request_repaint();
        }
    }
    if (!enabled) {
        typing::keys(ctx, key, rect, false);
        return answer;
    }
    // Typing sees the input before the checks below, so a Backspace, Enter or Escape that it
    // consumes neither resets the setting nor drops the focus.
    typing::keys(ctx, key, rect, memory.has_focus(id));
    ::window::InputFrame& input = ctx.input_mut();
    // The focus test comes first: consume_if removes events, and an unfocused control must not
    // take them from the one that has the focus.
    if (memory.has_focus(id) &&
        input.consume_if([](const ::window::Event& e) { return plain_press_of(e, ::window::Key::Backspace); }) > 0) {
        note_reset(memory, key);
        ctx.request_repaint();
    }
    if (memory.has_focus(id) && input.consume_if([](const ::window::Event& e) {
            return plain_press_of(e, ::window::Key::Enter) || plain_press_of(e, ::window::Key::Escape);
        }) > 0) {
        memory.surrender_focus(id);
    }
    // Asked again because Enter or Escape may just have given the focus up; the ring then goes in
    // the same frame.
    if (memory.has_focus(id)) {
        const ImRect r = grown(rect, 3.0f);
        // The selection stroke, 1 point, outside the rectangle.
        ImGui::GetWindowDrawList()->AddRect({r.Min.x - 0.5f, r.Min.y - 0.5f}, {r.Max.x + 0.5f, r.Max.y + 0.5f},
                                            theme::packed(theme::PALETTE.selection_stroke), 4.0f, 0, 1.0f);
    }
    return answer;
}

// Only the marker's presence counts, not its value. There is one slot, so these objects must not
// be nested: the end of the inner one would clear the mark for the outer one too.
Secondary::Secondary(::window::Context& ctx) : m_memory(ctx.memory()) { m_memory.insert(secondary_id(), true); }
Secondary::~Secondary() { m_memory.remove(secondary_id()); }

}  // namespace app::widgets::focus
