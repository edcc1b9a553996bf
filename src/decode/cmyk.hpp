#pragma once
// CMYK photos: JPEGs in CMYK or YCCK and TIFFs with four inks (a fifth sample
// as alpha), read from their raw ink samples and converted with their CMYK
// profile straight into linear Rec.709 by Little CMS.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "decode/decode.hpp"
#include "decode/profile.hpp"

namespace decode::cmyk {

// Ink samples, interleaved C, M, Y, K: all 8-bit or all 16-bit.
using Ink = std::variant<SampleVec<std::uint8_t>, SampleVec<std::uint16_t>>;

struct Raw {
    Ink ink;
    bool inverted = false;              // 8-bit samples stored as 255 minus the ink (Adobe JPEG)
    std::optional<SampleVec<float>> alpha;  // the fifth TIFF sample, 0..1, one per pixel
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Answer of read(): an image, stopped, an error text, or not handled.
struct NotHandled {};
struct Stopped {};
using Answer = std::variant<image_buf::RgbImage, Stopped, std::string, NotHandled>;

// Reads a CMYK JPEG or TIFF whose profile parsed as CMYK; with `reduce_to`
// (0: full size) a JPEG at the smallest DCT scale whose long side is still
// at least that, a TIFF converted a band of rows at a time into a copy of
// that long side. Other formats and layouts it does not take are not handled.
Answer read(const std::filesystem::path& path, Format format, const Profile& profile, Orientation orientation,
            const KeepGoing& keep, std::uint32_t reduce_to = 0);

// True when an Adobe APP14 segment comes before the start of scan.
bool adobe_marker(std::span<const std::uint8_t> jpeg);

// The first four samples of every pixel of `spp` (4 or 5) interleaved samples,
// in a container of the same kind.
template <class V>
V first_four(const V& samples, int spp) {
    if (spp == 4) return samples;
    const std::size_t pixels = samples.size() / spp;
    V out(pixels * 4);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pixels, 1 << 16), [&](const auto& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i)
            for (int c = 0; c < 4; ++c) out[i * 4 + c] = samples[i * spp + c];
    });
    return out;
}

// One YCCK pixel to CMYK, in place (K untouched).
void ycc_to_cmy(std::uint8_t* pixel);

// Converts raw inks with the profile into a linear image (polls `keep` once);
// with `reduce_to` below the long side, a band of rows at a time into a copy
// of that long side, so that the photo's floats never exist whole.
Answer convert(Raw raw, const Profile& profile, bool premultiplied, Orientation orientation, const KeepGoing& keep,
               std::uint32_t reduce_to = 0);

}  // namespace decode::cmyk

namespace decode {

// A TIFF the codec refused as unsupported: read as CMYK when its profile tag
// holds a CMYK profile. A stage or stopped (nullopt), an error of its own, or
// declined (the codec's error stands).
struct Declined {};
using Refused = std::variant<std::optional<Stage>, CodecError, Declined>;
Refused cmyk_tiff_refused(const std::filesystem::path& path, const KeepGoing& keep, std::uint32_t reduce_to = 0);

// A CMYK read's answer as a stage: the photo (with its full size when it was
// read reduced; `width` and `height` as stored, before `orientation`),
// nothing when stopped, its error, or declined when the reader did not take it.
Refused cmyk_stage(cmyk::Answer answer, Orientation orientation, std::uint32_t width, std::uint32_t height);

}  // namespace decode
