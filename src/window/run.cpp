// The GLFW event loop. Flow of run():
//   glfwInit -> window with an OpenGL 3 context (3.3 core, else 3.2, else 3.0)
//   -> toolkit and painter -> creation callback -> loop:
//        sleep until input, a due repaint, a close, or the next save
//        frame: raw input -> hook -> logic -> ui -> paint -> screenshots
//               -> swap -> commands (close, title, ...)
//   -> last save -> on_exit -> application, painter, toolkit, window released.
#include "window/run.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include <fmt/format.h>
#include <imgui.h>

#include "diag/diag.hpp"
#include "folders/folders.hpp"
#include "libraries/libraries.hpp"
#include "platform/main_queue.hpp"
#include "window/access_file.hpp"
#include "window/frame.hpp"
#include "window/gl_painter.hpp"
#include "window/glfw_input.hpp"
#include "window/secondary_host.hpp"

namespace window {

namespace {

// GLFW reports errors through a callback without user data; the loop runs on
// the main thread only.
std::string g_last_error;

// GLFW calls report failure only as null or false, so the text is kept here for run() and
// make_window() to put in their own errors.
void on_glfw_error(int code, const char* description) {
    g_last_error = description != nullptr ? description : "unknown error";
    diag::log(fmt::format("window: GLFW error {:#x}: {}", code, g_last_error));
}

struct GlVersion {
    int major;
    int minor;
    bool core;
    const char* glsl;
};
// Tried from first to last by make_window(). Each entry pairs a context version with the shader
// version line that the painter is then started with.
constexpr GlVersion GL_VERSIONS[] = {
    {3, 3, true, "#version 330 core"},
    {3, 2, true, "#version 150"},
    {3, 0, false, "#version 130"},
};

// Wakes the loop from any thread, and never after GLFW has ended.
struct Waker {
    // Held while the event is posted, so end() cannot return while another thread is still inside
    // GLFW.
    std::mutex mutex;
    bool alive = true;

    void wake() {
        std::lock_guard lock(mutex);
        if (alive) glfwPostEmptyEvent();
    }
    void end() {
        std::lock_guard lock(mutex);
        alive = false;
    }
};

// A scale outside 0.5 to 8, or a non-finite one, is replaced by 1 rather than clamped: 9 gives 1,
// not 8.
float sane_scale(float s) { return std::isfinite(s) && s >= 0.5f && s <= 8.0f ? s : 1.0f; }

float monitor_scale() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return 1.0f;
    float x = 1.0f;
    float y = 1.0f;
    glfwGetMonitorContentScale(monitor, &x, &y);
    return sane_scale(x);
}

// The inner size that fits the primary monitor's work area (the screen less
// the panels and docks) with the window's frame around it, in screen
// coordinates; none without a monitor.
std::optional<std::pair<int, int>> work_area_room(GLFWwindow* window) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (monitor == nullptr) return std::nullopt;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    // A work area of 1920 × 1040 with a frame of 1 left, 1 right, 30 above and 1 below leaves 1918
    // × 1009. The lower bound of 1 keeps the result a valid window size.
    return std::pair{std::max(1, w - left - right), std::max(1, h - top - bottom)};
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The toolkit hands back its ClipboardUserData as the first argument; run() sets that to the main
// window.
const char* clipboard_get(void* window) { return glfwGetClipboardString(static_cast<GLFWwindow*>(window)); }
void clipboard_set(void* window, const char* text) { glfwSetClipboardString(static_cast<GLFWwindow*>(window), text); }

// Owns the window and everything that lives with it for one run. GLFW's callbacks and the
// application leave work in m_collected, m_repaint and the context's command list; run() decides
// when to wake, and frame() consumes what has gathered.
class Loop {
public:
    Loop(const Options& options, const AppCreator& create) : m_options(options), m_create(create) {}
    util::Result<RunEnd, std::string> run();
    // Only leaves a note: the next frame passes the request to the application, which may still
    // cancel it.
    void request_close() {
        m_collected.close_requested = true;
        m_collected.needs_frame = true;
    }
    // One turn while another loop holds the main thread: the window's
    // events, the queue and a due frame, as the loop does between waits.
    void turn() {
        // The application is null until its creation callback has returned, so a nested loop
        // started in that callback gets no turns; frame() would dereference it.
        if (m_quit || !m_app) return;
        glfwPollEvents();
        platform::main_queue::drain();
        const Clock::time_point now = Clock::now();
        bool due = m_collected.needs_frame || m_runner->has_deferred() || m_close_pending || secondary_input();
        // take_due() stands on the left so that it runs even when a frame is due anyway. Swapped,
        // the short circuit would leave the request in place and cause a second frame.
        due = m_repaint->take_due(now) || due;
        if (due) around([&] { frame(now); });
    }

private:
    bool secondary_input() const { return m_host && m_host->needs_frame(); }
    // The hook must run the work before it returns: callers capture locals by reference and use
    // the results straight afterwards.
    void around(const std::function<void()>& work) {
        if (m_options.around_event) {
            m_options.around_event(work);
        } else {
            work();
        }
    }
    bool make_window();
    void frame(Clock::time_point now);
    void carry_out(std::vector<Command>& commands, bool& cancel_close);
    void save();
    void toggle_fullscreen(bool on);

