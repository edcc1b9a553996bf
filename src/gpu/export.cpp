// The render entry points: a whole image read back (GPU check), an export
// in bands read back band by band, and the window's textures; and the
// readback, which encodes exactly as the processor's render does.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "color_math/color_math.hpp"
#include "film/bands.hpp"
#include "gpu/renderer.hpp"

namespace gpu {

namespace {

// Target size of a band in pixels, margins not counted: an image 4000 pixels wide gets 1048576 /
// 4000 = 262 rows a band.
constexpr std::uint64_t BAND_PIXELS = 1048576;

}  // namespace

// The range counts floats, not pixels or bytes. The sRGB encoding runs in place on the processor
// after the copy, and a fault is passed on untouched.
util::Result<Pixels, Fault> Renderer::read(Encoder&& enc, const BufferRef& buffer, std::uint64_t from,
                                           std::uint64_t to) {
    auto out = read_floats(std::move(enc), buffer, from, to);
    if (out) color_math::linear_to_srgb_unclamped_values(out->data(), out->size());
    return out;
}

// Submits the encoder whatever the range, so an empty one still runs the recorded work and reports
// its faults; only the copy is left out.
util::Result<Pixels, Fault> Renderer::read_floats(Encoder&& enc, const BufferRef& buffer, std::uint64_t from,
                                                  std::uint64_t to) {
    device::Device& dev = *m_device;
    // A reversed range counts as empty instead of wrapping round to a huge unsigned size.
    const std::uint64_t count = to > from ? to - from : 0;
    BufferRef readback;
    if (count > 0) {
        readback = dev.buffer("readback", count * 4, device::Use::Readback);
        copy(enc, buffer, readback, count, from);
    }
    submit(std::move(enc));
    dev.wait_all();
    // Faults are asked for after the wait and before the memory is touched, because a failed
    // submit leaves nothing valid to copy. The empty case must return next, since readback is
    // still null there.
    if (auto fault = dev.faults.take()) return util::fail(*fault);
    if (count == 0) return Pixels{};
    if (readback->mapped == nullptr) return util::fail(Fault{Fault::Kind::Error, "readback not mapped: no host memory"});
    // Memory that is not coherent may show the processor stale bytes until it is invalidated.
    // Offset 0 with VK_WHOLE_SIZE covers the whole mapping, so no size has to be rounded to the
    // device's atom size.
    if (!readback->coherent) {
        const VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, readback->memory, 0, VK_WHOLE_SIZE};
        if (const VkResult r = vkInvalidateMappedMemoryRanges(dev.device, 1, &range); r != VK_SUCCESS) {
            return util::fail(Fault{Fault::Kind::Error, "mapped readback: " + device::result_name(r)});
        }
    }
    Pixels out(count);
    std::memcpy(out.data(), readback->mapped, count * 4);
    return out;
}

// Halation is recorded before the film passes because film() takes its result. Nothing is released
// here: render_bands, which also calls this, does its own cleanup afterwards.
util::Result<Pixels, Fault> Renderer::render_to_vec(const image_buf::SharedImage& source,
                                                    const film::params::FilmParams& params, const film::View& view) {
    Encoder enc = encoder();
    const auto halation = halo(enc, *source, false, params, view, nullptr, Purpose::Main);
    const BufferRef input = upload(enc, source);
    const FilmOut out = film(enc, input, source->width, source->height, params, view, Purpose::Main, halation);
    return read(std::move(enc), out.out, 0, source->pixel_count() * 3);
}

