/*
 * Forwards each call to one owned Renderer and hands faults back as values. The two renders that
 * read pixels back run inside a wrapper that turns an exception into a Crash fault; the other
 * calls let an exception travel on to the caller. A windowed render returns textures with no fault
 * beside them, so its caller has to ask take_fault, or wait_idle when the wait itself may fail.
 */
#include "gpu/gpu.hpp"

#include <fmt/format.h>

#include "diag/diag.hpp"
#include "gpu/faults.hpp"
#include "gpu/renderer.hpp"
#include "util/text.hpp"

namespace gpu {

namespace {

// A Result that `render` returns passes through unchanged, so Error and Lost keep their kind and
// only a throw becomes Crash. The message is made inside the handler, where current_exception
// still has an exception to give.
template <class F>
util::Result<Pixels, Fault> catching(F&& render) {
    try {
        return render();
    } catch (...) {
        return util::fail(Fault{Fault::Kind::Crash, diag::panic_message(std::current_exception())});
    }
}

}  // namespace

std::string debug_text(const Fault& fault) {
    // Quotes and backslashes get a backslash so that the closing quote stays unambiguous: a"b of
    // kind Lost prints as Lost("a\"b").
    std::string quoted;
    for (const char ch : fault.text) {
        if (ch == '"' || ch == '\\') quoted += '\\';
        quoted += ch;
    }
    const char* kind = fault.kind == Fault::Kind::Error ? "Error" : fault.kind == Fault::Kind::Lost ? "Lost" : "Crash";
    return fmt::format("{}(\"{}\")", kind, util::text::escape_controls(quoted));
}

std::unique_ptr<Gpu> Gpu::headless(const Options& options) {
    auto device = device::Device::open(options.validation);
    if (!device) return nullptr;
    return std::make_unique<Gpu>(Renderer::make(std::move(device), options));
}

Gpu::Gpu(std::unique_ptr<Renderer> renderer) : m_renderer(std::move(renderer)) {}
// Defined here because the header only declares Renderer, and unique_ptr needs the complete type
// to delete it.
Gpu::~Gpu() = default;

util::Result<Pixels, Fault> Gpu::render_bands(const image_buf::SharedImage& source,
                                              const film::params::FilmParams& params, const film::View& view) {
    return catching([&] { return m_renderer->render_bands(source, params, view); });
}

util::Result<Pixels, Fault> Gpu::render_to_vec(const image_buf::SharedImage& source,
                                               const film::params::FilmParams& params, const film::View& view) {
    return catching([&] { return m_renderer->render_to_vec(source, params, view); });
}

Textures Gpu::render(const image_buf::SharedImage& source, const std::optional<Crop>& crop,
                     const film::params::FilmParams& params, const film::View& view, bool with_source, Purpose purpose,
                     const image_buf::SharedImage& keep) {
    return m_renderer->render(source, crop, params, view, with_source, purpose, keep);
}

util::Result<util::UninitVector<std::uint8_t>, Fault> Gpu::read_texture(const device::Texture& texture) {
    return m_renderer->read_texture(texture);
}

std::optional<Fault> Gpu::wait_idle() {
    // A wait that succeeds returns none without looking at the noted faults, so an earlier one
    // stays there for take_fault.
    if (!m_renderer->device().wait_all()) return m_renderer->faults().take();
    return std::nullopt;
}

std::optional<Fault> Gpu::take_fault() { return m_renderer->faults().take(); }
const faults::Faults& Gpu::faults() const { return m_renderer->faults(); }
std::uint64_t Gpu::held_bytes() const { return m_renderer->held_bytes(); }
void Gpu::release_view(const image_buf::SharedImage& keep) {
    // Read before the release, which drops the buffers being counted. The log divides whole
    // numbers by a million, so 1,999,999 bytes show as 1 MB.
    const std::uint64_t before = m_renderer->held_bytes();
    m_renderer->release_view(keep);
    const std::uint64_t after = m_renderer->held_bytes();
    diag::log(fmt::format("GPU memory: {} MB held for the photo in view, {} MB after letting it go", before / 1000000,
                          after / 1000000));
}
void Gpu::forget() { m_renderer->forget(); }
std::string Gpu::device_name() const { return m_renderer->device().name; }

std::vector<std::string> Gpu::validation_messages() const {
    const auto& messages = m_renderer->device().messages;
    if (!messages) return {};
    // The returned copy is made before the lock is destroyed, so no line can be added halfway
    // through it by a holder of the same mutex.
    std::lock_guard lock(messages->mutex);
    return messages->lines;
}

}  // namespace gpu