    // References, so both arguments must outlive the loop; run() below keeps the Loop as a local
    // for that span.
    const Options& m_options;
    const AppCreator& m_create;
    GLFWwindow* m_window = nullptr;
    const char* m_glsl = nullptr;
    GlVersion m_gl = GL_VERSIONS[0];
    Collected m_collected;
    // Shared with the wake callbacks, which other threads may still hold through a Repainter after
    // this Loop is gone.
    std::shared_ptr<Waker> m_waker = std::make_shared<Waker>();
    std::shared_ptr<RepaintState> m_repaint;
    std::optional<Storage> m_storage;
    std::unique_ptr<FrameRunner> m_runner;
    std::unique_ptr<GlPainter> m_painter;
    std::unique_ptr<App> m_app;
    std::unique_ptr<Cursors> m_cursors;
    std::optional<AccessFile> m_access_file = AccessFile::from_env();  // for tests that drive the real window
    std::unique_ptr<SecondaryHost> m_host;
    Cursor m_cursor = Cursor::Default;
    Clock::time_point m_start;
    Clock::time_point m_last_save;
    // Empty until the first frame, so the frame floor cannot hold that one back.
    std::optional<Clock::time_point> m_last_frame;
    // The shortest time between repaints, about 60 a second until run() learns the monitor's
    // refresh rate.
    Clock::duration m_frame_floor = std::chrono::microseconds(16667);
    bool m_shown = false;
    bool m_quit = false;
    bool m_close_pending = false;
    // Frames still to be painted after the last input; frame() counts it down.
    int m_settle = 0;
    float m_scale = 1.0f;
    int m_windowed[4] = {0, 0, 0, 0};  // position and size before full screen
};

// Creates the window with the best context it can get, then corrects its size in three steps: from
// pixels to screen coordinates, down to what the GPU paints, and down to the work area if asked.
// On failure it logs the reason and leaves m_window null, so the caller has only GLFW to end.
bool Loop::make_window() {
    // Created hidden; frame() shows it after the first swap, so that no unpainted window appears.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, m_options.app_name.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, m_options.app_name.c_str());
    int width = std::max(1, int(std::lround(m_options.inner_size.x * m_scale)));
    int height = std::max(1, int(std::lround(m_options.inner_size.y * m_scale)));
    // Hints stay set between calls, so each attempt sets all four again; otherwise the 3.0 attempt
    // would inherit the core profile of the one before.
    for (const GlVersion& v : GL_VERSIONS) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, v.major);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, v.minor);
        glfwWindowHint(GLFW_OPENGL_PROFILE, v.core ? GLFW_OPENGL_CORE_PROFILE : GLFW_OPENGL_ANY_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, v.core ? GLFW_TRUE : GLFW_FALSE);
        m_window = glfwCreateWindow(width, height, m_options.title.c_str(), nullptr, nullptr);
        if (m_window != nullptr) {
            m_glsl = v.glsl;
            m_gl = v;
            break;
        }
    }
    if (m_window == nullptr) {
        // The window start fails the run with this text.
        diag::library_error(diag::window_target,
                            fmt::format("Exiting because of error: no OpenGL 3 window could be made: {}", g_last_error));
        return false;
    }
    glfwMakeContextCurrent(m_window);
    glfwSwapInterval(1);

    // Where screen coordinates are not pixels (a scaled desktop), the size
    // asked for in pixels must be given in screen coordinates.
    int fb_w = 0;
    int fb_h = 0;
    glfwGetFramebufferSize(m_window, &fb_w, &fb_h);
    // Framebuffer pixels per screen coordinate. If 800 was asked for and the framebuffer is 1600
    // wide, this is 2 and the window is resized to 400 units, which gives the 800 pixels wanted.
    float per_screen = fb_w > 0 ? float(fb_w) / float(width) : 1.0f;
    if (!std::isfinite(per_screen) || per_screen <= 0.0f) per_screen = 1.0f;

    // A window larger than the GPU can paint (KAVRIK_SCALE=4 asks for
    // 19200 × 10800 pixels) would stay black: it is made as large as can be
    // painted, keeping its shape.
    GLint viewport[2] = {0, 0};
    GLint renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    // A limit the driver reports as zero is taken as the size asked for, so it restricts nothing.
    int max_w = std::min(viewport[0] > 0 ? viewport[0] : width, renderbuffer > 0 ? renderbuffer : width);
    int max_h = std::min(viewport[1] > 0 ? viewport[1] : height, renderbuffer > 0 ? renderbuffer : height);
    bool resize = per_screen != 1.0f;
    if (width > max_w || height > max_h) {
        // The tighter side sets one factor for both. With a limit of 8192 each way, 16384 × 8192
        // gives min(0.5, 1) = 0.5 and becomes 8192 × 4096.
        double fit = std::min(double(max_w) / width, double(max_h) / height);
        int w = std::max(1, int(width * fit));
        int h = std::max(1, int(height * fit));
        diag::log(fmt::format("window: {} × {} pixels is more than the GPU paints; the window is {} × {}", width,
                              height, w, h));
        width = w;
        height = h;
        resize = true;
    }
    int screen_w = int(std::lround(width / per_screen));
    int screen_h = int(std::lround(height / per_screen));
    int min_w = int(std::lround(m_options.min_inner_size.x * m_scale / per_screen));
    int min_h = int(std::lround(m_options.min_inner_size.y * m_scale / per_screen));
    // Here each side is cut on its own, so the shape may change: 2400 × 900 in a room of 1918 ×
    // 1009 becomes 1918 × 900.
    if (m_options.fit_work_area) {
        if (std::optional<std::pair<int, int>> room = work_area_room(m_window)) {
            if (screen_w > room->first || screen_h > room->second) {
                diag::log(fmt::format("window: {} × {} is more than the screen's work area; the window is {} × {}",
                                      screen_w, screen_h, std::min(screen_w, room->first),
                                      std::min(screen_h, room->second)));
                screen_w = std::min(screen_w, room->first);
                screen_h = std::min(screen_h, room->second);
                resize = true;
            }
            // The minimum must not exceed the size just chosen, or the limits set below would ask
            // for a window larger than the screen has room for.
            min_w = std::min(min_w, screen_w);
            min_h = std::min(min_h, screen_h);
        }
    }
    if (resize) glfwSetWindowSize(m_window, screen_w, screen_h);
    m_collected.pixels_per_screen = per_screen;
    m_collected.pixels_per_point = m_scale;
    glfwSetWindowSizeLimits(m_window, min_w, min_h, GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (m_options.icon && !m_options.icon->empty()) {
        GLFWimage icon{int(m_options.icon->width), int(m_options.icon->height),
                       const_cast<unsigned char*>(m_options.icon->rgba.data())};
        // GLFW copies the pixels before returning and does not write to them, so the cast is sound
        // and the local struct may go out of scope.
        glfwSetWindowIcon(m_window, 1, &icon);
    }
    // The window keeps this address, so the Loop must not move while the window exists.
    glfwSetWindowUserPointer(m_window, &m_collected);
    install_callbacks(m_window, m_options.drag_and_drop);
    return true;
}

