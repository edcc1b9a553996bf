#pragma once
// What the application sees of the window in each frame: the frame's input,
// repaint requests, commands to the window, textures, fonts, the temporary
// memory, the frame's accessibility record and the storage. One Context per
// window, used on the UI thread; only Repainter copies travel to other
// threads. The drawing itself goes through Dear ImGui's own calls, whose
// current context is this window's during logic() and ui().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.hpp"
#include "window/access_tree.hpp"
#include "window/color_image.hpp"
#include "window/fonts.hpp"
#include "window/input.hpp"
#include "window/memory.hpp"
#include "window/repaint.hpp"
#include "window/storage.hpp"
#include "window/textures.hpp"

namespace window {

class Context;

// Receives a screenshot of the frame in which it was asked for, right after
// that frame was painted: physical pixels, top row first (or why there is
// none).
using ScreenshotFn = std::function<void(Context& ctx, const util::Result<ColorImage, std::string>& image)>;

// Shapes of the pointer the application can ask for in a frame.
enum class Cursor : std::uint8_t {
    Default,           // what the toolkit asks for (an arrow, a text beam over text fields ...)
    Arrow,             // the plain arrow
    Text,              // the text beam
    PointingHand,      // something to click
    Crosshair,         // picking a point
    Grab,              // something that can be dragged (shown as the pointing hand)
    Grabbing,          // something being dragged (shown as the pointing hand)
    ResizeHorizontal,  // a vertical edge to drag
    ResizeVertical,    // a horizontal edge to drag
};

// A command to the window, carried out after the frame.
struct Command {
    enum class Kind : std::uint8_t {
        Close,        // ask to close: the next frame sees close_requested, and may cancel
        CancelClose,  // keep the window open although a close was requested this frame
        Title,        // set the title to `text`
        Focus,        // bring the window to the front with the keyboard focus
        Minimize,     // minimise the window
        Maximize,     // toggle between maximised and the normal size
        Fullscreen,   // enter (`flag`) or leave full screen
        Screenshot,   // call `screenshot` with this frame's picture
        CopyText,     // put `text` on the clipboard
    };
    Kind kind = Kind::Close;
    std::string text;
    bool flag = false;
    ScreenshotFn screenshot;
};

class Context {
public:
    Context(Textures::Backend backend, std::shared_ptr<RepaintState> repaint, Storage* storage);

    // This frame's input.
    const InputFrame& input() const { return m_input; }
    InputFrame& input_mut() { return m_input; }
    // Seconds since the event loop started, as of this frame's input.
    double time() const { return m_input.time; }
    // Frames painted before this one (0 in the first frame).
    std::uint64_t frame_nr() const { return m_frame_nr; }
    // The window's inner area in points.
    Rect screen_rect() const { return m_input.screen; }

    float pixels_per_point() const { return m_pixels_per_point; }
    // A new interface scale, from the next frame on; finite values from 0.5
    // to 8 count, others are ignored.
    void set_pixels_per_point(float pixels_per_point);

    void request_repaint() { m_repainter.request(); }
    void request_repaint_after(double seconds) { m_repainter.request_after(seconds); }
    // A handle for other threads.
    Repainter repainter() const { return m_repainter; }

    void send(Command command) { m_commands.push_back(std::move(command)); }
    void send(Command::Kind kind, std::string text = {}, bool flag = false) {
        Command c;
        c.kind = kind;
        c.text = std::move(text);
        c.flag = flag;
        send(std::move(c));
    }
    void close() { send(Command::Kind::Close); }
    void cancel_close() { send(Command::Kind::CancelClose); }
    void set_title(std::string title) { send(Command::Kind::Title, std::move(title)); }
    void copy_text(std::string text) { send(Command::Kind::CopyText, std::move(text)); }
    void screenshot(ScreenshotFn done) {
        Command c;
        c.kind = Command::Kind::Screenshot;
        c.screenshot = std::move(done);
        send(std::move(c));
    }

    // The pointer's shape for this frame (Default lets the toolkit choose).
    void set_cursor(Cursor cursor) { m_cursor = cursor; }
    Cursor cursor() const { return m_cursor; }

    // The status the program ends with once the window closes (0 unless set).
    void set_exit_status(int status) { m_exit_status = status; }
    int exit_status() const { return m_exit_status; }

    Textures& textures() { return m_textures; }
    Fonts& fonts() { return m_fonts; }
    Memory& memory() { return m_memory; }
    // What this frame's widgets reported to accessibility (empty at its start).
    AccessTree& access() { return m_access; }
    const AccessTree& access() const { return m_access; }
    // The storage of small state; null when persistence is off.
    Storage* storage() { return m_storage; }

    // Shell side: the start of a frame, and what the frame asked for.
    void begin_frame(InputFrame input);
    void end_frame() { ++m_frame_nr; }
    std::vector<Command> take_commands() { return std::exchange(m_commands, {}); }
    std::optional<float> take_pixels_per_point_change();
    void set_pixels_per_point_now(float pixels_per_point) { m_pixels_per_point = pixels_per_point; }
    // Shell side: a window of its own drawn within this frame reads its own
    // input and sets its own pointer shape; the second swap gives them back.
    void swap_window(InputFrame& input, Cursor& cursor) {
        std::swap(m_input, input);
        std::swap(m_cursor, cursor);
    }

private:
    InputFrame m_input;
    std::uint64_t m_frame_nr = 0;
    float m_pixels_per_point = 1.0f;
    std::optional<float> m_pending_scale;
    Repainter m_repainter;
    std::vector<Command> m_commands;
    Cursor m_cursor = Cursor::Default;
    int m_exit_status = 0;
    Textures m_textures;
    Fonts m_fonts;
    Memory m_memory;
    AccessTree m_access;
    Storage* m_storage;
};

}  // namespace window
