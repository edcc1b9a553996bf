// Windows of their own. Flow of a frame of one (inside the main window's):
//   made on first use (GL context shared with the main window, a toolkit
//   context sharing the font atlas, a painter of its own, hints to the
//   window manager) -> title, size and raise -> its collected input as a
//   frame -> toolkit frame with ctx reading that input -> contents ->
//   shortcuts left untaken passed on -> painted and swapped in its own GL
//   context -> the main window's GL and toolkit contexts current again.
#include "window/secondary_host.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "diag/diag.hpp"
#include "window/access_file.hpp"
#include "window/context.hpp"
#include "window/frame.hpp"
#include "window/gl_painter.hpp"
#include "window/glfw_input.hpp"
#include "window/x11_hints.hpp"

namespace window {

struct SecondaryHost::Window {
    std::string id;
    std::string title;
    GLFWwindow* window = nullptr;
    Collected collected;
    ImGuiContext* imgui = nullptr;
    std::unique_ptr<GlPainter> painter;
    InputFrame previous;
    std::vector<Event> deferred;
    int asked_w = 0;  // screen coordinates last asked for
    int asked_h = 0;
    Cursor cursor = Cursor::Default;
    bool drawn = false;
    bool had_events = false;
    bool shown = false;
};

namespace {

SecondaryHost* g_host = nullptr;

// Physical pixels per GLFW screen coordinate of the main window.
float pixels_per_screen(GLFWwindow* main) {
    int fb_w = 0;
    int fb_h = 0;
    int win_w = 0;
    int win_h = 0;
    glfwGetFramebufferSize(main, &fb_w, &fb_h);
    glfwGetWindowSize(main, &win_w, &win_h);
    const float per = win_w > 0 && fb_w > 0 ? float(fb_w) / float(win_w) : 1.0f;
    return std::isfinite(per) && per > 0.0f ? per : 1.0f;
}

// The inner size in screen coordinates of `points` at `pixels_per_point`.
std::pair<int, int> screen_size(Vec2 points, float pixels_per_point, float per_screen) {
    const auto side = [&](float p) { return std::max(1, int(std::lround(std::lround(p * pixels_per_point) / per_screen))); };
    return {side(points.x), side(points.y)};
}

// Restores the toolkit's and GL's current contexts on every path out.
struct Current {
    ImGuiContext* imgui;
    GLFWwindow* gl;
    Current() : imgui(ImGui::GetCurrentContext()), gl(glfwGetCurrentContext()) {}
    ~Current() {
        glfwMakeContextCurrent(gl);
        ImGui::SetCurrentContext(imgui);
    }
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;
};

// Gives ctx its own input back however the contents end.
struct Borrowed {
    Context& ctx;
    InputFrame& input;
    Cursor& cursor;
    Borrowed(Context& c, InputFrame& i, Cursor& k) : ctx(c), input(i), cursor(k) { ctx.swap_window(input, cursor); }
    ~Borrowed() { ctx.swap_window(input, cursor); }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
};

}  // namespace

SecondaryHost::SecondaryHost(HostSetup setup) : m_setup(std::move(setup)) { g_host = this; }

SecondaryHost::~SecondaryHost() {
    for (auto& w : m_windows) close(*w);
    m_windows.clear();
    if (g_host == this) g_host = nullptr;
}

bool SecondaryHost::needs_frame() const {
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [](const auto& w) { return w->collected.needs_frame || !w->deferred.empty(); });
}

bool SecondaryHost::had_events() const {
    return std::any_of(m_windows.begin(), m_windows.end(), [](const auto& w) { return w->had_events; });
}

void SecondaryHost::end_frame() {
    for (auto& w : m_windows) {
        if (!w->drawn) close(*w);
    }
    std::erase_if(m_windows, [](const auto& w) { return w->window == nullptr; });
    for (auto& w : m_windows) w->drawn = false;
}