// Stores the application's state, then the toolkit's, and flushes both together. A failed flush is
// only logged, and the save time still advances, so the next attempt waits a full interval instead
// of repeating on every turn of the loop.
void Loop::save() {
    if (!m_storage || !m_app) return;
    m_app->save(*m_storage);
    if (m_app->persist_memory()) m_storage->set_string("imgui", m_runner->toolkit_settings());
    if (auto flushed = m_storage->flush(); !flushed) diag::log(fmt::format("window storage: {}", flushed.error()));
    m_last_save = Clock::now();
}

// Asking for the state already in force does nothing. That matters when entering: a second request
// would otherwise overwrite the remembered position and size with those of the full screen.
void Loop::toggle_fullscreen(bool on) {
    GLFWmonitor* current = glfwGetWindowMonitor(m_window);
    if (on && current == nullptr) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode == nullptr) return;
        glfwGetWindowPos(m_window, &m_windowed[0], &m_windowed[1]);
        glfwGetWindowSize(m_window, &m_windowed[2], &m_windowed[3]);
        glfwSetWindowMonitor(m_window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else if (!on && current != nullptr) {
        glfwSetWindowMonitor(m_window, nullptr, m_windowed[0], m_windowed[1], m_windowed[2], m_windowed[3], 0);
    }
}

