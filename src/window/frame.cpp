#include "window/frame.hpp"

#include <algorithm>
#include <cfloat>

#include <imgui.h>
#include <imgui_internal.h>

namespace window {

namespace {

// The toolkit reads keys from a table indexed by our own Key values.
void map_keys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = int(Key::Tab);
    io.KeyMap[ImGuiKey_LeftArrow] = int(Key::ArrowLeft);
    io.KeyMap[ImGuiKey_RightArrow] = int(Key::ArrowRight);
    io.KeyMap[ImGuiKey_UpArrow] = int(Key::ArrowUp);
    io.KeyMap[ImGuiKey_DownArrow] = int(Key::ArrowDown);
    io.KeyMap[ImGuiKey_PageUp] = int(Key::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = int(Key::PageDown);
    io.KeyMap[ImGuiKey_Home] = int(Key::Home);
    io.KeyMap[ImGuiKey_End] = int(Key::End);
    io.KeyMap[ImGuiKey_Insert] = int(Key::Insert);
    io.KeyMap[ImGuiKey_Delete] = int(Key::Delete);
    io.KeyMap[ImGuiKey_Backspace] = int(Key::Backspace);
    io.KeyMap[ImGuiKey_Space] = int(Key::Space);
    io.KeyMap[ImGuiKey_Enter] = int(Key::Enter);
    io.KeyMap[ImGuiKey_Escape] = int(Key::Escape);
    io.KeyMap[ImGuiKey_KeyPadEnter] = int(Key::Enter);
    io.KeyMap[ImGuiKey_A] = int(Key::A);
    io.KeyMap[ImGuiKey_C] = int(Key::C);
    io.KeyMap[ImGuiKey_V] = int(Key::V);
    io.KeyMap[ImGuiKey_X] = int(Key::X);
    io.KeyMap[ImGuiKey_Y] = int(Key::Y);
    io.KeyMap[ImGuiKey_Z] = int(Key::Z);
}

int imgui_button(PointerButton b) {
    switch (b) {
        case PointerButton::Primary: return 0;
        case PointerButton::Secondary: return 1;
        case PointerButton::Middle: return 2;
        case PointerButton::Extra1: return 3;
        case PointerButton::Extra2: return 4;
    }
    return 0;
}

// The toolkit's wheel unit is a line of text (it scrolls a few lines per unit).
constexpr float POINTS_PER_LINE = 40.0f;
constexpr float LINES_PER_PAGE = 10.0f;

void feed(ImGuiIO& io, const InputFrame& input) {
    io.DisplaySize = ImVec2(input.screen.width(), input.screen.height());
    io.DisplayFramebufferScale = ImVec2(input.pixels_per_point, input.pixels_per_point);
    io.DeltaTime = float(std::max(input.unstable_dt, 1e-5));
    for (const Event& e : input.events) {
        if (const auto* t = std::get_if<TextEvent>(&e)) {
            io.AddInputCharactersUTF8(t->text.c_str());
        } else if (const auto* b = std::get_if<PointerButtonEvent>(&e)) {
            io.MouseDown[imgui_button(b->button)] = b->pressed;
        } else if (const auto* w = std::get_if<WheelEvent>(&e)) {
            float scale = w->unit == WheelUnit::Line   ? 1.0f
                          : w->unit == WheelUnit::Page ? LINES_PER_PAGE
                                                       : 1.0f / POINTS_PER_LINE;
            io.MouseWheel += w->delta.y * scale;
            io.MouseWheelH += w->delta.x * scale;
        } else if (const auto* f = std::get_if<FocusEvent>(&e)) {
            io.AddFocusEvent(f->focused);
        }
    }
    for (std::size_t i = 0; i < input.keys_down.size(); ++i) io.KeysDown[i] = input.keys_down[i];
    // The toolkit's Tab move is always on and would take the focus from the
    // program's own order: the toolkit sees Tab only while one of its text
    // fields has the keyboard (as of the last frame), to move between them.
    if (!io.WantTextInput) io.KeysDown[std::size_t(Key::Tab)] = false;
    for (std::size_t i = 0; i < POINTER_BUTTONS; ++i) io.MouseDown[i] = input.buttons_down[i];
    io.MousePos = input.pointer ? ImVec2(input.pointer->x, input.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
    io.KeyCtrl = input.modifiers.ctrl;
    io.KeyShift = input.modifiers.shift;
    io.KeyAlt = input.modifiers.alt;
    io.KeySuper = input.modifiers.super;
}

// Whether a menu of the toolkit's own (the menu bar's, a right-click menu)
// is open in front of the window; lists that steer themselves take no
// navigation keys (NoNav).
bool menu_in_front() {
    const ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.empty()) return false;
    // A dialog keeps its own keys for whatever opens over it.
    for (const ImGuiPopupData& p : g.OpenPopupStack)
        if (p.Window != nullptr && (p.Window->Flags & ImGuiWindowFlags_Modal) != 0) return false;
    const ImGuiWindow* w = g.OpenPopupStack.back().Window;
    return w != nullptr && (w->Flags & ImGuiWindowFlags_NoNavInputs) == 0;
}

// The keys a menu in front takes: they close it, move in it and pick.
bool menu_key(const Event& e) {
    const auto* k = std::get_if<KeyEvent>(&e);
    if (k == nullptr) return false;
    switch (k->key) {
        case Key::Escape:
        case Key::ArrowUp:
        case Key::ArrowDown:
        case Key::ArrowLeft:
        case Key::ArrowRight:
        case Key::Enter:
        case Key::Space: return true;
        default: return false;
    }
}

}  // namespace

void configure_toolkit(ImGuiIO& io) {
    io.IniFilename = nullptr;  // the shell keeps it in the storage
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;  // a blinking caret would keep the window painting
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    // The arrows step values and photos and Tab walks the program's own
    // focus order: the toolkit's keyboard navigation stays off.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.BackendPlatformName = "kavrik";
    map_keys(io);
}

void feed_toolkit(ImGuiIO& io, InputFrame& input, bool held_back) {
    // The toolkit's keyboard navigation is off (the program walks its own
    // order) except in its menus while one is open in front: Escape closes
    // it, the arrows move in it, Enter picks; the window behind does not
    // see those keys.
    const bool menu = menu_in_front();
    if (menu) io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    feed(io, input);
    // Events held back came with the earlier ones: the toolkit's clock must
    // not count the frames that spread them, or its double-click is timed by
    // how slow the frames are (a starved machine turns one into two clicks).
    if (held_back) io.DeltaTime = 1e-4f;
    if (menu) input.consume_if(menu_key);
}

FrameRunner::FrameRunner(Textures::Backend backend, std::shared_ptr<RepaintState> repaint, Storage* storage,
                         float pixels_per_point)
    : m_ctx(backend, std::move(repaint), storage) {
    IMGUI_CHECKVERSION();
    ImGuiContext* before = ImGui::GetCurrentContext();
    m_imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_imgui);
    configure_toolkit(ImGui::GetIO());
    m_ctx.set_pixels_per_point_now(pixels_per_point);
    if (before != nullptr) ImGui::SetCurrentContext(before);
}

