#pragma once
// The "render" thread: takes the window's render jobs, keeps one task per
// key (render/queue.hpp), renders the most urgent one next and sends each
// result back as a Rendered message with its pixels. It renders on the
// window's GPU when it has one and on the processor otherwise; a task the
// GPU fails is rendered on the processor (a lost device is dropped for good),
// and each kind of GPU fault is logged once. Only a failure of the
// processor render itself reaches the window as a fault.
//
//   loop: queue empty? (release the view's memory if asked) wait for a job
//         -> drain waiting jobs -> next task -> photo in view changed?
//         release the old one's memory -> render under the resize turn -> send
//
// The thread ends when the job channel is closed and drained, or when a
// result can no longer be sent.
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "app/workers/messages.hpp"
#include "app/workers/render/job.hpp"
#include "app/workers/render/processor.hpp"
#include "app/workers/render/queue.hpp"
#include "util/channel.hpp"

namespace app::render {

// What the render thread asks of a GPU renderer (gpu_device() adapts the
// window's gpu::Gpu; tests give fakes).
struct Device {
    // The task rendered and read back as 8-bit pixels, waited for.
    std::function<util::Result<Layers, gpu::Fault>(const RenderTask&)> render;
    // The fault noted since the last call (a lost device every time), or none.
    std::function<std::optional<gpu::Fault>()> take_fault;
    // Lets go of what belongs to the photo in view, except the upload of
    // `keep`, and logs "GPU memory: {} MB held for the photo in view, {} MB
    // after letting it go" (gpu::Gpu::release_view does both).
    std::function<void(const image_buf::SharedImage& keep)> release_view;
    // Drops all cached state so the next render starts clean.
    std::function<void()> forget;
};

// The state the loop keeps between tasks.
struct Renderer {
    std::optional<Device> gpu;  // none: the processor renders everything
    Processor processor;
    bool error_noted = false;   // a GPU error was logged
    bool lost_noted = false;    // a lost device was logged

    // One task: on the GPU when there is one, else (or after its fault) on
    // the processor; a fault only when the processor fails too.
    util::Result<Layers, gpu::Fault> render(const RenderTask& task);
    // Releases the memory held for the photo in view, keeping `keep`'s upload.
    void let_go(const image_buf::SharedImage& keep);
};

// One GPU render with the fault checks around it: a fault found before
// (nothing is rendered), during or after the render, or a crash, forgets the
// GPU's cached state and is returned.
util::Result<Layers, gpu::Fault> render_task(Device& gpu, const RenderTask& task);

// The thread's loop on the calling thread.
void run_renderer(util::Receiver<RenderJob> jobs, Outbox outbox, std::optional<Device> gpu);
// Starts the loop on the detached thread "render".
void spawn_renderer(util::Receiver<RenderJob> jobs, Outbox outbox, std::optional<Device> gpu);

}  // namespace app::render