// cancel_close is set but never cleared here, so the caller can pass one flag through several
// calls and any cancel among them counts.
void Loop::carry_out(std::vector<Command>& commands, bool& cancel_close) {
    for (Command& c : commands) {
        switch (c.kind) {
            case Command::Kind::Close:
                // Does not quit at once: the flag becomes a close request in the next frame, where
                // the application can still cancel. The repaint request makes sure that frame
                // comes.
                m_close_pending = true;
                m_repaint->request_at(Clock::now());
                break;
            case Command::Kind::CancelClose: cancel_close = true; break;
            case Command::Kind::Title: glfwSetWindowTitle(m_window, c.text.c_str()); break;
            case Command::Kind::Focus:
                glfwShowWindow(m_window);
                glfwFocusWindow(m_window);
                break;
            case Command::Kind::Minimize: glfwIconifyWindow(m_window); break;
            case Command::Kind::Maximize:
                // Works as a toggle: a window already maximized is restored.
                if (glfwGetWindowAttrib(m_window, GLFW_MAXIMIZED)) {
                    glfwRestoreWindow(m_window);
                } else {
                    glfwMaximizeWindow(m_window);
                }
                break;
            case Command::Kind::Fullscreen: toggle_fullscreen(c.flag); break;
            case Command::Kind::CopyText: glfwSetClipboardString(m_window, c.text.c_str()); break;
            case Command::Kind::Screenshot: break;  // taken while painting
        }
    }
}

