/*
 * Records what GLFW reports about a window in the Collected struct behind the window's user
 * pointer. Keys, text, pointer, wheel and focus become events in the order GLFW calls back, while
 * dropped files, close requests and scale changes have fields of their own; whatever is recorded
 * also sets needs_frame. Key codes go through translate_key, which asks the keyboard layout first
 * and falls back to the key's position, and pointer positions go through to_points. The held
 * modifiers are shared state: key and button callbacks replace them, losing the focus clears them,
 * and the wheel callback reads them. Cursors stands apart and owns the pointer shapes.
 */
#include "window/glfw_input.hpp"

#include <GLFW/glfw3.h>

#include <string>

#include "window/context.hpp"

namespace window {

namespace {

// The user pointer must be set before a callback can run, since it is dereferenced unchecked.
Collected& of(GLFWwindow* w) { return *static_cast<Collected*>(glfwGetWindowUserPointer(w)); }

Modifiers modifiers_of(int mods) {
    Modifiers m;
    m.shift = (mods & GLFW_MOD_SHIFT) != 0;
    m.ctrl = (mods & GLFW_MOD_CONTROL) != 0;
    m.alt = (mods & GLFW_MOD_ALT) != 0;
    m.super = (mods & GLFW_MOD_SUPER) != 0;
    return m;
}

// Takes the character the layout types, unlike positional, which takes GLFW's key code. None tells
// translate_key to go on to positional.
Key punctuation(char c) {
    switch (c) {
        case '-': return Key::Minus;
        case '=': return Key::Equals;
        case '+': return Key::Plus;
        case ',': return Key::Comma;
        case '.': return Key::Period;
        case '/': return Key::Slash;
        case '\\': return Key::Backslash;
        case ';': return Key::Semicolon;
        case '\'': return Key::Quote;
        case '[': return Key::OpenBracket;
        case ']': return Key::CloseBracket;
        case '`': return Key::Backtick;
        default: return Key::None;
    }
}

// The ranges rely on letters, digits and function keys being consecutive in both enums: GLFW_KEY_C
// lies 2 after GLFW_KEY_A, which gives Key::A + 2, Key::C. Keypad keys give the same Key as their
// twins on the main block, so later code can't tell them apart.
Key positional(int k) {
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return Key(int(Key::A) + (k - GLFW_KEY_A));
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return Key(int(Key::Num0) + (k - GLFW_KEY_0));
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9) return Key(int(Key::Num0) + (k - GLFW_KEY_KP_0));
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12) return Key(int(Key::F1) + (k - GLFW_KEY_F1));
    switch (k) {
        case GLFW_KEY_ESCAPE: return Key::Escape;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: return Key::Enter;
        case GLFW_KEY_TAB: return Key::Tab;
        case GLFW_KEY_BACKSPACE: return Key::Backspace;
        case GLFW_KEY_INSERT: return Key::Insert;
        case GLFW_KEY_DELETE: return Key::Delete;
        case GLFW_KEY_HOME: return Key::Home;
        case GLFW_KEY_END: return Key::End;
        case GLFW_KEY_PAGE_UP: return Key::PageUp;
        case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
        case GLFW_KEY_LEFT: return Key::ArrowLeft;
        case GLFW_KEY_RIGHT: return Key::ArrowRight;
        case GLFW_KEY_UP: return Key::ArrowUp;
        case GLFW_KEY_DOWN: return Key::ArrowDown;
        case GLFW_KEY_SPACE: return Key::Space;
        case GLFW_KEY_MINUS:
        case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
        case GLFW_KEY_EQUAL: return Key::Equals;
        case GLFW_KEY_KP_ADD: return Key::Plus;
        case GLFW_KEY_COMMA: return Key::Comma;
        case GLFW_KEY_PERIOD:
        case GLFW_KEY_KP_DECIMAL: return Key::Period;
        case GLFW_KEY_SLASH:
        case GLFW_KEY_KP_DIVIDE: return Key::Slash;
        case GLFW_KEY_BACKSLASH: return Key::Backslash;
        case GLFW_KEY_SEMICOLON: return Key::Semicolon;
        case GLFW_KEY_APOSTROPHE: return Key::Quote;
        case GLFW_KEY_LEFT_BRACKET: return Key::OpenBracket;
        case GLFW_KEY_RIGHT_BRACKET: return Key::CloseBracket;
        case GLFW_KEY_GRAVE_ACCENT: return Key::Backtick;
        case GLFW_KEY_LEFT_SHIFT: return Key::LeftShift;
        case GLFW_KEY_RIGHT_SHIFT: return Key::RightShift;
        case GLFW_KEY_LEFT_CONTROL: return Key::LeftCtrl;
        case GLFW_KEY_RIGHT_CONTROL: return Key::RightCtrl;
        case GLFW_KEY_LEFT_ALT: return Key::LeftAlt;
        case GLFW_KEY_RIGHT_ALT: return Key::RightAlt;
        case GLFW_KEY_LEFT_SUPER: return Key::LeftSuper;
        case GLFW_KEY_RIGHT_SUPER: return Key::RightSuper;
        default: return Key::None;
    }
}

