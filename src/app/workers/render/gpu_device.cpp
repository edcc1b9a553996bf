/*
 * Adapts the GPU renderer to the set of functions the render thread calls. A render task is turned
 * into one GPU render, waited for, and its textures are read back into plain pixels; a fault at
 * any step ends the task with that fault. The functions share ownership of the renderer, which
 * lives as long as any of them.
 */
#include "app/workers/render/gpu_device.hpp"

#include "diag/diag.hpp"

namespace app::render {

namespace {

util::Result<window::ColorImage, gpu::Fault> read(gpu::Gpu& gpu, const std::shared_ptr<gpu::device::Texture>& texture,
                                                  std::array<std::uint64_t, 2> size) {
    if (!texture) return util::fail(gpu::Fault{gpu::Fault::Kind::Error, "the render made no texture"});
    auto bytes = gpu.read_texture(*texture);
    if (!bytes) return util::fail(std::move(bytes).error());
    // Four bytes a pixel with no padding between rows: 300 by 200 has to give 240,000 bytes.
    // Anything else would be taken for an image of the wrong shape.
    if (bytes->size() != size[0] * size[1] * 4) {
        return util::fail(gpu::Fault{gpu::Fault::Kind::Error, "the texture read back is not of the rendered size"});
    }
    return window::ColorImage(std::uint32_t(size[0]), std::uint32_t(size[1]), std::move(*bytes));
}

}  // namespace

// View and Detail share one purpose, as do Cell and Thumb, while the loupe has its own. The last
// return is reached only by a value outside the enum.
gpu::Purpose purpose_of(Kind kind) {
    switch (kind) {
        case Kind::View:
        case Kind::Detail: return gpu::Purpose::Main;
        case Kind::Loupe: return gpu::Purpose::Loupe;
        case Kind::Cell:
        case Kind::Thumb: return gpu::Purpose::Tiles;
    }
    return gpu::Purpose::Tiles;
}

Device gpu_device(std::shared_ptr<gpu::Gpu> gpu) {
    Device d;
    d.render = [gpu](const RenderTask& task) -> util::Result<Layers, gpu::Fault> {
        std::optional<gpu::Crop> crop;
        // The output size is the source's own unless a crop names another. The source is read here
        // without a test, so a task has to carry one.
        std::array<std::uint64_t, 2> size = {task.source->width, task.source->height};
        if (task.crop) {
            const auto& c = *task.crop;
            crop = gpu::Crop{c.out[0], c.out[1], c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
            size = c.out;
        }
        const auto textures =
            gpu->render(task.source, crop, task.params, task.view, task.with_plain, purpose_of(task.kind), task.whole);
        // At most one render in flight: this one ends before the next starts.
        if (auto fault = gpu->wait_idle()) return util::fail(std::move(*fault));
        // Read only after the wait has ended without a fault, when the pixels are complete.
        auto film = read(*gpu, textures.film, size);
        if (!film) return util::fail(std::move(film).error());
        Layers layers;
        layers.film = std::move(*film);
        if (task.with_plain) {
            auto plain = read(*gpu, textures.source, size);
            if (!plain) return util::fail(std::move(plain).error());
            layers.plain = std::move(*plain);
        }
        // The task's own values go back with the pixels, so the receiver can tell what they show
        // even if its wishes have changed since.
        layers.region = task.region;
        layers.size = size;
        layers.params = task.params;
        layers.with_plain = task.with_plain;
        return layers;
    };
    d.take_fault = [gpu] { return gpu->take_fault(); };
    d.release_view = [gpu](const image_buf::SharedImage& keep) { gpu->release_view(keep); };
    d.forget = [gpu] { gpu->forget(); };
    return d;
}

// Finding no adapter is not an error here: the empty result tells the caller to render on the
// processor.
std::optional<Device> window_gpu() {
    std::shared_ptr<gpu::Gpu> gpu = gpu::Gpu::headless();
    if (!gpu) {
        diag::log("render: no GPU adapter, rendering on the processor");
        return std::nullopt;
    }
    return gpu_device(std::move(gpu));
}

}  // namespace app::render
