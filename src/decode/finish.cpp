// The last steps of decoding: orientation, samples to float, alpha, the
// profile, and compositing over white.
#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <new>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "decode/decode.hpp"
#include "decode/finish.hpp"
#include "decode/profile.hpp"
#include "i18n/i18n.hpp"

namespace decode {
namespace {

// Rows per task: big grains, the work per row is small.
constexpr std::size_t grain_rows = 32;

struct Geometry {
    std::uint32_t w, h;        // source size
    std::uint32_t out_w, out_h;
};

// The four cases that exchange rows and columns swap the sides, so a 6000 by 4000 source gives a
// 4000 by 6000 output; the rest keep the size.
Geometry geometry(std::uint32_t w, std::uint32_t h, Orientation o) {
    switch (o) {
        case Orientation::mirror_h_rot270:
        case Orientation::rotate_90:
        case Orientation::mirror_h_rot90:
        case Orientation::rotate_270: return {w, h, h, w};
        default: return {w, h, w, h};
    }
}

// The source pixel for output pixel (x, y).
inline void source_of(Orientation o, const Geometry& g, std::uint32_t x, std::uint32_t y, std::uint32_t& sx,
                      std::uint32_t& sy) {
    // The mapping runs backwards, from output to source, so a loop over the output writes each
    // pixel exactly once. With a 3 by 2 source and rotate_90 the output is 2 by 3, and its pixel
    // (0, 0) reads source (0, 1), the bottom left corner, which makes the turn clockwise.
    // mirror_h_rot270 is the plain transpose and mirror_h_rot90 the one across the other diagonal.
    switch (o) {
        case Orientation::none: sx = x; sy = y; break;
        case Orientation::mirror_h: sx = g.w - 1 - x; sy = y; break;
        case Orientation::rotate_180: sx = g.w - 1 - x; sy = g.h - 1 - y; break;
        case Orientation::mirror_v: sx = x; sy = g.h - 1 - y; break;
        case Orientation::mirror_h_rot270: sx = y; sy = x; break;
        case Orientation::rotate_90: sx = y; sy = g.h - 1 - x; break;
        case Orientation::mirror_h_rot90: sx = g.w - 1 - y; sy = g.h - 1 - x; break;
        case Orientation::rotate_270: sx = g.w - 1 - y; sy = x; break;
    }
}

// The quarter turns need a second buffer; output rows are walked in tiles
// so that the transposed reads stay in cache.
template <class V>
V turned(const V& src, std::uint32_t w, std::uint32_t h, std::size_t ch, Orientation o) {
    using T = typename V::value_type;
    constexpr std::uint32_t tile = 64;
    Geometry g = geometry(w, h, o);
    // Swapping the sides keeps the pixel count, so the source's sample count fits the output too.
    V dst(src.size());
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, g.out_h, grain_rows), [&](const auto& rows) {
        // Stepping x by one moves a whole source row, so a tile reuses the same 64 source rows for
        // each output row of the task before going on. An output 150 wide is walked as 0..64,
        // 64..128 and 128..150.
        for (std::uint32_t x0 = 0; x0 < g.out_w; x0 += tile) {
            const std::uint32_t x1 = std::min(g.out_w, x0 + tile);
            for (std::uint32_t y = rows.begin(); y < rows.end(); ++y) {
                T* out = dst.data() + std::size_t(y) * g.out_w * ch;
                for (std::uint32_t x = x0; x < x1; ++x) {
                    std::uint32_t sx = x, sy = y;
                    source_of(o, g, x, y, sx, sy);
                    const T* in = src.data() + (std::size_t(sy) * w + sx) * ch;
                    for (std::size_t c = 0; c < ch; ++c) out[x * ch + c] = in[c];
                }
            }
        }
    });
    return dst;
}

// The mirrors and the half turn keep the size: done in place, no copy.
template <class T>
void flipped(T* data, std::uint32_t w, std::uint32_t h, std::size_t ch, Orientation o) {
    const std::size_t stride = std::size_t(w) * ch;
    auto reverse_row = [&](T* row) {
        // With a width of 0, w - 1 would wrap to the largest 32-bit value and the swaps would run
        // far outside the row.
        if (w < 2) return;
        for (std::uint32_t a = 0, b = w - 1; a < b; ++a, --b)
            std::swap_ranges(row + a * ch, row + a * ch + ch, row + b * ch);
    };
    // mirror_h treats each row alone. The other two swap rows in pairs, so only the top half is
    // walked and one task owns both rows of a pair: a height of 5 gives y = 0, 1, 2, paired with
    // 4, 3, 2.
    const std::uint32_t rows = o == Orientation::mirror_h ? h : (h + 1) / 2;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, rows, grain_rows), [&](const auto& r) {
        for (std::uint32_t y = r.begin(); y < r.end(); ++y) {
            T* top = data + stride * y;
            T* bottom = data + stride * (h - 1 - y);
            switch (o) {
                case Orientation::mirror_h: reverse_row(top); break;
                case Orientation::mirror_v:
                    // The middle row of an odd height is its own partner, and swap_ranges must not
                    // be given overlapping ranges.
                    if (top != bottom) std::swap_ranges(top, top + stride, bottom);
                    break;
                case Orientation::rotate_180:
                    // A half turn is a row swap plus a reversal of both rows. The middle row of an
                    // odd height must be reversed once only, since a second reversal would undo
                    // the first.
                    if (top != bottom) {
                        std::swap_ranges(top, top + stride, bottom);
                        reverse_row(bottom);
                    }
                    reverse_row(top);
                    break;
                default: break;
            }
        }
    });
}