FrameRunner::~FrameRunner() { ImGui::DestroyContext(m_imgui); }

ImDrawData* FrameRunner::frame(App& app, RawInput raw, const std::function<void()>& fonts_rebuilt) {
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    if (auto scale = m_ctx.take_pixels_per_point_change()) m_ctx.set_pixels_per_point_now(*scale);
    float ppp = m_ctx.pixels_per_point();

    Fonts& fonts = m_ctx.fonts();
    if (fonts.needs_build(ppp)) {
        fonts.build(*io.Fonts, ppp);
        io.FontDefault = fonts.get(PROPORTIONAL, Fonts::DEFAULT_SIZE);
        io.FontGlobalScale = 1.0f / ppp;
        if (fonts_rebuilt) fonts_rebuilt();
    }
    m_ctx.textures().collect();

    const std::size_t held = m_deferred.size();
    std::vector<Event> events = std::exchange(m_deferred, {});
    events.insert(events.end(), std::make_move_iterator(raw.events.begin()), std::make_move_iterator(raw.events.end()));
    Trickled split = trickle(std::move(events));
    const bool held_back = only_held_back(held, split);
    m_deferred = std::move(split.later);
    raw.events = std::move(split.now);
    raw.pixels_per_point = ppp;
    m_last_had_events = !raw.events.empty() || !raw.dropped_files.empty() || raw.close_requested;

    app.raw_input_hook(m_ctx, raw);
    InputFrame input = InputFrame::next(m_previous, std::move(raw));
    m_previous = input;
    feed_toolkit(io, input, held_back);
    m_ctx.begin_frame(std::move(input));

    const bool pressed = std::any_of(m_ctx.input().events.begin(), m_ctx.input().events.end(), [](const Event& e) {
        const auto* b = std::get_if<PointerButtonEvent>(&e);
        return b != nullptr && b->pressed;
    });
    ImGui::NewFrame();
    m_ctx.memory().begin_frame();
    app.logic(m_ctx);
    app.ui(m_ctx);
    m_ctx.memory().end_frame(pressed);
    ImGui::Render();
    // A font size asked for the first time is baked before the next frame,
    // which must come even when nothing else happens.
    if (fonts.needs_build(m_ctx.pixels_per_point())) m_ctx.request_repaint();
    return ImGui::GetDrawData();
}

std::string FrameRunner::toolkit_settings() {
    ImGui::SetCurrentContext(m_imgui);
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    return std::string(text, size);
}

void FrameRunner::restore_toolkit_settings(const std::string& text) {
    ImGui::SetCurrentContext(m_imgui);
    ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
}

Cursor toolkit_cursor() {
    switch (ImGui::GetMouseCursor()) {
        case ImGuiMouseCursor_TextInput: return Cursor::Text;
        case ImGuiMouseCursor_Hand: return Cursor::PointingHand;
        case ImGuiMouseCursor_ResizeEW: return Cursor::ResizeHorizontal;
        case ImGuiMouseCursor_ResizeNS: return Cursor::ResizeVertical;
        default: return Cursor::Arrow;
    }
}

}  // namespace window
