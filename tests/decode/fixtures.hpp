#pragma once
// Small photo files written by the tests with libjpeg, libpng and libtiff, and
// ICC profiles made with Little CMS.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

struct Png {
    std::uint32_t width = 1, height = 1;
    int channels = 3;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int depth = 8;     // 8 or 16
    std::vector<std::uint16_t> samples;  // width × height × channels
    std::optional<Bytes> icc;
    std::optional<int> orientation;      // eXIf chunk
    bool cicp = false;                   // adds a cICP chunk
    bool interlaced = false;             // Adam7
};
void write_png(const std::filesystem::path& path, const Png& spec);

struct Jpeg {
    std::uint32_t width = 1, height = 1;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    bool ycck = false;   // 4 components stored as YCCK
    bool adobe = true;   // write the Adobe APP14 segment (4 components)
    std::vector<std::uint8_t> samples;  // width × height × components, as stored
    std::optional<Bytes> icc;
    std::optional<int> orientation;  // EXIF APP1
    int quality = 100;
};
void write_jpeg(const std::filesystem::path& path, const Jpeg& spec);

struct Tiff {
    std::uint32_t width = 1, height = 1;
    int spp = 3;
    int bits = 8;
    int sample_format = 1;  // 1 uint, 3 float
    int photometric = 2;    // 0 min-is-white, 1 min-is-black, 2 RGB, 5 separated
    bool planar = false;
    bool tiled = false;  // 16 × 16 tiles (a plane at a time when planar)
    std::optional<std::uint32_t> rows_per_strip;  // separate planes' strips: 1 unless set
    int compression = 1;  // 1 none, 5 LZW, 7 JPEG (with photometric 6: YCbCr from RGB rows), 8 deflate
    int predictor = 1;    // 2 horizontal differencing
    std::vector<std::uint8_t> bytes;  // interleaved samples in machine order
    std::optional<Bytes> icc;
    std::optional<int> orientation;
    std::optional<int> extra;  // ExtraSamples value for the last sample
};
void write_tiff(const std::filesystem::path& path, const Tiff& spec);

template <class T>
std::vector<std::uint8_t> as_bytes(const std::vector<T>& v) {
    std::vector<std::uint8_t> out(v.size() * sizeof(T));
    if (!v.empty()) std::memcpy(out.data(), v.data(), out.size());
    return out;
}

Bytes read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const Bytes& bytes);

// The ICC bytes of a Little CMS profile (a cmsHPROFILE), which is then closed.
Bytes save_profile(void* profile);

// Display P3 (D65, sRGB curve) as ICC bytes.
Bytes display_p3_icc();
// A grey profile whose curve is x^gamma.
Bytes gray_icc(double gamma);
// A CMYK profile with nothing but its header: Little CMS cannot transform with it.
Bytes hollow_cmyk_icc();
// A real CMYK press profile from a Debian package, or none when not installed.
std::optional<Bytes> press_cmyk_icc();

// The process's catalog text of a key (English in tests, as in the command line).
std::string text(const char* key);

}  // namespace fixtures