// The modifier a modifier key holds, so that its own press counts at once
// (GLFW reports the modifiers held before the event).
void track_modifier(Modifiers& m, Key key, bool down) {
    switch (key) {
        case Key::LeftShift:
        case Key::RightShift: m.shift = down; break;
        case Key::LeftCtrl:
        case Key::RightCtrl: m.ctrl = down; break;
        case Key::LeftAlt:
        case Key::RightAlt: m.alt = down; break;
        case Key::LeftSuper:
        case Key::RightSuper: m.super = down; break;
        default: break;
    }
}

// Screen coordinates times pixels_per_screen are physical pixels, and those divided by
// pixels_per_point are points. With 1 pixel per screen coordinate and 1.5 pixels per point, x =
// 300 becomes 200.
Vec2 to_points(const Collected& c, double x, double y) {
    float f = c.pixels_per_screen / c.pixels_per_point;
    return {float(x) * f, float(y) * f};
}

// A repeat counts as down, like a press, and is marked as a repeat in the event. A key without a
// translation is still queued, as Key::None.
void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    Collected& c = of(w);
    Key k = translate_key(key, scancode);
    bool down = action != GLFW_RELEASE;
    c.modifiers = modifiers_of(mods);
    // Must follow the line above, which replaces all four modifiers and would undo it.
    track_modifier(c.modifiers, k, down);
    c.events.push_back(KeyEvent{k, down, action == GLFW_REPEAT, c.modifiers});
    c.needs_frame = true;
}

// Encodes the code point as UTF-8. Control characters, DEL, surrogates and values past U+10FFFF
// are dropped without asking for a frame, which keeps TextEvent free of control characters and its
// UTF-8 valid.
void on_char(GLFWwindow* w, unsigned int codepoint) {
    if (codepoint < 0x20 || codepoint == 0x7f || codepoint > 0x10FFFF || (codepoint >= 0xD800 && codepoint <= 0xDFFF)) {
        return;
    }
    std::string utf8;
    if (codepoint < 0x80) {
        utf8 += char(codepoint);
    } else if (codepoint < 0x800) {
        // Two bytes: U+00E9 gives C3 A9.
        utf8 += char(0xC0 | (codepoint >> 6));
        utf8 += char(0x80 | (codepoint & 0x3F));
    } else if (codepoint < 0x10000) {
        // Three bytes: U+20AC gives E2 82 AC.
        utf8 += char(0xE0 | (codepoint >> 12));
        utf8 += char(0x80 | ((codepoint >> 6) & 0x3F));
        utf8 += char(0x80 | (codepoint & 0x3F));
    } else {
        // Four bytes: U+1F600 gives F0 9F 98 80.
        utf8 += char(0xF0 | (codepoint >> 18));
        utf8 += char(0x80 | ((codepoint >> 12) & 0x3F));
        utf8 += char(0x80 | ((codepoint >> 6) & 0x3F));
        utf8 += char(0x80 | (codepoint & 0x3F));
    }
    Collected& c = of(w);
    c.events.push_back(TextEvent{std::move(utf8)});
    c.needs_frame = true;
}

void on_cursor(GLFWwindow* w, double x, double y) {
    Collected& c = of(w);
    c.events.push_back(PointerMoved{to_points(c, x, y)});
    c.needs_frame = true;
}

void on_enter(GLFWwindow* w, int entered) {
    Collected& c = of(w);
    // Entering queues no event, because it brings no position; the pointer is known again with the
    // next PointerMoved.
    if (!entered) c.events.push_back(PointerGone{});
    c.needs_frame = true;
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
    PointerButton b;
    switch (button) {
        case GLFW_MOUSE_BUTTON_LEFT: b = PointerButton::Primary; break;
        case GLFW_MOUSE_BUTTON_RIGHT: b = PointerButton::Secondary; break;
        case GLFW_MOUSE_BUTTON_MIDDLE: b = PointerButton::Middle; break;
        case GLFW_MOUSE_BUTTON_4: b = PointerButton::Extra1; break;
        case GLFW_MOUSE_BUTTON_5: b = PointerButton::Extra2; break;
        // Further buttons have no PointerButton, and an index past the fifth would overrun the
        // buttons_down array of InputFrame.
        default: return;
    }
    Collected& c = of(w);
    double x = 0.0;
    double y = 0.0;
    // The button callback brings no position, so it is asked for here.
    glfwGetCursorPos(w, &x, &y);
    c.modifiers = modifiers_of(mods);
    c.events.push_back(PointerButtonEvent{to_points(c, x, y), b, action == GLFW_PRESS, c.modifiers});
    c.needs_frame = true;
}

// GLFW passes no modifiers with a scroll, so the event carries those that the last key, button or
// focus callback left.
void on_scroll(GLFWwindow* w, double dx, double dy) {
    Collected& c = of(w);
    // GLFW 3.3 tells no device apart: every wheel counts in lines.
    c.events.push_back(WheelEvent{WheelUnit::Line, {float(dx), float(dy)}, c.modifiers, WheelSource::Unknown});
    c.needs_frame = true;
}