// Paints one frame. Scale and sizes are settled first, the collected input is moved into a
// RawInput, the runner turns it into draw data, and the painter shows it. Window commands are
// carried out only after the swap, followed by the screenshot callbacks, the close decision and
// any request for a further frame.
void Loop::frame(Clock::time_point now) {
    Context& ctx = m_runner->ctx();
    if (m_collected.scale_changed) {
        m_collected.scale_changed = false;
        // A scale fixed in the options is not replaced by the desktop's.
        if (!m_options.pixels_per_point) {
            float x = 1.0f;
            float y = 1.0f;
            glfwGetWindowContentScale(m_window, &x, &y);
            ctx.set_pixels_per_point(sane_scale(x));
        }
    }
    // Applied before the scale is read below, so input, layout and painting in this frame agree on
    // one value.
    if (auto s = ctx.take_pixels_per_point_change()) ctx.set_pixels_per_point_now(*s);
    float ppp = ctx.pixels_per_point();

    int fb_w = 0;
    int fb_h = 0;
    int win_w = 0;
    int win_h = 0;
    glfwGetFramebufferSize(m_window, &fb_w, &fb_h);
    glfwGetWindowSize(m_window, &win_w, &win_h);
    // A window without area, such as a minimized one, keeps the last ratio instead of dividing by
    // zero or storing 0.
    if (win_w > 0 && fb_w > 0) m_collected.pixels_per_screen = float(fb_w) / float(win_w);

    RawInput raw;
    // Leaves an empty list behind, so events arriving while the frame runs are collected for the
    // next one.
    raw.events = std::exchange(m_collected.events, {});
    raw.dropped_files = std::exchange(m_collected.dropped, {});
    raw.focused = m_collected.focused;
    raw.close_requested = m_collected.close_requested || m_close_pending;
    raw.screen = Rect{{0.0f, 0.0f}, {fb_w / ppp, fb_h / ppp}};
    raw.time = seconds(now - m_start);
    // Cleared before the application runs: a close or frame requested during its logic then
    // survives to the next frame instead of being wiped.
    m_collected.close_requested = false;
    m_close_pending = false;
    m_collected.needs_frame = false;
    // Kept apart because raw is moved into the runner below, while the decision to quit comes at
    // the end.
    bool close_requested = raw.close_requested;

    ImDrawData* data = m_runner->frame(*m_app, std::move(raw), [this] { m_painter->fonts_changed(); });
    if (m_access_file) m_access_file->write(ctx.access(), m_runner->has_deferred() || secondary_input());
    if (m_host) m_host->end_frame();
    m_collected.pixels_per_point = ctx.pixels_per_point();
    std::vector<Command> commands = ctx.take_commands();
    Color32 clear = m_app->clear_color();
    m_painter->paint(data, clear, fb_w, fb_h);
    std::vector<std::pair<ScreenshotFn, util::Result<ColorImage, std::string>>> shots;
    // Pictures are captured from this frame's draw data, but their callbacks wait until the swap
    // and the commands are done, so nothing they change can reach the picture.
    for (Command& c : commands) {
        if (c.kind != Command::Kind::Screenshot || !c.screenshot) continue;
        shots.emplace_back(std::move(c.screenshot), m_painter->capture(data, clear, fb_w, fb_h));
    }
    glfwSwapBuffers(m_window);
    if (!m_shown && m_options.visible) {
        glfwShowWindow(m_window);
        m_shown = true;
    }
    // The application's own cursor wins; the toolkit's is used when the application left the
    // default.
    m_cursors->show(m_window, ctx.cursor() == Cursor::Default ? toolkit_cursor() : ctx.cursor(), m_cursor);

    bool cancel_close = false;
    carry_out(commands, cancel_close);
    for (auto& [done, image] : shots) done(ctx, image);
    for (Command& c : ctx.take_commands()) {
        // Commands of the screenshot callbacks (a close, usually).
        std::vector<Command> one{std::move(c)};
        carry_out(one, cancel_close);
    }
    // Decided after both rounds of commands, so a cancel from a screenshot callback counts too.
    if (close_requested && !cancel_close) m_quit = true;

    // The toolkit settles hover and layout a frame or two after input.
    if (m_runner->last_had_events() || (m_host && m_host->had_events())) {
        // A frame with input sets 2 and asks for another; the next quiet frame lowers it to 1 and
        // asks again; the one after reaches 0 and asks for none. Input is thus followed by two
        // extra frames.
        m_settle = 2;
    } else if (m_settle > 0) {
        --m_settle;
    }
    if (m_settle > 0 || m_runner->has_deferred()) m_repaint->request_at(Clock::now());
    ctx.end_frame();
}

