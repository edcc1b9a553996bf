/*
 * Shows modal dialogs as centred cards on Dear ImGui's popup stack and works out how they are
 * answered. A caller begins its modal in every frame it should show; when it gets a Modal back it
 * draws the content, passes any click and the keys to alert_answer or sheet_answer, and calls
 * end_modal. A book in the context's memory records which modals are open and which were drawn
 * this frame. end_frame must run after the frame's modals, since it takes those not drawn as
 * dismissed.
 */
#include "app/widgets/modal.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "window/context.hpp"

namespace app::dialog {

namespace {

using window::Key;

// The modals opened by begin_modal, and which of them were drawn in the
// frame `frame`.
struct Book {
    // Carried from frame to frame and pruned by end_frame.
    std::vector<ImGuiID> open;
    std::vector<ImGuiID> drawn;
    std::uint64_t frame = 0;
};

// Creates the book on first use. The first call in a new frame, from whichever function, empties
// `drawn`, so what is found there belongs to the current frame.
Book& book(::window::Context& ctx) {
    const ::window::Id key = ::window::id_of("dialog-modals");
    if (ctx.memory().get<Book>(key) == nullptr) ctx.memory().insert(key, Book{});
    Book& b = *ctx.memory().get<Book>(key);
    if (b.frame != ctx.frame_nr()) {
        b.drawn.clear();
        b.frame = ctx.frame_nr();
    }
    return b;
}

template <class T>
void add_once(std::vector<T>& list, T value) {
    // A modal is begun again in each frame it shows and end_frame keeps the drawn ones, so without
    // this test `open` would grow every frame.
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The modal may answer keys: it is the topmost popup (no popup, and no
// other modal, over it), and it was on screen before this frame, so a key
// meant for the alert just answered never answers the next one unseen.
bool may_answer(ImGuiWindow* window) {
    const ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.empty()) return false;
    const ImGuiPopupData& top = g.OpenPopupStack.back();
    // A modal opened in frame 100 can answer from frame 101 on. A popup opened over it but not yet
    // begun is already the top entry, which also stops the answer.
    return top.Window == window && top.OpenFrameCount < g.FrameCount;
}

// Another of these modals is on screen at the level `popup` would open at:
// opening it would close that one (the toolkit keeps one popup a level),
// so it waits its turn.
bool another_open(const Book& b, ImGuiID popup) {
    const ImGuiContext& g = *GImGui;
    // The number of popups being drawn now is the level the next would open at. With alert A open
    // at level 0, alert B begun outside any popup finds A there and waits; begun inside A it would
    // open at level 1, which is free. A popup that is not in the book, such as a menu, does not
    // hold a modal back.
    const int level = g.BeginPopupStack.Size;
    if (level >= g.OpenPopupStack.Size) return false;
    const ImGuiID there = g.OpenPopupStack[level].PopupId;
    return there != popup && std::find(b.open.begin(), b.open.end(), there) != b.open.end();
}

void close_popup(ImGuiID id) {
    const ImGuiContext& g = *GImGui;
    for (int n = 0; n < g.OpenPopupStack.Size; ++n) {
        if (g.OpenPopupStack[n].PopupId == id) {
            // Closes the popups stacked above this one too, and does not hand the focus back to
            // the window beneath. The stack has changed, so the loop must end here.
            ImGui::ClosePopupToLevel(n, false);
            return;
        }
    }
}

}  // namespace

bool confirmed(const ::window::InputFrame& input) { return input.key_pressed(Key::Enter); }

bool gave_up(::window::InputFrame& input) {
    ::window::Modifiers command;
    command.ctrl = true;
    return input.count_and_consume_key(command, Key::Period) > 0;
}

// Without the right to answer, the input is left untouched for others. Otherwise all the keys are
// read, so Escape and Ctrl+Period are consumed even when Enter decides; Enter is only looked at.
Keys read_keys(::window::InputFrame& input, bool may_answer) {
    Keys keys;
    if (!may_answer) return keys;
    keys.enter = confirmed(input);
    keys.escape = input.count_and_consume_key({}, Key::Escape) > 0;
    keys.command_period = gave_up(input);
    return keys;
}

// A click wins over the keys, and Enter over Escape. With buttons {Cancel, Default}, Enter gives
// 1, Escape gives 0 and both together give 1. Enter without a Default button answers nothing by
// itself. Escape falls back on a lone button whatever its role; with several buttons and no Cancel
// the alert stays open.
std::optional<std::size_t> alert_answer(std::optional<std::size_t> clicked, const Buttons& buttons, const Keys& keys) {
    if (clicked) return clicked;
    auto first = [&](ButtonRole role) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].role == role) return i;
        return std::nullopt;
    };
    if (keys.enter) {
        if (auto d = first(ButtonRole::Default)) return d;
    }
    if (keys.escape || keys.command_period) {
        if (auto c = first(ButtonRole::Cancel)) return c;
        if (buttons.size() == 1) return 0;
    }
    return std::nullopt;
}