void SecondaryHost::close(Window& w) {
    if (w.window == nullptr) return;
    {
        const Current back;
        glfwMakeContextCurrent(w.window);
        ImGui::SetCurrentContext(w.imgui);
        w.painter.reset();
        ImGui::DestroyContext(w.imgui);
        w.imgui = nullptr;
    }
    glfwDestroyWindow(w.window);
    w.window = nullptr;
    // The main window takes the keyboard back where no window manager does it.
    if (m_setup.main != nullptr) glfwFocusWindow(m_setup.main);
}

SecondaryHost::Window* SecondaryHost::open(const SecondaryLook& look, float pixels_per_point) {
    auto w = std::make_unique<Window>();
    w->id = std::string(look.id);
    w->title = std::string(look.title);
    const float per_screen = pixels_per_screen(m_setup.main);
    const auto [sw, sh] = screen_size(look.inner_size, pixels_per_point, per_screen);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, m_setup.app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, m_setup.app_name.c_str());
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, m_setup.gl_major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, m_setup.gl_minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, m_setup.core ? GLFW_OPENGL_CORE_PROFILE : GLFW_OPENGL_ANY_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, m_setup.core ? GLFW_TRUE : GLFW_FALSE);
    w->window = glfwCreateWindow(sw, sh, w->title.c_str(), nullptr, m_setup.main);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    if (w->window == nullptr) {
        diag::log(fmt::format("window: the window \"{}\" could not be made", w->id));
        return nullptr;
    }
    {
        const Current back;
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        glfwMakeContextCurrent(w->window);
        glfwSwapInterval(0);  // the main window's swap paces the frames
        w->imgui = ImGui::CreateContext(atlas);
        ImGui::SetCurrentContext(w->imgui);
        configure_toolkit(ImGui::GetIO());
        auto painter = GlPainter::start_shared(m_setup.glsl);
        if (!painter) {
            diag::log(fmt::format("window: the window \"{}\" cannot be painted: {}", w->id, painter.error()));
            ImGui::DestroyContext(w->imgui);
            glfwMakeContextCurrent(back.gl);
            glfwDestroyWindow(w->window);
            return nullptr;
        }
        w->painter = std::move(painter).value();
    }
    w->asked_w = sw;
    w->asked_h = sh;
    w->collected.focused = false;
    w->collected.pixels_per_point = pixels_per_point;
    w->collected.pixels_per_screen = per_screen;
    glfwSetWindowUserPointer(w->window, &w->collected);
    install_callbacks(w->window, false);
    hint_window_manager(w->window, m_setup.main);
    // Centred over the main window, its top inside it.
    int mx = 0;
    int my = 0;
    int mw = 0;
    int mh = 0;
    glfwGetWindowPos(m_setup.main, &mx, &my);
    glfwGetWindowSize(m_setup.main, &mw, &mh);
    glfwSetWindowPos(w->window, mx + (mw - sw) / 2, my + std::max(0, (mh - sh) / 2));
    m_windows.push_back(std::move(w));
    return m_windows.back().get();
}

