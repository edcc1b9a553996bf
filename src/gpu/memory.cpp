// What the renderer keeps between renders: uploaded photos (3 large, 24
// small), work buffers by name, grain fields and the atlas, halation fields;
// and letting go.
#include <algorithm>
#include <cstring>

#include "gpu/renderer.hpp"

namespace gpu {

namespace {

constexpr std::uint32_t LARGE_SIDE = 1024;  // longer sides above this are large
constexpr std::size_t LARGE_KEPT = 3;
constexpr std::size_t SMALL_KEPT = 24;

// The comparison is strict: a longer side of 1024 is small, 1025 is large.
bool large(const image_buf::RgbImage& image) { return std::max(image.width, image.height) > LARGE_SIDE; }

template <class List>
std::uint64_t bytes_of(const List& list) {
    std::uint64_t sum = 0;
    for (const auto& entry : list)
        if (entry.second) sum += entry.second->size;
    return sum;
}

}  // namespace

BufferRef Renderer::upload(Encoder& enc, const image_buf::SharedImage& image) {
    const auto hit = std::find_if(m_uploads.begin(), m_uploads.end(), [&](const auto& e) { return e.first == image; });
    // A hit is matched by pointer, so equal pixels in another image object upload again. It does
    // not move to the front, so eviction goes by age of upload, not by last use.
    if (hit != m_uploads.end()) return hit->second;
    BufferRef buf = upload_values(enc, std::span<const float>(image->data.data(), image->pixel_count() * 3));
    m_uploads.insert(m_uploads.begin(), {image, buf});
    std::size_t large_count = 0, small_count = 0;
    // Runs from newest to oldest with a separate count per size class: a fourth large photo pushes
    // out the oldest large one and no small one. The buffer just made is at the front and so
    // survives. The counts are captured by reference because the algorithm may copy the predicate.
    std::erase_if(m_uploads, [&](const auto& e) {
        std::size_t& count = large(*e.first) ? large_count : small_count;
        return ++count > (large(*e.first) ? LARGE_KEPT : SMALL_KEPT);
    });
    return buf;
}

BufferRef Renderer::upload_values(Encoder& enc, std::span<const float> values) {
    return floats(enc, "input", values);
}

// The address is only compared, not read, and one that matches no entry removes nothing.
void Renderer::drop_upload(const image_buf::RgbImage* image) {
    std::erase_if(m_uploads, [&](const auto& e) { return e.first.get() == image; });
}

BufferRef Renderer::scratch(const std::string& name, std::uint64_t count) {
    // At least four values, so a count of 0 still gets a 16-byte buffer; a count of 10 gives 40
    // bytes.
    const std::uint64_t bytes = std::max<std::uint64_t>(count, 4) * 4;
    const auto hit = std::find_if(m_scratch.begin(), m_scratch.end(), [&](const auto& e) { return e.first == name; });
    // A larger buffer is reused as it is, so a name's buffer grows but does not shrink until the
    // scratch list is cleared. Two users of one name share the same memory.
    if (hit != m_scratch.end() && hit->second->size >= bytes) return hit->second;
    BufferRef buf = m_device->buffer(name, bytes, device::Use::Storage);
    if (hit != m_scratch.end()) {
        hit->second = buf;  // the old one lives on while a submission still uses it
    } else {
        m_scratch.emplace_back(name, buf);
    }
    return buf;
}

std::uint64_t Renderer::held_bytes() const {
    std::uint64_t sum = bytes_of(m_uploads) + bytes_of(m_view_fields) + bytes_of(m_tile_fields) + bytes_of(m_scratch);
    // These lists hold fields, not buffers, and may hold a null field, so bytes_of cannot count
    // them.
    for (const auto* list : {&m_kept.first, &m_kept.second})
        for (const auto& [key, field] : *list)
            if (field && field->buffer) sum += field->buffer->size;
    if (m_atlas)
        for (const BufferRef& piece : m_atlas->pages.buffers)
            if (piece) sum += piece->size;
    return sum;
}

// Small uploads, tile grain fields and tile halation fields stay, so grid cells need no
// rebuilding. Dropping the atlas also drops its demand history, and the next sizing starts from an
// empty one.
void Renderer::release_view(const image_buf::SharedImage& keep) {
    std::erase_if(m_uploads, [&](const auto& e) { return large(*e.first) && e.first != keep; });
    m_view_fields.clear();
    m_kept.first.clear();
    m_atlas.reset();
    m_scratch.clear();
}

// Clears what release_view would leave behind, then lets it drop the rest; with a null `keep` no
// large upload is spared.
void Renderer::forget() {
    m_uploads.clear();
    m_tile_fields.clear();
    m_kept.clear();
    release_view(nullptr);
    m_dummy_look.reset();
}

}  // namespace gpu
