/*
 * Makes the reduced copies of a photo, from the disk cache where possible and otherwise from one
 * downscaled decode that refills it. Linear pixels become sRGB bytes through to_byte and come back
 * through linear_of, both run in parallel over single values. A mid copy is stored as JPEG, so the
 * path through mid_jpeg and mid_from_jpeg runs both when the cache is filled and, in its second
 * half, when it is read.
 */
#include "app/workers/thumbs/copies.hpp"

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "app/workers/display_image.hpp"
#include "app/workers/thumbs/cache.hpp"
#include "color_math/color_math.hpp"
#include "decode/decode.hpp"
#include "decode/shrink.hpp"
#include "export/writer.hpp"
#include "file/file.hpp"
#include "metadata/metadata.hpp"

namespace app::thumbs {

namespace {

// Counts colour values, not pixels, so a task may begin in the middle of a pixel; that is harmless
// because each value is converted alone.
constexpr std::size_t VALUES_PER_TASK = 65536;

std::uint8_t to_byte(float v) {
    const float e = color_math::linear_to_srgb(v);  // clamped to 0..1 (NaN 0), table at the square root
    // Rounds to nearest instead of cutting off: an encoded 0.5 gives 127.5 and so 128.
    return std::uint8_t(std::min(std::lround(std::clamp(e, 0.0f, 1.0f) * 255.0f), 255L));
}

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    // The span borrows the string's memory, so the string must outlive it.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// 8-bit RGB samples in linear light.
image_buf::RgbImage linear_of(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height) {
    image_buf::RgbImage out(width, height);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, out.data.size(), VALUES_PER_TASK), [&](const auto& r) {
        // The loop runs over the output's size, so `rgb` must hold at least that many samples;
        // nothing here checks it.
        for (std::size_t i = r.begin(); i < r.end(); ++i) out.data[i] = color_math::srgb_to_linear(rgb[i] / 255.0f);
    });
    return out;
}

}  // namespace

Small Small::of_shrunk(const image_buf::RgbImage& image) {
    Small small;
    small.width = image.width;
    small.height = image.height;
    small.data.resize(image.data.size());
    color_math::encode_table();  // built once, before the threads race for it
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, image.data.size(), VALUES_PER_TASK), [&](const auto& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) small.data[i] = to_byte(image.data[i]);
    });
    return small;
}

image_buf::RgbImage Small::linear() const {
    // Called for its effect only: the table is ready before linear_of starts its tasks.
    color_math::decode_table();
    return linear_of(data, width, height);
}

Mid mid_of(const image_buf::RgbImage& image) {
    auto copy = image_buf::share(image.downscaled(MID_SIDE));
    auto color = to_color_image(*copy);
    return Mid{std::move(copy), std::move(color)};
}

std::optional<Mid> mid_from_jpeg(std::span<const std::uint8_t> bytes) {
    decode::Source source;
    source.memory.assign(bytes.begin(), bytes.end());
    source.format = decode::Format::jpeg;
    auto decoded = decode::decode(source, {}, decode::always());
    // The decode can fail, or succeed with an empty result; both must be ruled out before `form`
    // is read.
    if (!decoded || !*decoded) return std::nullopt;
    auto* encoded = std::get_if<decode::Stage::Encoded>(&(*decoded)->form);
    if (!encoded || encoded->pixels.channels != decode::Channels::rgb) return std::nullopt;
    const auto* samples = std::get_if<decode::SampleVec<std::uint8_t>>(&encoded->pixels.samples);
    const std::uint32_t w = encoded->pixels.width, h = encoded->pixels.height;
    // linear_of relies on this length: 1024 × 683 needs exactly 2,098,176 samples. Widening `w`
    // first keeps the product from overflowing 32 bits.
    if (!samples || samples->size() != std::size_t(w) * h * 3 || w == 0 || h == 0) return std::nullopt;
    color_math::decode_table();
    auto image = image_buf::share(linear_of(*samples, w, h));
    auto color = to_color_image(*image);
    return Mid{std::move(image), std::move(color)};
}

std::optional<std::vector<std::uint8_t>> mid_jpeg(const image_buf::RgbImage& image) {
    // The image is encoded at the size it has, so the caller must already have reduced it.
    const Small eight = Small::of_shrunk(image);
    export_::SampleInfo info;
    info.width = image.width;
    info.height = image.height;
    auto jpeg = export_::encode_jpeg(info, eight.data, MID_QUALITY, {}, metadata::Metadata{});
    if (!jpeg) return std::nullopt;
    return std::move(*jpeg);
}

Copies Copies::of_preview(const fs::path& path, std::array<std::uint32_t, 2> size, const image_buf::RgbImage& view) {
    Copies out;
    auto small = std::make_shared<const Small>(Small::of_shrunk(view.downscaled(SMALL_SIDE)));
    if (auto thumb = cache_file(path, "thumb")) {
        std::error_code ec;
        // A missing file leaves `ec` clear, while a failed lookup sets it; only a file known to be
        // absent is written. The size stored is the photo's, not the view's.
        if (!fs::exists(*thumb, ec) && !ec) write_cache(path, size, *small);
    }
    out.mid = mid_of(view);
    out.small = std::move(small);
    out.size = size;
    return out;
}

util::Result<Copies, std::string> copies(const fs::path& path, bool mid) {
    if (auto thumb = cache_file(path, "thumb")) {
        auto bytes = file::read(*thumb);
        auto parsed = bytes ? parse_cache(bytes_of(*bytes)) : std::nullopt;
        if (parsed) {
            Copies cached;
            cached.size = parsed->first;
            cached.small = std::make_shared<const Small>(std::move(parsed->second));
            if (!mid) return cached;
            // Without a usable mid file the cached small copy is dropped as well, and the decode
            // below makes and writes both again.
            if (auto mid_file = cache_file(path, "mid")) {
                if (auto jpeg = file::read(*mid_file)) {
                    if (auto from_jpeg = mid_from_jpeg(bytes_of(*jpeg))) {
                        cached.mid = std::move(*from_jpeg);
                        return cached;
                    }
                }
            }
        }
    }
    // The order here fixes the indices below: copies[0] is the small copy and copies[1] the mid
    // one.
    std::vector<std::uint32_t> sides = {SMALL_SIDE};
    if (mid) sides.push_back(MID_SIDE);
    auto shrunk = decode::shrink::load_downscaled(path, sides);
    if (!shrunk) return util::fail(std::move(shrunk).error());
    Copies out;
    out.size = {shrunk->width, shrunk->height};
    out.small = std::make_shared<const Small>(Small::of_shrunk(shrunk->copies[0]));
    write_cache(path, out.size, *out.small);
    if (mid) {
        const image_buf::RgbImage& image = shrunk->copies[1];
        auto jpeg = mid_jpeg(image);
        // The copy in memory is the one a later cache read gives.
        if (jpeg) out.mid = mid_from_jpeg(*jpeg);
        // Reached when the encoder failed or its JPEG did not decode; the mid copy then comes
        // straight from the linear image, so a successful request for one still has it.
        if (!out.mid) out.mid = mid_of(image);
        if (jpeg) write_mid_cache(path, *jpeg);
    }
    return out;
}

}  // namespace app::thumbs