template <class V>
void orient(V& samples, std::uint32_t w, std::uint32_t h, std::size_t ch, Orientation o) {
    switch (o) {
        case Orientation::none: return;
        case Orientation::mirror_h:
        case Orientation::rotate_180:
        case Orientation::mirror_v: flipped(samples.data(), w, h, ch, o); return;
        case Orientation::mirror_h_rot270:
        case Orientation::rotate_90:
        case Orientation::mirror_h_rot90:
        // The new buffer is filled while the old one is still alive, so a quarter turn briefly
        // needs twice the sample memory. w and h are the size before the turn here.
        case Orientation::rotate_270: samples = turned(samples, w, h, ch, o); return;
    }
}

// Samples to float RGB (and the alpha, when there is one) for rows y0..y1
// and columns x0..x1, in parallel; rgb and alpha hold those only.
template <class V, class Conv>
void to_float(const V& in, const Pixels& p, Conv value, std::uint32_t y0, std::uint32_t y1, float* rgb,
              float* alpha, std::uint32_t x0, std::uint32_t x1) {
    // The enum's value is used as the number of samples per pixel, so it has to match the
    // interleaving of the data.
    const std::size_t ch = static_cast<std::size_t>(p.channels);
    const bool grey = p.channels == Channels::gray || p.channels == Channels::gray_alpha;
    const std::size_t across = x1 - x0;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(y0, y1, grain_rows), [&](const auto& rows) {
        for (std::uint32_t y = rows.begin(); y < rows.end(); ++y) {
            // base counts pixels in the whole picture, at counts them within the requested window.
            // With width 1000, y0 = 100 and columns 10..60, row 102 reads from pixel 102010 and
            // writes to pixel 100, which is float 300 of rgb.
            const std::size_t base = std::size_t(y) * p.width + x0;
            const std::size_t at = std::size_t(y - y0) * across;
            const auto* src = in.data() + base * ch;
            float* dst = rgb + at * 3;
            if (grey) {
                for (std::size_t x = 0; x < across; ++x) {
                    float v = value(src[x * ch]);
                    dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = v;
                }
            } else {
                // The source step is ch and the output step 3, so a fourth sample is passed over
                // here and read below.
                for (std::size_t x = 0; x < across; ++x)
                    for (std::size_t c = 0; c < 3; ++c) dst[x * 3 + c] = value(src[x * ch + c]);
            }
            // Alpha is the last sample of a pixel, at index 1 for gray with alpha and 3 for colour
            // with alpha. It goes through the same conversion as the colours, so a caller whose
            // conversion applies a tone curve has to pass null here, as Banded::columns does.
            if (alpha) {
                float* a = alpha + at;
                for (std::size_t x = 0; x < across; ++x) a[x] = value(src[x * ch + ch - 1]);
            }
        }
    });
}

template <class V, class Conv>
void to_float(const V& in, const Pixels& p, Conv value, std::uint32_t y0, std::uint32_t y1, float* rgb,
              float* alpha) {
    to_float(in, p, value, y0, y1, rgb, alpha, 0, p.width);
}

// Every sample format as float: a multiply by the reciprocal, within one
// float step of the division, exact at 0 and at full scale (so full alpha stays 1).
void samples_to_float(const Pixels& p, std::uint32_t y0, std::uint32_t y1, float* rgb, float* alpha,
                      std::uint32_t x0, std::uint32_t x1) {
    // The sample type is settled once per call, outside the loops, so each format gets its own
    // loop with its conversion built in.
    std::visit(
        [&](const auto& samples) {
            using T = typename std::decay_t<decltype(samples)>::value_type;
            if constexpr (std::is_same_v<T, std::uint8_t>) {
                to_float(samples, p, [](std::uint8_t v) { return float(v) * (1.0f / 255.0f); }, y0, y1, rgb, alpha,
                         x0, x1);
            } else if constexpr (std::is_same_v<T, std::uint16_t>) {
                to_float(samples, p, [](std::uint16_t v) { return float(v) * (1.0f / 65535.0f); }, y0, y1, rgb,
                         alpha, x0, x1);
            } else {
                // Float samples pass unchanged and may be NaN, infinite or out of range, which is
                // why the callers run sanitize on them afterwards.
                to_float(samples, p, [](float v) { return v; }, y0, y1, rgb, alpha, x0, x1);
            }
        },
        p.samples);
}

