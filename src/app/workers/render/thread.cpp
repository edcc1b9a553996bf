/*
 * One thread owns the queue, the view's state and the Renderer, so none of them needs a lock.
 * render_task folds the ways a GPU render can go wrong into one fault, and Renderer::render
 * decides from its kind whether the device is kept before it turns to the processor. run_renderer
 * ties these together and posts each outcome to the window.
 */
#include "app/workers/render/thread.hpp"

#include "app/workers/busy_threads.hpp"
#include "diag/diag.hpp"
#include "resize_gate/resize_gate.hpp"

namespace app::render {

namespace {

// A crash counts as Error rather than Lost, so a GPU that crashed once is tried again on the next
// task.
gpu::Fault crash_fault(std::string text) { return gpu::Fault{gpu::Fault::Kind::Error, std::move(text)}; }

}  // namespace

util::Result<Layers, gpu::Fault> render_task(Device& gpu, const RenderTask& task) {
    if (auto fault = gpu.take_fault()) {
        gpu.forget();
        return util::fail(std::move(*fault));
    }
    // The turn lives only as long as this lambda, so it has ended before the processor fallback
    // takes its own.
    auto made = [&] {
        auto turn = resize_gate::take_turn();
        return diag::guarded([&] { return gpu.render(task); });
    }();
    // Asked even when the render seemed to succeed, since pixels made while a fault was noted are
    // thrown away. The outer layer of made holds a crash, the inner one the render's own error; a
    // noted fault goes before both.
    auto fault = gpu.take_fault();
    if (!fault && made && *made) return std::move(**made);
    gpu.forget();
    if (fault) return util::fail(std::move(*fault));
    if (!made) return util::fail(crash_fault(std::move(made).error()));
    return util::fail(std::move(*made).error());
}

util::Result<Layers, gpu::Fault> Renderer::render(const RenderTask& task) {
    if (gpu) {
        auto on_gpu = render_task(*gpu, task);
        if (on_gpu) return on_gpu;
        const gpu::Fault& fault = on_gpu.error();
        if (fault.kind == gpu::Fault::Kind::Error) {
            if (!error_noted) diag::log("render: GPU error (" + fault.text + "); rendering on the processor");
            error_noted = true;
        } else {
            if (!lost_noted) diag::log("render: GPU lost (" + fault.text + "); rendering on the processor from now on");
            lost_noted = true;
            gpu.reset();
        }
    }
    auto on_processor = [&] {
        auto turn = resize_gate::take_turn();
        return diag::guarded([&] { return processor.render(task); });
    }();
    if (!on_processor) return util::fail(crash_fault(std::move(on_processor).error()));
    return std::move(*on_processor);
}

void Renderer::let_go(const image_buf::SharedImage& keep) {
    processor.release_view();
    if (gpu) gpu->release_view(keep);
}

void run_renderer(util::Receiver<RenderJob> jobs, Outbox outbox, std::optional<Device> gpu) {
    Renderer renderer;
    renderer.gpu = std::move(gpu);
    Queue queue;
    InViewOnGpu in_view;
    for (;;) {
        if (queue.empty()) {
            if (in_view.let_go) {
                renderer.let_go(nullptr);
                // Without a path the next photo counts as a first one, so changes_to does not ask
                // for a second release.
                in_view.path.reset();
                in_view.let_go = false;
            }
            auto job = jobs.recv();
            if (!job) return;  // the window dropped its end
            in_view.received(std::move(*job), queue);
        }
        while (auto more = jobs.try_recv()) in_view.received(std::move(*more), queue);
        auto next = queue.next();
        // An empty job adds no task, so the loop comes round to the release above before it waits
        // again.
        if (!next) continue;
        busy_threads::Turn busy;
        auto& [number, task] = *next;
        if (in_view.changes_to(task)) renderer.let_go(task.source);
        auto result = std::make_unique<Rendered>();
        result->result = renderer.render(task);
        result->kind = task.kind;
        result->photo = task.photo;
        result->path = task.path;
        result->job = number;
        if (!outbox.send(message::Rendered{std::move(result)})) return;
    }
}

void spawn_renderer(util::Receiver<RenderJob> jobs, Outbox outbox, std::optional<Device> gpu) {
    // The thread is detached and outlives this call, so it owns all it uses; mutable lets the
    // captures be moved on into the loop.
    std::thread([jobs = std::move(jobs), outbox = std::move(outbox), gpu = std::move(gpu)]() mutable {
        diag::name_this_thread("render");
        run_renderer(std::move(jobs), std::move(outbox), std::move(gpu));
    }).detach();
}

}  // namespace app::render