std::optional<SecondaryShown> SecondaryHost::draw(Context& ctx, const SecondaryLook& look,
                                                  const std::function<void()>& contents) {
    const float ppp = ctx.pixels_per_point();
    Window* w = nullptr;
    for (auto& each : m_windows)
        if (each->id == look.id) w = each.get();
    const bool made = w == nullptr;
    if (made) w = open(look, ppp);
    if (w == nullptr) return std::nullopt;
    w->drawn = true;
    if (w->title != look.title) {
        w->title = std::string(look.title);
        glfwSetWindowTitle(w->window, w->title.c_str());
    }
    // A new size keeps the window's top-left corner where it is.
    const auto [sw, sh] = screen_size(look.inner_size, ppp, w->collected.pixels_per_screen);
    if (sw != w->asked_w || sh != w->asked_h) {
        w->asked_w = sw;
        w->asked_h = sh;
        glfwSetWindowSize(w->window, sw, sh);
    }
    // Shown once the main window is, so that it opens above it also where
    // no window manager keeps it there (the first frame paints before the
    // main window shows).
    if (!w->shown) {
        if (glfwGetWindowAttrib(m_setup.main, GLFW_VISIBLE)) {
            glfwShowWindow(w->window);
            w->shown = true;
        }
    } else if (look.raise && !made) {
        glfwShowWindow(w->window);
        glfwFocusWindow(w->window);
    }

    int fb_w = 0;
    int fb_h = 0;
    int win_w = 0;
    int win_h = 0;
    glfwGetFramebufferSize(w->window, &fb_w, &fb_h);
    glfwGetWindowSize(w->window, &win_w, &win_h);
    if (win_w > 0 && fb_w > 0) w->collected.pixels_per_screen = float(fb_w) / float(win_w);
    w->collected.pixels_per_point = ppp;

    RawInput raw;
    const std::size_t held = w->deferred.size();
    std::vector<Event> events = std::exchange(w->deferred, {});
    for (Event& e : std::exchange(w->collected.events, {})) events.push_back(std::move(e));
    Trickled split = trickle(std::move(events));
    const bool held_back = only_held_back(held, split);
    w->deferred = std::move(split.later);
    raw.events = std::move(split.now);
    raw.focused = w->collected.focused;
    raw.screen = Rect{{0.0f, 0.0f}, {fb_w / ppp, fb_h / ppp}};
    raw.pixels_per_point = ppp;
    raw.time = ctx.time();
    SecondaryShown shown;
    shown.close_requested = std::exchange(w->collected.close_requested, false);
    w->collected.needs_frame = !w->shown;  // another frame, to show it
    // A close asks for the frame that no longer draws the window.
    w->had_events = !raw.events.empty() || shown.close_requested;
    InputFrame input = InputFrame::next(w->previous, std::move(raw));
    w->previous = input;

    const Current back;
    ImGuiIO& main_io = ImGui::GetIO();
    ImFont* font = main_io.FontDefault;
    const float font_scale = main_io.FontGlobalScale;
    const ImGuiStyle style = ImGui::GetStyle();
    auto* clipboard_get = main_io.GetClipboardTextFn;
    auto* clipboard_set = main_io.SetClipboardTextFn;
    void* clipboard = main_io.ClipboardUserData;
    ImGui::SetCurrentContext(w->imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.FontDefault = font;
    io.FontGlobalScale = font_scale;
    io.GetClipboardTextFn = clipboard_get;
    io.SetClipboardTextFn = clipboard_set;
    io.ClipboardUserData = clipboard;
    ImGui::GetStyle() = style;
    feed_toolkit(io, input, held_back);
    ImGui::NewFrame();
    Cursor cursor = Cursor::Default;
    {
        const Borrowed borrowed(ctx, input, cursor);
        ctx.access().set_window(w->id);
        if (contents) contents();
        ctx.access().set_window({});
    }
    ImGui::Render();
    if (m_setup.access_file) AccessFile::note_window(ctx.access(), w->id, w->title, w->collected.focused);
    const Cursor shape = cursor == Cursor::Default ? toolkit_cursor() : cursor;
    // Menu shortcuts (Ctrl+Q, Ctrl+comma ...) are the program's, whichever
    // window is in front; inside a text field they are the field's.
    if (!io.WantTextInput && m_setup.main_input != nullptr) {
        for (const Event& e : input.events) {
            const auto* k = std::get_if<KeyEvent>(&e);
            if (k == nullptr || !k->pressed || !(k->modifiers.ctrl || k->modifiers.super)) continue;
            m_setup.main_input->events.push_back(*k);
            KeyEvent up = *k;
            up.pressed = false;
            up.repeat = false;
            m_setup.main_input->events.push_back(up);
            m_setup.main_input->needs_frame = true;
        }
    }
    glfwMakeContextCurrent(w->window);
    w->painter->paint(ImGui::GetDrawData(), look.clear, fb_w, fb_h);
    glfwSwapBuffers(w->window);
    if (m_setup.cursors != nullptr) m_setup.cursors->show(w->window, shape, w->cursor);
    shown.focused = w->collected.focused;
    return shown;
}

bool secondary_windows() { return g_host != nullptr; }

std::optional<SecondaryShown> secondary(Context& ctx, const SecondaryLook& look,
                                        const std::function<void()>& contents) {
    if (g_host == nullptr) return std::nullopt;
    return g_host->draw(ctx, look, contents);
}

}  // namespace window