void samples_to_float(const Pixels& p, std::uint32_t y0, std::uint32_t y1, float* rgb, float* alpha) {
    samples_to_float(p, y0, y1, rgb, alpha, 0, p.width);
}

}  // namespace

void apply_orientation(Pixels& p, Orientation o) {
    if (o == Orientation::none) return;
    const std::size_t ch = static_cast<std::size_t>(p.channels);
    std::visit([&](auto& samples) { orient(samples, p.width, p.height, ch, o); }, p.samples);
    // The stored size may change only after the samples have been moved, because both orient and
    // geometry expect the source size.
    Geometry g = geometry(p.width, p.height, o);
    p.width = g.out_w;
    p.height = g.out_h;
}

void apply_orientation(image_buf::RgbImage& image, Orientation o) {
    if (o == Orientation::none) return;
    orient(image.data, image.width, image.height, 3, o);
    Geometry g = geometry(image.width, image.height, o);
    image.width = g.out_w;
    image.height = g.out_h;
}

// rgb must hold three floats for each alpha. The result tells the caller whether compositing is
// needed at all: when it is false, alpha is 1 everywhere and can be dropped.
bool split_alpha(std::span<float> rgb, std::span<float> alpha, bool premultiplied) {
    std::atomic<bool> translucent{false};
    const std::size_t n = alpha.size();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 16), [&](const auto& r) {
        bool seen = false;
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            float a = alpha[i];
            // NaN has to be caught before the clamp, which would let it through because every
            // comparison with NaN is false.
            a = std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f);
            alpha[i] = a;
            if (a < 1.0f) seen = true;
            // A stored 0.2 under alpha 0.5 is multiplied by 2 and becomes 0.4. At alpha 0 there is
            // nothing to divide by; the colour stays as it is and over_white later gives it no
            // weight.
            if (premultiplied && a > 0.0f) {
                const float inv = 1.0f / a;
                rgb[i * 3] *= inv;
                rgb[i * 3 + 1] *= inv;
                rgb[i * 3 + 2] *= inv;
            }
        }
        // Each task gathers its finding locally and touches the shared flag at most once. Relaxed
        // order is enough because parallel_for returns only after all tasks have ended, before the
        // flag is read.
        if (seen) translucent.store(true, std::memory_order_relaxed);
    });
    return translucent.load();
}

void sanitize(std::span<float> values) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), 1 << 18), [&](const auto& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            float v = values[i];
            // Infinities land on the limits, 65504 and -1. Negative values down to -1 are kept.
            values[i] = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 65504.0f);
        }
    });
}

void over_white(std::span<float> rgb, std::span<const float> alpha) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, alpha.size(), 1 << 16), [&](const auto& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            const float a = alpha[i];
            // For a = 0.25 and v = 0.4 this gives 0.75 + 0.1 = 0.85, and a = 0 gives pure white. A
            // non-finite v would spoil that, since 0 times infinity is NaN, so float samples must
            // have been sanitized before.
            for (std::size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = (1.0f - a) + a * rgb[i * 3 + c];
        }
    });
}

std::vector<float> linear_rows(const Pixels& p, const Linearize& linearize, bool premultiplied) {
    const std::size_t n = std::size_t(p.width) * p.height;
    std::vector<float> rgb(n * 3);
    std::optional<SampleVec<float>> alpha;
    if (p.has_alpha()) alpha.emplace(n);
    samples_to_float(p, 0, p.height, rgb.data(), alpha ? alpha->data() : nullptr);
    // Alpha is divided out before the curve, because the colours were scaled as encoded values. An
    // opaque alpha is dropped, which skips the compositing below.
    if (alpha && !split_alpha(rgb, *alpha, premultiplied)) alpha.reset();
    // This comes after the division, since a tiny alpha in a float source can push a colour to
    // infinity or NaN.
    if (p.format() == Samples::f32) sanitize(rgb);
    linearize.apply(rgb);
    // The blend has to follow linearize, as it mixes light and not encoded values.
    if (alpha) over_white(rgb, *alpha);
    return rgb;
}

