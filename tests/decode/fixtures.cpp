/*
 * Writes small PNG, JPEG and TIFF files from in-memory specs, and builds ICC profiles as byte
 * vectors that can be embedded in them. An image writer opens the path, throws if that fails, sets
 * the header fields and requested metadata, then feeds pixels and closes the file. The libraries
 * fix the order: metadata precedes pixels, and codec settings follow the choice of codec. PNG and
 * JPEG share one EXIF block for orientation, while TIFF uses a plain tag. Profile makers pass
 * their open handle to save_profile, which serialises and closes it.
 */
#include "decode/fixtures.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include "i18n/i18n.hpp"

namespace fixtures {
namespace {

// A minimal big-endian EXIF block with one Orientation entry.
Bytes exif_block(int orientation) {
    // The entry is tag 0x0112, type 3 (SHORT), count 1. A SHORT sits at the front of the four-byte
    // value field, so orientation 6 becomes 0, 6, 0, 0. Out-of-range values are not rejected; the
    // cast keeps their low byte.
    return Bytes{'M', 'M', 0, 42, 0, 0, 0, 8,  // header, IFD at 8
                 0, 1,                         // one entry
                 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0,
                 0, 0, 0, 0};  // no next IFD
}

}  // namespace

// The first call has no buffer and just reports the size in n; the second fills a buffer of that
// size. The handle is dead afterwards, so a caller must not use or close it again.
Bytes save_profile(void* p) {
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    Bytes out(n);
    cmsSaveProfileToMem(p, out.data(), &n);
    cmsCloseProfile(p);
    return out;
}


void write_png(const std::filesystem::path& path, const Png& s) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed writing " + path.string());
    }
    png_init_io(png, f);
    const int type = s.channels == 1   ? PNG_COLOR_TYPE_GRAY
                     : s.channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                     : s.channels == 3 ? PNG_COLOR_TYPE_RGB
                                       : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, s.width, s.height, s.depth, type, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (s.icc) png_set_iCCP(png, info, "icc", 0, s.icc->data(), static_cast<png_uint_32>(s.icc->size()));
    Bytes exif;
    if (s.orientation) {
        // PNG takes the bare TIFF-style block; the "Exif" prefix that write_jpeg adds belongs to
        // JPEG's APP1 segment.
        exif = exif_block(*s.orientation);
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    png_write_info(png, info);
    // Written by hand after png_write_info and before the first row, which puts the chunk ahead of
    // the image data. png_write_chunk adds the length and CRC itself.
    if (s.cicp) {
        png_byte data[4] = {1, 13, 0, 1};
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("cICP"), data, 4);
    }
    // Counts samples, not bytes: a 2-pixel RGB row has 6 samples, which take 12 bytes at depth 16.
    const std::size_t per_row = std::size_t(s.width) * s.channels;
    // Adam7 takes seven passes. The full image is offered in every pass and libpng picks out the
    // pixels that belong to it.
    const int passes = s.interlaced ? png_set_interlace_handling(png) : 1;
    std::vector<png_byte> row(per_row * (s.depth / 8));
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < s.height; ++y) {
            for (std::size_t i = 0; i < per_row; ++i) {
                std::uint16_t v = s.samples[y * per_row + i];
                // PNG stores 16-bit samples high byte first, so 0x1234 goes out as 0x12, 0x34 on
                // any machine. At depth 8 the low byte alone is kept, so samples should stay
                // within 0 to 255.
                if (s.depth == 16) {
                    row[i * 2] = static_cast<png_byte>(v >> 8);
                    row[i * 2 + 1] = static_cast<png_byte>(v & 0xFF);
                } else {
                    row[i] = static_cast<png_byte>(v);
                }
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void write_jpeg(const std::filesystem::path& path, const Jpeg& s) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path.string());
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error manager must be attached before jpeg_create_compress, and err must live as long as
    // c because c keeps a pointer to it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = s.width;
    c.image_height = s.height;
    c.input_components = s.components;
    // Set before jpeg_set_defaults, which derives the stored colour space from it; RGB input, for
    // example, is stored as YCbCr.
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    // jpeg_set_colorspace turns the Adobe marker on for CMYK and YCCK, so the override has to come
    // after it. Without the marker, libjpeg reads four components as CMYK, even when they were
    // stored as YCCK.
    if (s.components == 4) {
        jpeg_set_colorspace(&c, s.ycck ? JCS_YCCK : JCS_CMYK);
        c.write_Adobe_marker = s.adobe ? TRUE : FALSE;
    }
    jpeg_set_quality(&c, s.quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    // Extra markers are accepted only between jpeg_start_compress and the first scanline; the ICC
    // profile below follows the same rule.
    if (s.orientation) {
        Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
        Bytes block = exif_block(*s.orientation);
        app1.insert(app1.end(), block.begin(), block.end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (s.icc) jpeg_write_icc_profile(&c, s.icc->data(), static_cast<unsigned>(s.icc->size()));
    const std::size_t stride = std::size_t(s.width) * s.components;
    // libjpeg advances next_scanline as it accepts rows, so it serves as both loop counter and row
    // index.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(s.samples.data() + stride * c.next_scanline);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void write_tiff(const std::filesystem::path& path, const Tiff& s) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.sample_format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    // Predictor is a tag of the LZW and deflate codecs, so it is set after the compression and
    // left out at its default of 1.
    if (s.predictor != 1) TIFFSetField(t, TIFFTAG_PREDICTOR, s.predictor);
    if (s.compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
        // Makes libtiff accept RGB rows and convert them to YCbCr itself; otherwise it would
        // expect data already in YCbCr.
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (s.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
    if (s.extra) {
        std::uint16_t v = static_cast<std::uint16_t>(*s.extra);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &v);
    }
    if (s.icc) TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(s.icc->size()), s.icc->data());
    if (s.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(*s.orientation));
    const std::size_t bps = s.bits / 8;
    if (s.tiled) {
        // TIFF requires tile sides to be multiples of 16, so this is the smallest size.
        const std::uint32_t tile = 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
        // A tile holds every sample of its pixels, or one plane's.
        const int planes = s.planar ? s.spp : 1, per_pixel = s.planar ? 1 : s.spp;
        std::vector<std::uint8_t> buf(tile * tile * per_pixel * bps);
        for (int p = 0; p < planes; ++p)
            for (std::uint32_t ty = 0; ty < s.height; ty += tile)
                for (std::uint32_t tx = 0; tx < s.width; tx += tile) {
                    // Tiles on the right and bottom edges are only partly covered. With width 20,
                    // the second tile gets 4 columns, and clearing keeps the previous tile's
                    // pixels out of the other 12.
                    std::fill(buf.begin(), buf.end(), 0);
                    // The source stays interleaved. With spp 3 and 8 bits, pixel 1 of row 0 starts
                    // at byte 3: a contiguous tile copies bytes 3 to 5, while plane 2 copies just
                    // byte 5.
                    for (std::uint32_t y = 0; y < tile && ty + y < s.height; ++y)
                        for (std::uint32_t x = 0; x < tile && tx + x < s.width; ++x)
                            std::memcpy(&buf[(y * tile + x) * per_pixel * bps],
                                        &s.bytes[(((ty + y) * std::size_t(s.width) + tx + x) * s.spp + p) * bps],
                                        per_pixel * bps);
                    TIFFWriteTile(t, buf.data(), tx, ty, 0, static_cast<std::uint16_t>(p));
                }
    } else if (s.planar) {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rows_per_strip.value_or(1));
        std::vector<std::uint8_t> row(s.width * bps);
        // Finishes one plane before starting the next, with rows ascending, because compressed
        // strips must be written in sequence.
        for (int p = 0; p < s.spp; ++p)
            for (std::uint32_t y = 0; y < s.height; ++y) {
                for (std::uint32_t x = 0; x < s.width; ++x)
                    std::memcpy(&row[x * bps], &s.bytes[((y * std::size_t(s.width) + x) * s.spp + p) * bps], bps);
                TIFFWriteScanline(t, row.data(), y, static_cast<std::uint16_t>(p));
            }
    } else {
        // JPEG strips must be a multiple of the MCU height, 16 rows with 2×2 chroma subsampling.
        // Otherwise two rows per strip split even small images: height 5 gives strips of 2, 2 and
        // 1.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.compression == COMPRESSION_JPEG ? 16 : 2);
        const std::size_t stride = std::size_t(s.width) * s.spp * bps;
        for (std::uint32_t y = 0; y < s.height; ++y)
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(s.bytes.data() + stride * y), y, 0);
    }
    TIFFClose(t);
}

// A file that cannot be opened yields an empty vector, the same as an empty file.
Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes display_p3_icc() {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE prim{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    // Parameters g, a, b, c, d of type 4: (a·x + b)^g from d upwards, c·x below. The two pieces
    // meet at 0.04045, where both give about 0.0031.
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    cmsToneCurve* curves[3] = {c, c, c};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &prim, curves);
    // One curve serves all three channels, so it is freed once. The profile holds its own copy by
    // now.
    cmsFreeToneCurve(c);
    return save_profile(p);
}

Bytes gray_icc(double gamma) {
    // Type 1 takes a single parameter, so the address of gamma can stand for the array. With gamma
    // 2.2, an input of 0.5 maps to about 0.218.
    cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 1, &gamma);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), c);
    cmsFreeToneCurve(c);
    return save_profile(p);
}

Bytes hollow_cmyk_icc() {
    // The header fields name an output profile from CMYK to Lab, but no tags are added, so there
    // are no colour tables to build a transform from.
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsSetProfileVersion(p, 4.3);
    return save_profile(p);
}

std::optional<Bytes> press_cmyk_icc() {
    const std::filesystem::path path = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
    // Checked first because read_bytes would turn a missing file into an empty profile instead of
    // none.
    if (!std::filesystem::exists(path)) return std::nullopt;
    return read_bytes(path);
}

std::string text(const char* key) { return std::string(i18n::text(key)); }

}  // namespace fixtures