// Starts GLFW, builds the parts in order of need, runs the loop and takes everything down again.
// An error is returned only when the libraries or GLFW do not start. A missing window or painter
// is logged and gives a RunEnd in which `created` was not set here. Once the window exists,
// success and failure share the same release steps at the end.
util::Result<RunEnd, std::string> Loop::run() {
    if (auto opened = libraries::open_window(); !opened) return util::fail(opened.error());
    glfwSetErrorCallback(on_glfw_error);
    // Drops the text of an earlier run, so that it cannot be reported as this one's.
    g_last_error.clear();
    if (!glfwInit()) {
        return util::fail(g_last_error.empty() ? std::string("the window system did not start") : g_last_error);
    }
    m_scale = m_options.pixels_per_point ? sane_scale(*m_options.pixels_per_point) : monitor_scale();
    RunEnd end;
    if (!make_window()) {
        glfwTerminate();
        return end;
    }
    if (m_options.persistence) {
        auto folder = m_options.storage_folder ? m_options.storage_folder : default_storage_folder();
        if (folder) m_storage.emplace(*folder);
    }
    // A local copy for the callbacks to capture by value, so they hold the Waker itself and not
    // this Loop.
    auto waker = m_waker;
    m_repaint = std::make_shared<RepaintState>([waker] { waker->wake(); });
    platform::main_queue::set_waker([waker] { waker->wake(); });
    platform::main_queue::set_turn([this] { turn(); });
    m_runner = std::make_unique<FrameRunner>(Textures::Backend::OpenGL, m_repaint,
                                             m_storage ? &*m_storage : nullptr, m_scale);
    // GetIO() works on the current context, so the runner's must be selected before the clipboard
    // is connected.
    ImGui::SetCurrentContext(m_runner->imgui());
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = m_window;
    io.GetClipboardTextFn = clipboard_get;
    io.SetClipboardTextFn = clipboard_set;
    auto painter = GlPainter::start(m_glsl);
    // Without a painter the application is never created, and control falls through to the release
    // steps.
    if (!painter) {
        diag::library_error(diag::window_target, fmt::format("Exiting because of error: {}", painter.error()));
    } else {
        m_painter = std::move(painter).value();
        m_cursors = std::make_unique<Cursors>();
        HostSetup setup;
        setup.main = m_window;
        setup.main_input = &m_collected;
        setup.cursors = m_cursors.get();
        setup.gl_major = m_gl.major;
        setup.gl_minor = m_gl.minor;
        setup.core = m_gl.core;
        setup.glsl = m_glsl;
        setup.app_name = m_options.app_name;
        setup.access_file = m_access_file.has_value();
        m_host = std::make_unique<SecondaryHost>(std::move(setup));
        CreationContext creation{m_runner->ctx(), m_storage ? &*m_storage : nullptr, GlPainter::renderer()};
        around([&] { m_app = m_create(creation); });
    }
    if (m_app) {
        end.created = true;
        // Possible only now, because the application itself decides whether the toolkit's settings
        // persist; save() asks the same question.
        if (m_storage && m_app->persist_memory()) {
            if (auto ini = m_storage->get_string("imgui")) m_runner->restore_toolkit_settings(*ini);
        }
        m_start = Clock::now();
        m_last_save = m_start;
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            const GLFWvidmode* mode = glfwGetVideoMode(monitor);
            // At 144 Hz the floor becomes about 6.9 ms. A rate outside 30 to 500 is not used, and
            // the default of 16.667 ms stays.
            if (mode != nullptr && mode->refreshRate >= 30 && mode->refreshRate <= 500)
                m_frame_floor = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mode->refreshRate));
        }
        while (!m_quit) {
            Clock::time_point now = Clock::now();
            // Only looked at, not taken: the request has to survive the wait until take_due()
            // clears it for a frame.
            std::optional<Clock::time_point> wake = m_repaint->peek();
            // An animation asks for the next frame at once; where the swap
            // does not wait for the display (a software renderer, a virtual
            // screen) it would paint as fast as the processor allows. Input
            // still paints at once.
            if (wake && m_last_frame) wake = std::max(*wake, *m_last_frame + m_frame_floor);
            if (m_collected.needs_frame || m_runner->has_deferred() || m_close_pending || secondary_input()) wake = now;
            if (platform::main_queue::polling()) {
                const Clock::time_point poll_at = now + platform::main_queue::POLL_PERIOD;
                // While the main queue wants polling, sleep is cut to at most one poll period,
                // whatever else is due.
                wake = wake ? std::min(*wake, poll_at) : poll_at;
            }
            double interval = m_app->auto_save_interval();
            std::optional<Clock::time_point> save_at;
            if (m_storage && std::isfinite(interval) && interval > 0.0) {
                // Capped at a day before the conversion, since a huge interval could overflow the
                // clock's integer duration.
                save_at = m_last_save + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(std::min(interval, 86400.0)));
                wake = wake ? std::min(*wake, *save_at) : *save_at;
            }
            // Nothing is scheduled, so sleep has no time limit; an event or a post from the Waker
            // ends it.
            if (!wake) {
                glfwWaitEvents();
            } else if (*wake <= now) {
                glfwPollEvents();
            } else {
                glfwWaitEventsTimeout(std::max(seconds(*wake - now), 1e-4));
            }
            // Between events: what other threads posted (the watchdog's
            // beat), and the desktop's open dialogs.
            platform::main_queue::drain();
            platform::main_queue::poll();
            // Read again because the wait may have been long; with the old time, a repaint that
            // fell due during the sleep would look as if it were still ahead.
            now = Clock::now();
            bool due = m_collected.needs_frame || m_runner->has_deferred() || m_close_pending || secondary_input();
            // With a 16.7 ms floor and the last frame at 0, a wake at 5 ms leaves a repaint due at
            // 1 ms untouched, and the next wait runs on to 16.7 ms.
            if (!due && m_last_frame && now < *m_last_frame + m_frame_floor) {
                // Woken early by an event that asks for no frame: a due
                // repaint waits for its turn.
            } else {
                due = m_repaint->take_due(now) || due;
            }
            if (due) {
                // Set before painting, so the floor is measured from start to start and painting
                // time counts towards it.
                m_last_frame = now;
                around([&] { frame(now); });
            }
            // Needs no frame, so an idle window still saves on time. Skipped when quitting, as the
            // last save follows right after the loop.
            if (!m_quit && save_at && Clock::now() >= *save_at) around([&] { save(); });
        }
        // The order matters: state is saved before on_exit(), the exit status is read after it so
        // that on_exit() can still set it, and the application is destroyed while the runner,
        // painter and window it may use still exist.
        around([&] {
            save();
            m_app->on_exit();
            end.exit_status = m_runner->ctx().exit_status();
            m_app.reset();
        });
    }
    // The release steps below need the runner's toolkit context to be current, and the painter has
    // to go while the window's OpenGL context still exists.
    ImGui::SetCurrentContext(m_runner->imgui());
    m_host.reset();
    m_painter.reset();
    m_runner.reset();
    m_cursors.reset();
    platform::main_queue::set_waker({});
    platform::main_queue::set_turn({});
    // Must come before glfwTerminate(): a worker that still holds a Repainter may ask for a frame
    // later, and from here on its wake does nothing.
    m_waker->end();
    glfwDestroyWindow(m_window);
    glfwTerminate();
    return end;
}

// The loop running on the main thread, for request_close.
Loop* g_running = nullptr;

}  // namespace

util::Result<RunEnd, std::string> run(const Options& options, const AppCreator& create) {
    Loop loop(options, create);
    // The previous loop is remembered and put back afterwards, so during a nested run
    // request_close() reaches the inner loop, and then the outer one again.
    Loop* outer = std::exchange(g_running, &loop);
    auto end = loop.run();
    g_running = outer;
    return end;
}

// Does nothing when no loop is running.
void request_close() {
    if (g_running != nullptr) g_running->request_close();
}

std::optional<std::filesystem::path> default_storage_folder() {
    return folders::library(folders::Kind::State);
}

}  // namespace window