// Callable only on an expiring Stage, because it moves the image out or empties the samples. A
// stage that is already linear just hands over its image, without asking keep.
Outcome<image_buf::RgbImage> Stage::finish(const std::filesystem::path& path, const KeepGoing& keep) && {
    if (auto* linear = std::get_if<Linear>(&form)) return std::optional<image_buf::RgbImage>(std::move(linear->image));
    Encoded& e = std::get<Encoded>(form);
    const Pixels& p = e.pixels;
    try {
        const std::size_t n = std::size_t(p.width) * p.height;
        // The one full-size float buffer: it becomes the image. Every value is
        // written by to_float, then worked on in place.
        std::vector<float> rgb(n * 3);
        std::optional<SampleVec<float>> alpha;
        if (p.has_alpha()) alpha.emplace(n);
        // p refers to e.pixels, whose samples are replaced below, so the format has to be noted
        // while they are still there.
        const bool float_source = p.format() == Samples::f32;
        samples_to_float(p, 0, p.height, rgb.data(), alpha ? alpha->data() : nullptr);
        // The samples are no longer needed; free them before the float work.
        e.pixels.samples = SampleVec<std::uint8_t>();
        if (alpha && !split_alpha(rgb, *alpha, associated_alpha(path))) alpha.reset();
        if (float_source) sanitize(rgb);
        // Stopping is not a failure: the outcome holds an empty optional, while running out of
        // memory gives a failed one.
        if (!keep()) return std::optional<image_buf::RgbImage>();
        Linearize::of(e.icc).apply(rgb);
        if (alpha) over_white(rgb, *alpha);
        return std::optional<image_buf::RgbImage>(image_buf::RgbImage(p.width, p.height, std::move(rgb)));
    } catch (const std::bad_alloc&) {
        return util::fail(std::string(i18n::text(too_large_key)));
    }
}

// Banded converts any part of the picture without an alpha buffer and without sanitize, so
// pictures that need either are refused, as are stages already linear.
bool Banded::takes(const Stage& stage) {
    const auto* e = std::get_if<Stage::Encoded>(&stage.form);
    return e && !e->pixels.has_alpha() && e->pixels.format() != Samples::f32;
}

// std::get throws when the stage does not hold Encoded, so check takes first.
Banded Banded::of(Stage&& stage) {
    Stage::Encoded& e = std::get<Stage::Encoded>(stage.form);
    return of(std::move(e.pixels), e.icc);
}

Banded Banded::of(Pixels&& pixels, const std::optional<std::vector<std::uint8_t>>& icc) {
    Banded out;
    out.linearize = Linearize::of(icc);
    out.pixels = std::move(pixels);
    const auto form = out.linearize.form;
    // A table indexed by one byte can replace the curve only where a channel's result depends on
    // that channel's byte alone. Other forms and 16-bit samples go through linearize for each
    // call.
    if (out.pixels.format() == Samples::u8 &&
        (form == Linearize::Form::NoProfile || form == Linearize::Form::Fallback || form == Linearize::Form::Gray)) {
        // Each sample's value as to_float makes it, through the same curve.
        std::array<float, 256 * 3> ramp;
        // The curve works on RGB triples, so each byte value becomes a grey pixel: 128 fills
        // floats 384 to 386 with about 0.502. After the curve one channel of each triple is kept.
        for (std::size_t v = 0; v < 256; ++v) ramp[3 * v] = ramp[3 * v + 1] = ramp[3 * v + 2] = float(v) * (1.0f / 255.0f);
        out.linearize.apply(ramp);
        std::array<float, 256> table;
        for (std::size_t v = 0; v < 256; ++v) table[v] = ramp[3 * v];
        out.byte_table = table;
    }
    return out;
}

image_buf::RgbImage Banded::linear() const {
    image_buf::RgbImage image(width(), height(), std::vector<float>(std::size_t(width()) * height() * 3));
    rows(0, height(), image.data);
    return image;
}

void Banded::rows(std::size_t first, std::size_t end, std::span<float> out) const {
    columns(first, end, 0, pixels.width, out);
}

// Rows first..end and columns x0..x1 are half open, and out is packed without gaps: rows 10..20 by
// columns 0..100 need 3000 floats. The object is only read, and coordinates must lie inside the
// picture, as nothing here checks them.
void Banded::columns(std::size_t first, std::size_t end, std::size_t x0, std::size_t x1, std::span<float> out) const {
    if (byte_table) {
        const auto& table = *byte_table;
        // This get cannot fail, because the table is built for 8-bit samples only.
        const auto& samples = std::get<SampleVec<std::uint8_t>>(pixels.samples);
        to_float(samples, pixels, [&table](std::uint8_t v) { return table[v]; }, std::uint32_t(first),
                 std::uint32_t(end), out.data(), nullptr, std::uint32_t(x0), std::uint32_t(x1));
        // The table already contains the curve; going on to linearize would apply it twice.
        return;
    }
    samples_to_float(pixels, std::uint32_t(first), std::uint32_t(end), out.data(), nullptr, std::uint32_t(x0),
                     std::uint32_t(x1));
    // out may be longer than the window, so the curve is limited to the floats just written.
    linearize.apply(out.first((end - first) * (x1 - x0) * 3));
}

}  // namespace decode
