// One dispatch per film step: the Op uniform, the Look, up to seven storage
// buffers, and a barrier after it so the next step sees what it wrote.
#include <algorithm>
#include <cassert>
#include <cstring>

#include <fmt/format.h>

#include "film/chain/cache.hpp"
#include "film/grain/apply.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"
#include "gpu/look.hpp"
#include "gpu/renderer.hpp"

namespace gpu {

// Records compute work into an encoder that the caller later hands to submit(). floats() and its
// wrappers words() and look_buffer() turn host values into buffers, pass() binds them and
// dispatches, and convolve() is built from pass() and copy(). Errors travel through the device's
// fault record rather than return values: once a fault is noted, pass() and copy() return without
// recording, so callers can run a whole chain unchecked. The pipeline name is looked up before
// that exit, so an unknown name still asserts on a faulted device.
void Renderer::pass(Encoder& enc, std::string_view name, const Op& op, const BufferRef& look,
                    std::initializer_list<BufferRef> buffers, std::uint64_t n, VkDescriptorSet target) {
    assert(buffers.size() <= 7 && "a pass binds at most seven buffers");
    bool known = false;
    const VkPipeline pipe = pipeline(name, known);
    assert(known && "known pass");
    ++m_passes_since_submit;
    device::Device& dev = *m_device;
    if (!enc.ok() || dev.faults.any()) return;
    if (pipe == VK_NULL_HANDLE) {
        dev.faults.error(fmt::format("film: pipeline {} was not made", name));
        return;
    }
    const std::uint64_t limit = binding_limit();
    auto fits = [&](const BufferRef& b) {
        if (!b || !b->ok()) {
            dev.faults.error(fmt::format("{}: a buffer it binds was not made", name));
            return false;
        }
        // The whole size is compared, not the part a step uses, because the bindings below are
        // made with VK_WHOLE_SIZE.
        if (b->size > limit) {
            dev.faults.error(fmt::format("{}: binding {} of {} bytes is over the device's limit of {} bytes", name,
                                         b->label, b->size, limit));
            return false;
        }
        return true;
    };
    // m_unused is checked too, since it fills the bindings the caller leaves free.
    if (!fits(look) || !fits(m_unused)) return;
    for (const BufferRef& b : buffers)
        if (!fits(b)) return;
    const Grid grid = grid_for(n);
    if (grid.x > dev.limits.groups_x || grid.y > dev.limits.groups_y) {
        dev.faults.error(fmt::format("{}: {} threads are more than one dispatch can run", name, n));
        return;
    }

    // Each pass takes its own slot: the GPU reads the record only after submission, so reusing one
    // slot would give earlier dispatches a later Op.
    auto [uniforms, offset] = dev.uniform_slot(enc, sizeof(Op));
    if (!uniforms) return;
    std::memcpy(static_cast<char*>(uniforms->mapped) + offset, &op, sizeof(Op));
    const VkDescriptorSet set = dev.descriptor_set(enc, m_layout0);
    if (set == VK_NULL_HANDLE) return;

    // Binding 0 is the Op, 1 the look, 2 to 8 the caller's buffers in list order. With two
    // buffers, as in convolve(), they take 2 and 3 and m_unused takes 4 to 8, so no binding of the
    // set is left unwritten.
    VkDescriptorBufferInfo infos[9]{};
    infos[0] = {uniforms->buffer, offset, sizeof(Op)};
    infos[1] = {look->buffer, 0, VK_WHOLE_SIZE};
    std::size_t k = 2;
    for (const BufferRef& b : buffers) infos[k++] = {b->buffer, 0, VK_WHOLE_SIZE};
    for (; k < 9; ++k) infos[k] = {m_unused->buffer, 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet writes[9]{};
    for (std::uint32_t i = 0; i < 9; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    // The writes point into infos, which must live until this call, and the set is filled before
    // it is bound.
    vkUpdateDescriptorSets(dev.device, 9, writes, 0, nullptr);

    const VkPipelineLayout layout = target != VK_NULL_HANDLE ? m_encode_layout : m_film_layout;
    vkCmdBindPipeline(enc.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipe);
    const VkDescriptorSet sets[2] = {set, target};
    // With no target the count is 1, so the null second entry is never read.
    vkCmdBindDescriptorSets(enc.cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, target != VK_NULL_HANDLE ? 2 : 1, sets,
                            0, nullptr);
    vkCmdDispatch(enc.cmd, grid.x, grid.y, grid.z);
    dev.barrier(enc);
    // The encoder shares ownership, so the caller may drop its references before the GPU has run
    // the commands.
    enc.keep.push_back(look);
    for (const BufferRef& b : buffers) enc.keep.push_back(b);
}

// Makes a new buffer on every call, so writing through its mapping cannot disturb commands already
// recorded. Two values give 16 bytes: 8 copied, 8 left zero.
BufferRef Renderer::floats(Encoder& enc, const std::string& label, std::span<const float> values) {
    // At least four values: no buffer or copy is ever empty.
    const std::uint64_t bytes = std::max<std::uint64_t>(values.size(), 4) * sizeof(float);
    BufferRef buf = m_device->buffer(label, bytes, device::Use::Storage);
    if (!buf->ok()) return buf;
    auto fill = [&](void* to) {
        std::memset(to, 0, bytes);
        if (!values.empty()) std::memcpy(to, values.data(), values.size() * sizeof(float));
    };
    if (buf->mapped != nullptr) {
        fill(buf->mapped);
        if (!buf->coherent) {
            // VK_WHOLE_SIZE runs to the end of the mapping, which spares rounding the range to the
            // device's flush granularity.
            const VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, buf->memory, 0, VK_WHOLE_SIZE};
            m_device->check(vkFlushMappedMemoryRanges(m_device->device, 1, &range), label + ": flush");
        }
        return buf;
    }
    // Memory the processor cannot write: through a staging copy.
    BufferRef staging = m_device->buffer(label + " staging", bytes, device::Use::Staging);
    // The buffer comes back unfilled here; a failed allocation has noted a fault, which stops
    // later passes from reading it.
    if (!staging->ok() || staging->mapped == nullptr || !enc.ok()) return buf;
    fill(staging->mapped);
    const VkBufferCopy region{0, 0, bytes};
    vkCmdCopyBuffer(enc.cmd, staging->buffer, buf->buffer, 1, &region);
    m_device->barrier(enc);
    // The copy runs only after submission, so the staging buffer has to outlive this function.
    enc.keep.push_back(staging);
    enc.keep.push_back(buf);
    return buf;
}

BufferRef Renderer::words(Encoder& enc, const std::string& label, std::span<const std::uint32_t> values) {
    // floats() copies the bytes as they are.
    return floats(enc, label, std::span<const float>(reinterpret_cast<const float*>(values.data()), values.size()));
}

// The record can be freed on return because floats() copies it into mapped memory before
// returning. Its size is passed as a count of 4-byte values.
BufferRef Renderer::look_buffer(Encoder& enc, const film::Profile& profile, const film::chain::Look& look,
                                const std::optional<film::grain::GrainPlan>& plan, float colour, float curve) {
    const auto record = std::make_unique<Look>(fill_look(profile, look, plan, colour, curve));
    return floats(enc, "look", std::span<const float>(reinterpret_cast<const float*>(record.get()), sizeof(Look) / 4));
}

// Built on first use and then shared by later encoders. Where the fill goes through staging, the
// copy sits in the first caller's encoder, which must therefore be submitted before any other that
// reads the buffer.
BufferRef Renderer::dummy_look(Encoder& enc) {
    if (!m_dummy_look) {
        const auto params = film::params::FilmParams::defaults_for(film::stock::Stock::None);
        m_dummy_look = look_buffer(enc, film::profile(film::stock::Stock::None), *film::chain::cache::look(params),
                                   std::nullopt, 0.0f, 0.0f);
    }
    return m_dummy_look;
}

// Count and offset are in 4-byte values, and writing starts at the beginning of the destination. A
// count of 6 from offset 2 copies source bytes 8 to 31 into bytes 0 to 23.
void Renderer::copy(Encoder& enc, const BufferRef& from, const BufferRef& to, std::uint64_t count,
                    std::uint64_t from_offset) {
    device::Device& dev = *m_device;
    if (count == 0 || !enc.ok() || dev.faults.any()) return;  // no zero-size copies
    if (!from || !to || !from->ok() || !to->ok()) {
        dev.faults.error("copy: a buffer was not made");
        return;
    }
    const std::uint64_t bytes = count * 4, start = from_offset * 4;
    assert(start + bytes <= from->size && bytes <= to->size && "copy within both buffers");
    const VkBufferCopy region{start, 0, bytes};
    vkCmdCopyBuffer(enc.cmd, from->buffer, to->buffer, 1, &region);
    dev.barrier(enc);
    enc.keep.push_back(from);
    enc.keep.push_back(to);
}

// Separable filter: conv_h goes from source to work, then conv_v from work to destination. Source
// is no longer bound once destination is written, so the two may be the same buffer; the barrier
// in pass() makes work complete for the second step.
void Renderer::convolve(Encoder& enc, const BufferRef& look, const BufferRef& source, const BufferRef& work,
                        const BufferRef& destination, std::uint32_t w, std::uint32_t h, std::uint32_t channels,
                        std::span<const float> kernel) {
    if (kernel.size() > MAX_TAPS) {
        m_device->faults.error(fmt::format("kernel of {} taps", kernel.size()));
        return;
    }
    // Widened before multiplying: 40000 x 40000 x 3 is 4.8 billion, past 32 bits.
    const std::uint64_t n = std::uint64_t(w) * h * channels;
    // A kernel of one tap or none counts as identity; its weight is not read, and in place there
    // is nothing to do.
    if (kernel.size() <= 1) {
        if (source != destination) copy(enc, source, destination, n);
        return;
    }
    Op op = Op::plain(w, h);
    op.channels = channels;
    op.set_kernel(kernel);
    pass(enc, "conv_h", op, look, {source, work}, n);
    pass(enc, "conv_v", op, look, {work, destination}, n);
}

// The pass counter restarts even when the device drops the commands because of a fault.
void Renderer::submit(Encoder&& enc) {
    m_device->submit(std::move(enc));
    m_passes_since_submit = 0;
}

}  // namespace gpu