// Gives the rows a band contributes to the result, without its margins, or none when the margins
// alone use up what the device can hold. The answer may exceed the height, which the caller takes
// as no need for bands.
std::optional<std::uint64_t> Renderer::band_rows(std::uint64_t width, std::uint64_t height,
                                                 std::uint64_t margin) const {
    // At least eight margins high, so the two margins rendered again for each band add at most a
    // quarter to the work. With a margin of 50 rows, a width of 4000 gives max(262, 400) = 400
    // rows.
    std::uint64_t rows = std::max<std::uint64_t>(std::max(BAND_PIXELS / std::max<std::uint64_t>(width, 1), 8 * margin), 1);
    // A band with its margins must fit one binding and one allocation.
    const std::uint64_t limit = std::min({binding_limit(), m_device->limits.allocation, m_device->limits.buffer});
    // Three floats a pixel, 12 bytes; a width of 0 counts as 1 to keep the division below valid.
    const std::uint64_t row_bytes = std::max<std::uint64_t>(width, 1) * 12;
    const std::uint64_t fitting = limit / row_bytes;
    // A band is cut off at the image's edges, so it never needs more than the height: 262 rows
    // with margins of 20 in an image 300 high need 300, not 302.
    const std::uint64_t needed = std::min(rows + 2 * margin, height);
    if (needed > fitting) {
        // Also keeps the subtraction below from wrapping. With a limit of 134217728 bytes and a
        // width of 4000, 2796 rows fit; a margin of 400 asks for 3200 + 800 rows, so the band
        // shrinks to 2796 - 800 = 1996.
        if (fitting <= 2 * margin) return std::nullopt;
        rows = fitting - 2 * margin;
    }
    return rows;
}

// Each band is rendered with margin rows above and below, so filters that reach across its edges
// see real neighbours, and only its own rows are read back. A fault in one band ends the export
// and discards the bands already done.
util::Result<Pixels, Fault> Renderer::render_bands(const image_buf::SharedImage& source,
                                                   const film::params::FilmParams& params, const film::View& view) {
    const std::uint64_t w = source->width, h = source->height;
    const std::uint64_t margin = film::bands::margin(params, view);
    // Has to run on each way out: the limit error, the whole render and the end of the bands.
    auto cleanup = [&] {
        release_view(nullptr);
        drop_upload(source.get());
    };
    const auto rows = band_rows(w, h, margin);
    if (!rows) {
        // Noting the error first gets it logged, and taking it at once keeps it from showing up in
        // a later render. The dereference below holds because something has just been noted; a
        // fault noted earlier comes back in its place.
        m_device->faults.error(fmt::format("a band {} pixels wide with {} rows of margin is over the device's limit of {} "
                                           "bytes for one buffer",
                                           w, margin, binding_limit()));
        cleanup();
        return util::fail(*m_device->faults.take());
    }
    if (*rows >= h) {
        auto whole = render_to_vec(source, params, view);
        cleanup();
        return whole;
    }
    // True only when the source starts at the view's origin and its longer side equals the view's
    // size; for a part of a photo, halo gets a null keep.
    const bool whole_photo = view.x == 0 && view.y == 0 && std::max(w, h) == view.size;
    const image_buf::SharedImage keep = whole_photo ? source : nullptr;
    Pixels out(w * h * 3, 0.0f);
    std::optional<Fault> fault;
    // Rounds up so the remainder gets a band: 1000 rows at 262 a band make 4 bands, the last one
    // 214 rows high.
    const std::uint64_t bands = (h + *rows - 1) / *rows;
    for (std::uint64_t k = 0; k < bands && !fault; ++k) {
        const std::uint64_t start = k * *rows;
        const std::uint64_t end = std::min(start + *rows, h);
        // Stops at row 0 instead of wrapping. With 262 rows and a margin of 20, band 1 covers rows
        // 262 to 524 and renders 242 to 544, 302 rows in all.
        const std::uint64_t first = start >= margin ? start - margin : 0;
        const std::uint64_t last = std::min(end + margin, h);
        film::View band_view = view;
        // Moved by first, not start: row 0 of the band's input is the top margin row, and film()
        // passes view.y on to place the halation field. A wrong offset would shift it from band to
        // band.
        band_view.y += first;
        const std::uint32_t band_h = std::uint32_t(last - first);
        Encoder enc = encoder();
        const image_buf::RgbView band(source->row(std::uint32_t(first)), std::uint32_t(w), band_h);
        const auto halation = halo(enc, band, false, params, band_view, keep, Purpose::Band);
        const BufferRef input = upload_values(enc, band.values());
        const FilmOut film_out = film(enc, input, std::uint32_t(w), band_h, params, band_view, Purpose::Band, halation);
        // Offsets are relative to the band: for the example above, rows 20 to 282 of its 302. The
        // read waits for the device, so one band finishes before the next is recorded.
        auto rows_read = read(std::move(enc), film_out.out, w * 3 * (start - first), w * 3 * (end - first));
        // Cleared before the fault check, so a failed band empties it too.
        m_view_fields.clear();
        if (!rows_read) {
            fault = rows_read.error();
            break;
        }
        std::copy(rows_read->begin(), rows_read->end(), out.begin() + std::ptrdiff_t(w * 3 * start));
    }
    cleanup();
    if (fault) return util::fail(*fault);
    return out;
}

