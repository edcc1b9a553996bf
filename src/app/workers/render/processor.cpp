#include "app/workers/render/processor.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "app/workers/display_image.hpp"
#include "film/grain/buffer.hpp"
#include "film/halation/halation.hpp"
#include "film/params.hpp"

namespace app::render {

namespace {

constexpr std::size_t PIXELS_PER_TASK = 32768;
// A colour film's view fields are made and dropped in about this many planes.
constexpr std::size_t VIEW_KEPT_BLOCKS = 16;

std::uint8_t to_byte(float v) {
    // NaN counts as black, as everywhere else an image meets the screen.
    const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // Rounded half up, as lround does for these values, without the library
    // call, so the loop vectorises: r - whole is exact for r in 0..255.
    const float r = c * 255.0f;
    const int whole = int(r);
    return std::uint8_t(whole + (r - float(whole) >= 0.5f ? 1 : 0));
}

}  // namespace

window::ColorImage to_rgba(const std::vector<float>& values, std::uint32_t width, std::uint32_t height) {
    // Every byte is written below: a zero-fill first would be a serial pass
    // over fresh pages on each render.
    window::ColorImage out = window::ColorImage::unset(width, height);
    if (out.empty()) return out;
    const std::size_t grain = std::max<std::size_t>(1, PIXELS_PER_TASK / width);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height, grain), [&](const auto& rows) {
        for (std::uint32_t y = rows.begin(); y != rows.end(); ++y) {
            const float* in = values.data() + std::size_t(y) * width * 3;
            std::uint8_t* px = out.pixel(0, y);
            for (std::uint32_t x = 0; x < width; ++x, in += 3, px += 4) {
                px[0] = to_byte(in[0]);
                px[1] = to_byte(in[1]);
                px[2] = to_byte(in[2]);
                px[3] = 255;
            }
        }
    });
    return out;
}

Processor::Processor() { film::grain::buffer::keep_at_most(VIEW_KEPT_BLOCKS); }

void Processor::name_source(Slot& slot, const RenderTask& task) {
    const auto shown = slot.shown.lock();
    if (slot.cache.source_id != 0 && shown && shown == task.source && slot.shown_crop == task.crop) return;
    slot.shown = task.source;
    slot.shown_crop = task.crop;
    slot.cache.source_id = ++m_sources;
}

Processor::Slot& Processor::slot_of(Kind kind) {
    switch (kind) {
        case Kind::View:
        case Kind::Detail: return m_view;
        case Kind::Loupe: return m_loupe;
        case Kind::Cell:
        case Kind::Thumb: return m_tiles;
    }
    return m_tiles;
}

util::Result<Layers, std::string> Processor::render(const RenderTask& task) {
    try {
        image_buf::RgbImage cropped;
        const image_buf::RgbImage* source = task.source.get();
        if (task.crop) {
            const auto& c = *task.crop;
            cropped = source->region(std::uint32_t(c.out[0]), std::uint32_t(c.out[1]), c.rect[0], c.rect[1],
                                     c.rect[2], c.rect[3]);
            source = &cropped;
        }
        Slot& slot = slot_of(task.kind);
        const bool wants_halation = task.params.stock != film::stock::Stock::None && task.params.halation > 0.0f;
        if (wants_halation && task.whole && (!slot.sourced || slot.whole.lock() != task.whole)) {
            const std::size_t cells = of_view(task.kind) ? VIEW_HALATION_CELLS : TILES_HALATION_CELLS;
            slot.cache.halation->set_source(std::make_shared<const film::halation::source::Source>(
                film::halation::source::Source::of_size(*task.whole, cells)));
            slot.whole = task.whole;
            slot.sourced = true;
        } else if (wants_halation && !task.whole && slot.sourced) {
            // Another photo's source must not light this one: the render takes its own.
            slot.cache.halation->set_source(nullptr);
            slot.whole.reset();
            slot.sourced = false;
        }
        name_source(slot, task);
        slot.values.resize(std::size_t(source->width) * source->height * 3);
        auto rendered = film::render_into(*source, task.params, task.view, 0, source->height, slot.cache, slot.values);
        if (!rendered) return util::fail(std::move(rendered).error().message);
        Layers layers;
        layers.film = to_rgba(slot.values, source->width, source->height);
        if (task.with_plain) layers.plain = to_color_image(*source);
        layers.region = task.region;
        layers.size = {source->width, source->height};
        layers.params = task.params;
        layers.with_plain = task.with_plain;
        return layers;
    } catch (const std::bad_alloc&) {
        return util::fail(std::string("not enough memory to render the photo"));
    }
}

void Processor::release_view() {
    m_view = Slot{};
    m_loupe = Slot{};
    film::grain::buffer::release_kept();
}

}  // namespace app::render
