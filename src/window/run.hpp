#pragma once
// The window's event loop: a GLFW window with an OpenGL 3 context, the
// toolkit painted with its OpenGL 3 painter, and one application object.
//
//   window::Options options;
//   options.inner_size = {1400, 900};
//   auto end = window::run(options, [](window::CreationContext& c) { return std::make_unique<MyApp>(c); });
//
// The loop sleeps until an input event or a repaint request (glfwWaitEvents
// with a timeout for the earliest request, woken from other threads by an
// empty event), so an idle window uses no processor time. Each frame:
// raw-input hook, logic, drawing, paint, screenshot requests, swap, the
// frame's commands. A close request reaches the application in the next
// frame, which may cancel it; otherwise the window closes after that frame,
// the application saves (with persistence) and on_exit() runs.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/result.hpp"
#include "window/app.hpp"
#include "window/color_image.hpp"
#include "window/geometry.hpp"

namespace window {

struct Options {
    std::string app_name = "Kavrik";                // the window class name
    std::string title;                             // the first title
    Vec2 inner_size{1400.0f, 900.0f};              // points
    Vec2 min_inner_size{800.0f, 560.0f};           // points
    std::optional<float> pixels_per_point;         // none: the monitor's content scale
    std::optional<ColorImage> icon;                // the window's icon
    bool drag_and_drop = true;                     // files dropped on the window reach the input
    bool persistence = true;                       // keep a storage and call save()
    std::optional<std::filesystem::path> storage_folder;  // none: default_storage_folder()
    bool visible = true;                           // false: never shown (screens of tests)
    bool fit_work_area = true;                     // never larger than the screen's work area (false: exactly inner_size)
    // Runs around the handling of every event and frame (the surface lock).
    std::function<void(const std::function<void()>&)> around_event;
};

struct RunEnd {
    bool created = false;  // the creation callback ran and gave an application
    int exit_status = 0;   // what the application set with Context::set_exit_status
};

// Runs the window until it closes. Fails, with the window system's reason,
// only when the window system cannot start at all; a window that cannot be
// made (no OpenGL 3) ends the run with `created` false.
util::Result<RunEnd, std::string> run(const Options& options, const AppCreator& create);

// Asks the running loop to close its window, as the window's close button
// does (the application may still cancel it). Main thread only, between
// events (a platform::main_queue closure); without a running loop nothing
// happens.
void request_close();

// The program's state folder (~/.local/state/Kavrik): "app" is app.state
// beside session.toml and the run marks. None without a home folder.
std::optional<std::filesystem::path> default_storage_folder();

}  // namespace window