// Returns the texture on the early exits as well, so callers get an object even when no pass was
// recorded; read_texture checks its written flag before using it.
TextureRef Renderer::encode(Encoder& enc, const BufferRef& look, const BufferRef& source, std::uint32_t w,
                            std::uint32_t h) {
    device::Device& dev = *m_device;
    TextureRef tex = dev.texture("film", w, h);
    // The raw Vulkan calls below need a valid image and command buffer, so nothing is recorded
    // once either has failed or a fault is noted.
    if (!tex->ok() || !enc.ok() || dev.faults.any()) return tex;
    // The texture starts undefined; the pass writes it in the general layout.
    VkImageMemoryBarrier to_general{};
    to_general.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // No earlier write has to be made visible, hence no source access and the top of the pipe as
    // source stage. The old contents may be dropped because the pass covers the whole w by h
    // image.
    to_general.srcAccessMask = 0;
    to_general.dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    to_general.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    to_general.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    to_general.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_general.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_general.image = tex->image;
    to_general.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(enc.cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &to_general);
    const VkDescriptorSet set = dev.descriptor_set(enc, m_layout1);
    if (set == VK_NULL_HANDLE) return tex;
    VkDescriptorImageInfo image{VK_NULL_HANDLE, tex->view, VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(dev.device, 1, &write, 0, nullptr);
    pass(enc, "encode", Op::plain(w, h), look, {source}, std::uint64_t(w) * h, set);
    // The encoder holds a reference too, so the image stays alive for the recorded commands even
    // if the caller lets go of its own.
    enc.keep_textures.push_back(tex);
    return tex;
}

// Submits without waiting or taking faults, so a failure stays noted until something calls take().
// With a crop, the textures have the crop's output size, not the source's.
Textures Renderer::render(const image_buf::SharedImage& source, const std::optional<Crop>& crop,
                          const film::params::FilmParams& params, const film::View& view, bool with_source,
                          Purpose purpose, const image_buf::SharedImage& keep) {
    Encoder enc = encoder();
    const auto halation = halo(enc, *source, crop.has_value(), params, view, keep, purpose);
    BufferRef input;
    std::uint32_t w = source->width, h = source->height;
    if (crop) {
        w = std::uint32_t(crop->width);
        h = std::uint32_t(crop->height);
        input = sampled(enc, *source, *crop);
    } else {
        input = upload(enc, source);
    }
    const FilmOut out = film(enc, input, w, h, params, view, purpose, halation);
    Textures textures;
    textures.film = encode(enc, out.look, out.out, w, h);
    // The input can still be shown as it was, because film() changes its own copy in the exposure
    // buffer. Both textures go through the same look.
    if (with_source) textures.source = encode(enc, out.look, input, w, h);
    submit(std::move(enc));
    return textures;
}

// The crop's width and height are the output size in pixels, while x, y, w and h are the rectangle
// it covers in source pixels, fractions allowed.
BufferRef Renderer::sampled(Encoder& enc, const image_buf::RgbImage& source, const Crop& crop) {
    const std::uint32_t w = std::uint32_t(crop.width), h = std::uint32_t(crop.height);
    // Only the source pixels the crop reads go up, with a pixel more on each
    // side for the rounding of its edges: a zoomed view of a large photo
    // never uploads the whole photo.
    auto span = [](float from, float length, std::uint32_t side) {
        // For from = 10.4 and length = 20.2 the span is 9 to 32: floor 10 less one, ceiling 31
        // plus one. Clamping the end to no less than the start keeps the unsigned differences
        // below from wrapping when the crop lies outside the image.
        const double lo = std::clamp(std::floor(double(from)) - 1.0, 0.0, double(side));
        const double hi = std::clamp(std::ceil(double(from) + double(length)) + 1.0, lo, double(side));
        return std::pair{std::uint32_t(lo), std::uint32_t(hi)};
    };
    const auto [x0, x1] = span(crop.x, crop.w, source.width);
    const auto [y0, y1] = span(crop.y, crop.h, source.height);
    const std::uint64_t rect_w = x1 - x0, rect_h = y1 - y0;
    if (rect_w == 0 || rect_h == 0 || rect_w * rect_h * 12 > binding_limit()) {
        // Nothing to read, or more than one binding holds: the processor's own resampling.
        const image_buf::RgbImage region = source.region(w, h, crop.x, crop.y, crop.w, crop.h);
        return upload_values(enc, region.data);
    }
    std::vector<float> rect(rect_w * rect_h * 3);
    for (std::uint64_t y = 0; y < rect_h; ++y) {
        // Rows are packed with a stride of rect_w * 3 floats, not the source's own stride.
        const float* row = source.row(std::uint32_t(y0 + y)) + std::size_t(x0) * 3;
        std::copy(row, row + rect_w * 3, rect.begin() + std::ptrdiff_t(y * rect_w * 3));
    }
    const BufferRef uploaded = upload_values(enc, rect);
    const BufferRef input = scratch("input", std::uint64_t(w) * h * 3);
    Op op = Op::plain(w, h);
    // The crop in op.s stays in whole-photo coordinates, so the rectangle's origin goes along with
    // it; src_w and taps carry the rectangle's width and height.
    op.ox = std::int32_t(x0);
    op.oy = std::int32_t(y0);
    op.src_w = std::uint32_t(rect_w);
    op.taps = std::uint32_t(rect_h);
    op.s = {crop.x, crop.y, crop.w, crop.h};
    pass(enc, "sample", op, dummy_look(enc), {uploaded, input}, std::uint64_t(w) * h);
    return input;
}

// Reads four bytes a pixel with no further encoding. The texture is back in the general layout
// afterwards, so it can be read again.
util::Result<util::UninitVector<std::uint8_t>, Fault> Renderer::read_texture(const device::Texture& texture) {
    device::Device& dev = *m_device;
    const std::uint64_t bytes = std::uint64_t(texture.width) * texture.height * 4;
    if (bytes == 0) return util::UninitVector<std::uint8_t>{};
    // The first barrier below names the general layout as the old one, which is true only after
    // encode's commands have been submitted.
    if (!texture.written) return util::fail(Fault{Fault::Kind::Error, "film texture: its render was not submitted"});
    Encoder enc = encoder();
    BufferRef readback = dev.buffer("readback", bytes, device::Use::Readback);
    // When a check fails, nothing is recorded, but the encoder is still submitted and the noted
    // fault is taken below.
    if (texture.ok() && readback->ok() && enc.ok() && !dev.faults.any()) {
        // Copied out in the transfer layout, then left general as encode left it.
        auto layout = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst) {
            VkImageMemoryBarrier b{};
            b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            b.srcAccessMask = src;
            b.dstAccessMask = dst;
            b.oldLayout = from;
            b.newLayout = to;
            b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = texture.image;
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(enc.cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0,
                                 nullptr, 1, &b);
        };
        // The copy must see the finished shader writes, so this barrier both makes them visible
        // and changes the layout before it.
        layout(VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_WRITE_BIT,
               VK_ACCESS_TRANSFER_READ_BIT);
        // Row length and image height stay 0, which Vulkan reads as tightly packed rows, matching
        // the width * height * 4 bytes allocated.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {texture.width, texture.height, 1};
        vkCmdCopyImageToBuffer(enc.cmd, texture.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->buffer, 1, &region);
        layout(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_READ_BIT,
               VK_ACCESS_SHADER_READ_BIT);
        dev.barrier(enc);
        enc.keep.push_back(readback);
    }
    submit(std::move(enc));
    dev.wait_all();
    if (auto fault = dev.faults.take()) return util::fail(*fault);
    if (readback->mapped == nullptr) return util::fail(Fault{Fault::Kind::Error, "readback not mapped: no host memory"});
    if (!readback->coherent) {
        const VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE, nullptr, readback->memory, 0, VK_WHOLE_SIZE};
        vkInvalidateMappedMemoryRanges(dev.device, 1, &range);
    }
    util::UninitVector<std::uint8_t> out(bytes);
    std::memcpy(out.data(), readback->mapped, bytes);
    return out;
}

}  // namespace gpu