void on_focus(GLFWwindow* w, int focused) {
    Collected& c = of(w);
    c.focused = focused != 0;
    // Otherwise a modifier let go while another window has the focus could still colour a later
    // wheel event.
    if (!c.focused) c.modifiers = {};
    c.events.push_back(FocusEvent{c.focused});
    c.needs_frame = true;
}

void on_drop(GLFWwindow* w, int count, const char** paths) {
    Collected& c = of(w);
    // GLFW frees the paths when the callback returns, so they are copied.
    for (int i = 0; i < count; ++i) c.dropped.push_back(DroppedFile{std::filesystem::path(std::string(paths[i]))});
    c.needs_frame = true;
}

// GLFW raises the window's close flag before this call. Lowering it again leaves close_requested
// as the only trace of the wish, so a loop testing GLFW's flag doesn't end by itself.
void on_close(GLFWwindow* w) {
    Collected& c = of(w);
    // The application decides in its next frame.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    c.close_requested = true;
    c.needs_frame = true;
}

// The new size is not recorded here, only that a frame is due.
void on_resize(GLFWwindow* w, int, int) { of(w).needs_frame = true; }
void on_refresh(GLFWwindow* w) { of(w).needs_frame = true; }

// The new scale is ignored and only flagged; pixels_per_point and pixels_per_screen keep their old
// values until someone else updates them.
void on_scale(GLFWwindow* w, float, float) {
    Collected& c = of(w);
    c.scale_changed = true;
    c.needs_frame = true;
}

}  // namespace

// GLFW must be initialised by now. A shape that can't be created stays null, as does a slot not
// filled here.
Cursors::Cursors() {
    m_shapes[std::size_t(Cursor::Arrow)] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
    m_shapes[std::size_t(Cursor::Text)] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    m_shapes[std::size_t(Cursor::PointingHand)] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
    m_shapes[std::size_t(Cursor::Crosshair)] = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
    // GLFW 3.3 has no open or closed hand: the pointing hand says "drag me" well enough.
    m_shapes[std::size_t(Cursor::Grab)] = m_shapes[std::size_t(Cursor::PointingHand)];
    m_shapes[std::size_t(Cursor::Grabbing)] = m_shapes[std::size_t(Cursor::PointingHand)];
    m_shapes[std::size_t(Cursor::ResizeHorizontal)] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    m_shapes[std::size_t(Cursor::ResizeVertical)] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
}

// Grab and Grabbing hold the same pointer as PointingHand, so destroying them too would destroy
// one cursor twice. A shape of its own for either must also be taken out of this exception. GLFW
// must still be running.
Cursors::~Cursors() {
    for (std::size_t i = 0; i < m_shapes.size(); ++i) {
        if (i == std::size_t(Cursor::Grab) || i == std::size_t(Cursor::Grabbing)) continue;
        if (m_shapes[i] != nullptr) glfwDestroyCursor(m_shapes[i]);
    }
}

// The caller keeps `current` for each window, so GLFW is called only on a change. A null shape
// makes GLFW show its default arrow.
void Cursors::show(GLFWwindow* window, Cursor c, Cursor& current) {
    // Done before the comparison, so that going from Arrow to Default is no change and `current`
    // never becomes Default here.
    if (c == Cursor::Default) c = Cursor::Arrow;
    if (c == current) return;
    current = c;
    glfwSetCursor(window, m_shapes[std::size_t(c)]);
}

// On a German layout the key at the US Y position arrives as GLFW_KEY_Y but is named "z", and so
// becomes Key::Z. Space, keypad and function keys lie outside the printable range and go by
// position.
Key translate_key(int glfw_key, int scancode) {
    // Printable keys by what the layout types, so Ctrl+Z is Z on every layout.
    bool printable = glfw_key > GLFW_KEY_SPACE && glfw_key <= GLFW_KEY_GRAVE_ACCENT;
    if (printable) {
        // Accepts names of a single byte. A letter such as é takes two in UTF-8, so that key falls
        // back to its US position, as does one GLFW has no name for.
        if (const char* name = glfwGetKeyName(glfw_key, scancode); name != nullptr && name[0] != 0 && name[1] == 0) {
            if (Key k = key_of_char(name[0]); k != Key::None) return k;
            if (Key k = punctuation(name[0]); k != Key::None) return k;
        }
    }
    return positional(glfw_key);
}

// Each call replaces the callback set before it. Events can arrive from here on, so the user
// pointer must already be in place. Without `drops`, dropped files are not collected.
void install_callbacks(GLFWwindow* window, bool drops) {
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetCursorPosCallback(window, on_cursor);
    glfwSetCursorEnterCallback(window, on_enter);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetWindowCloseCallback(window, on_close);
    glfwSetFramebufferSizeCallback(window, on_resize);
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetWindowContentScaleCallback(window, on_scale);
    if (drops) glfwSetDropCallback(window, on_drop);
}

}  // namespace window
