// Decoding 24-megapixel photos into linear light: an 8-bit JPEG and an
// uncompressed 16-bit TIFF (6000 × 4000), written once into a temporary folder.
// Counter MP/s is megapixels decoded per second of wall time.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "decode/decode.hpp"
#include "decode/shrink.hpp"

namespace {

namespace fs = std::filesystem;

// Two generated files feed the benchmarks: the JPEG is decoded whole and also reduced to
// thumbnails, the TIFF is decoded whole. Each file maker fills rows from sample() and returns a
// path held in a static, so the writing is over before a timed loop starts. A file already on disk
// is reused on its existence alone: after a change to sample(), the size or the encoder settings,
// the old file must be deleted for the change to show.
constexpr std::uint32_t W = 6000, H = 4000;

const fs::path& bench_dir() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / "kavrik-decode-bench";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A smooth colour field with fine texture, so the JPEG is not trivially small.
std::uint16_t sample(std::uint32_t x, std::uint32_t y, int c) {
    // For x = 100, y = 10, c = 0 the ramp is 300 + 50 = 350 and the texture (1839190 % 97) * 40 =
    // 70 * 40 = 2800, so v is 3150. At this image size the products fit in 32 bits.
    const std::uint32_t v = (x * (3 + c) + y * (5 - c) + ((x * 7919 + y * 104729) % 97) * 40) % 65536;
    return static_cast<std::uint16_t>(v);
}

fs::path jpeg_file() {
    static const fs::path path = [] {
        auto p = bench_dir() / "photo24.jpg";
        if (fs::exists(p)) return p;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write the benchmark JPEG");
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        // The error handler must be in place before jpeg_create_compress, which may already report
        // through it. The standard handler ends the process on a fatal error, so no return codes
        // are checked below.
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        jpeg_stdio_dest(&c, f);
        c.image_width = W;
        c.image_height = H;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set before; the quality comes after,
        // or the defaults would replace it.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::vector<JSAMPLE> row(W * 3);
        // jpeg_write_scanlines advances next_scanline, which serves as both the loop counter and
        // the y coordinate.
        while (c.next_scanline < H) {
            // The JPEG takes the high byte of each sample: 3150 >> 8 = 12.
            for (std::uint32_t x = 0; x < W; ++x)
                for (int ch = 0; ch < 3; ++ch) row[x * 3 + ch] = static_cast<JSAMPLE>(sample(x, c.next_scanline, ch) >> 8);
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        // Finishing flushes the last compressed bytes into f, so it must come before fclose.
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
        return p;
    }();
    return path;
}

fs::path tiff_file() {
    static const fs::path path = [] {
        auto p = bench_dir() / "photo24-16bit.tif";
        if (fs::exists(p)) return p;
        TIFF* t = TIFFOpen(p.c_str(), "w");
        if (!t) throw std::runtime_error("cannot write the benchmark TIFF");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // A row is 6000 * 3 * 2 = 36000 bytes, so a strip of 16 rows holds 576000 bytes and the
        // file has 250 strips.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<std::uint16_t> row(W * 3);
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x)
                for (int ch = 0; ch < 3; ++ch) row[x * 3 + ch] = sample(x, y, ch);
            TIFFWriteScanline(t, row.data(), y, 0);
        }
        TIFFClose(t);
        return p;
    }();
    return path;
}

void decode_file(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        auto image = decode::load(path);
        if (!image) {
            state.SkipWithError(image.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(image->data.data());
    }
    // kIsRate only divides by the elapsed time, so the iterations are multiplied in here: 10
    // decodes in 2 s give 240 / 2 = 120 MP/s.
    state.counters["MP/s"] = benchmark::Counter(W * double(H) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DecodeJpeg24MP(benchmark::State& state) { decode_file(state, jpeg_file()); }
void BM_DecodeTiff16bit24MP(benchmark::State& state) { decode_file(state, tiff_file()); }

// The thumbnail path: both copies from one banded pass.
void BM_ThumbnailsJpeg24MP(benchmark::State& state) {
    const fs::path path = jpeg_file();
    for (auto _ : state) {
        auto copies = decode::shrink::load_downscaled(path, {256, 1024});
        if (!copies) {
            state.SkipWithError(copies.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(copies->copies.data());
    }
    // The rate counts the source's pixels, not those of the two copies, so it compares directly
    // with the full JPEG decode.
    state.counters["MP/s"] = benchmark::Counter(W * double(H) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeTiff16bit24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailsJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