// Empty means still undecided, while false means cancelled. Enter on a sheet that cannot be
// confirmed is passed over, so an Escape in the same frame still cancels it.
std::optional<bool> sheet_answer(std::optional<bool> clicked, bool can_confirm, const Keys& keys) {
    if (clicked) return clicked;
    if (keys.enter && can_confirm) return true;
    if (keys.escape || keys.command_period) return false;
    return std::nullopt;
}

namespace {

std::optional<Modal> begin_card(::window::Context& ctx, std::string_view id, std::optional<::window::Vec2> size) {
    const std::string name = fmt::format("{}##dialog", id);
    // Hashed under the current id stack, as IsPopupOpen and OpenPopup do with the name, so a modal
    // must be begun from the same id scope each frame to remain the same popup.
    const ImGuiID popup = ImGui::GetID(name.c_str());
    Book& b = book(ctx);
    if (!ImGui::IsPopupOpen(name.c_str())) {
        // A waiting modal is not entered in the book; its caller simply tries again next frame.
        if (another_open(b, popup)) return std::nullopt;
        ImGui::OpenPopup(name.c_str());
    }
    add_once(b.open, popup);
    add_once(b.drawn, popup);

    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
    const float margin = size ? 0.0f : MODAL_MARGIN;
    if (size) ImGui::SetNextWindowSize({size->x, size->y}, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {margin, margin});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, MODAL_ROUNDING);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // The toolkit's own background and borders are turned off because the card is painted by hand
    // below.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(0, 0, 0, 0));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   (size ? ImGuiWindowFlags_NoScrollWithMouse : ImGuiWindowFlags_AlwaysAutoResize) |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoNav;
    const bool shown = ImGui::BeginPopupModal(name.c_str(), nullptr, flags);
    // The window took these values when it began, so they are popped before the content is drawn,
    // which then has the usual style. Popping ahead of the early return keeps the stacks balanced
    // on both paths; the count must match the four pushes.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(4);
    if (!shown) return std::nullopt;

    // The card is painted first in the modal's own list, so the backdrop
    // (which the toolkit puts behind the modal) stays under its shadow.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const window::Rect card = window::Rect::from_min_size({window->Pos.x, window->Pos.y}, {window->Size.x, window->Size.y});
    ImDrawList* painter = window->DrawList;
    const theme::Palette& p = theme::PALETTE;
    // The shadow reaches beyond the window's rectangle and would be cut off by its normal
    // clipping.
    painter->PushClipRectFullScreen();
    theme::paint_shadow(*painter, card, MODAL_ROUNDING, theme::WINDOW_SHADOW);
    painter->AddRectFilled({card.min.x, card.min.y}, {card.max.x, card.max.y}, theme::packed(p.window_fill), MODAL_ROUNDING);
    painter->AddRect({card.min.x, card.min.y}, {card.max.x, card.max.y}, theme::packed(p.window_stroke), MODAL_ROUNDING,
                     0, 1.0f);
    painter->PopClipRect();

    Modal modal;
    // Needs the window begun above, because the popup's stack entry is compared with it.
    modal.may_answer = may_answer(window);
    modal.keys = read_keys(ctx.input_mut(), modal.may_answer);
    return modal;
}

}  // namespace

std::optional<Modal> begin_modal(::window::Context& ctx, std::string_view id) { return begin_card(ctx, id, std::nullopt); }

std::optional<Modal> begin_modal(::window::Context& ctx, std::string_view id, ::window::Vec2 size) {
    return begin_card(ctx, id, size);
}

// Call once for each Modal returned, and not after an empty result, when no popup was begun.
// Closing has to come before EndPopup, while this popup is still the current one.
void end_modal(bool answered) {
    if (answered) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

bool any_open(::window::Context& ctx) {
    // One answered last frame is closed already, though still in the book.
    const Book& b = book(ctx);
    return std::any_of(b.open.begin(), b.open.end(),
                       [](ImGuiID id) { return ImGui::IsPopupOpen(id, ImGuiPopupFlags_AnyPopupLevel); });
}

// An alert answered in frame 100 was drawn in it and is kept; in frame 101 it is neither drawn nor
// open and just drops out. One whose caller stopped beginning it without an answer is closed here
// if it is still open at the current popup level.
void end_frame(::window::Context& ctx) {
    Book& b = book(ctx);
    std::vector<ImGuiID> kept;
    for (ImGuiID id : b.open) {
        const bool drawn = std::find(b.drawn.begin(), b.drawn.end(), id) != b.drawn.end();
        if (drawn) {
            kept.push_back(id);
        } else if (ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) {
            close_popup(id);
        }
    }
    b.open = std::move(kept);
}

}  // namespace app::dialog
