#pragma once
// The window framework's application interface: what the event loop calls
// on the one application object of a window, all on the UI thread.
//
//   each frame:  raw_input_hook(ctx, raw)  -> the toolkit gets the input
//                logic(ctx)                   per pass, before drawing
//                ui(ctx)                      the frame's drawing
//   every auto_save_interval() seconds, and when the window closes:
//                save(storage)                (only when persistence is on)
//   at the end:  on_exit()                    after the last save
//
// The clear colour paints what no panel covers; persist_memory() keeps the
// toolkit's own window state (positions, sizes) in the storage as well.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "window/color_image.hpp"
#include "window/context.hpp"
#include "window/input.hpp"
#include "window/storage.hpp"

namespace window {

class App {
public:
    virtual ~App() = default;

    virtual void logic(Context& ctx) { (void)ctx; }
    virtual void ui(Context& ctx) = 0;
    virtual void save(Storage& storage) { (void)storage; }
    virtual void on_exit() {}
    // Seconds between two calls of save().
    virtual double auto_save_interval() const { return 30.0; }
    virtual Color32 clear_color() const { return {8, 8, 8, 180}; }
    virtual bool persist_memory() const { return true; }
    // Sees (and may change) the frame's raw input before anything else.
    virtual void raw_input_hook(Context& ctx, RawInput& raw) {
        (void)ctx;
        (void)raw;
    }
};

// What the creation callback receives once the window exists.
struct CreationContext {
    Context& ctx;          // the window's context; set_pixels_per_point() applies to the first frame
    Storage* storage;      // null when persistence is off
    std::string renderer;  // the GL renderer drawing the window ("llvmpipe ..."), empty headless
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext& creation)>;

}  // namespace window
