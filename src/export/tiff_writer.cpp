// The 16-bit (or 8-bit) TIFF: little-endian, uncompressed RGB strips of
// about 256 KiB, the ICC profile, IPTC, Photoshop and XMP tags in IFD0, and
// the EXIF and GPS fields in their own sub-directories, written ahead of
// IFD0 so the file streams straight into a write-only descriptor.
#include <tiffio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "export/writer.hpp"
#include "libraries/libraries.hpp"
#include "metadata/metadata.hpp"

namespace export_ {

namespace {

using metadata::Context;
using metadata::Directory;
using metadata::ExifField;
using metadata::ExifType;

// The growing buffer libtiff reads and writes through.
struct MemFile {
    std::vector<std::uint8_t> data;
    std::uint64_t pos = 0;
};

// A read near the end comes back short: with 10 bytes held and pos at 8, asking for 4 yields 2. At
// or past the end it gives 0.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemFile*>(h);
    if (size < 0 || m->pos >= m->data.size()) return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), m->data.size() - m->pos);
    std::memcpy(buf, m->data.data() + m->pos, n);
    m->pos += n;
    return static_cast<tmsize_t>(n);
}
// Overwrites what lies at pos and grows the buffer when needed. resize() fills a gap with zeros:
// with 10 bytes held and pos at 12, writing 4 grows data to 16 and leaves bytes 10 and 11 zero.
tmsize_t mem_write(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemFile*>(h);
    if (size < 0) return -1;
    const auto end = m->pos + static_cast<std::uint64_t>(size);
    if (end > m->data.size()) m->data.resize(end);
    std::memcpy(m->data.data() + m->pos, buf, static_cast<std::size_t>(size));
    m->pos = end;
    return size;
}
// toff_t has no sign, so a backward step arrives as a huge number; the cast to int64_t makes it
// negative again. A position before the start is refused and pos stays as it was, while one past
// the end is allowed.
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemFile*>(h);
    std::int64_t base = whence == SEEK_CUR ? static_cast<std::int64_t>(m->pos)
                        : whence == SEEK_END ? static_cast<std::int64_t>(m->data.size())
                                             : 0;
    const std::int64_t at = base + static_cast<std::int64_t>(off);
    if (at < 0) return static_cast<toff_t>(-1);
    m->pos = static_cast<std::uint64_t>(at);
    return m->pos;
}
// Does nothing for either sink: the buffer and the descriptor belong to the callers and outlive
// TIFFClose.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// This file's own error handler: keeps the last message, silences the rest.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    *static_cast<std::string*>(user) = module && *module ? std::string(module) + ": " + buf : std::string(buf);
    // A non-zero return keeps libtiff from passing the message on to its global handler as well.
    return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Options {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    ~Options() { TIFFOpenOptionsFree(opts); }
};

// Tags of the primary image libtiff does not know but a photo may carry.
TIFFFieldInfo EXTRA_FIELDS[] = {
    {18246, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char*>("Rating")},
    {18249, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char*>("RatingPercent")},
};
// The extender registered before this one, called in turn so that its tags keep working.
TIFFExtendProc g_parent_extender = nullptr;
void extend_tags(TIFF* tif) {
    TIFFMergeFieldInfo(tif, EXTRA_FIELDS, sizeof EXTRA_FIELDS / sizeof EXTRA_FIELDS[0]);
    if (g_parent_extender) g_parent_extender(tif);
}
// The extender is one setting for the whole process. Installing it twice would hand extend_tags
// back as its own parent, and the next open would recurse without end.
void install_extender() {
    static std::once_flag once;
    std::call_once(once, [] { g_parent_extender = TIFFSetTagExtender(extend_tags); });
}

// The numbers of a value, whatever its type.
std::vector<double> numbers_of(const metadata::ExifValue& v) {
    std::vector<double> out;
    switch (v.type) {
        case ExifType::Byte:
        case ExifType::Undefined:
        case ExifType::Unknown:
            for (auto b : v.bytes) out.push_back(b);
            break;
        case ExifType::Sbyte:
            // The bytes are held unsigned, so the cast brings the sign back: 0xFF becomes -1.
            for (auto b : v.bytes) out.push_back(static_cast<std::int8_t>(b));
            break;
        case ExifType::Short:
        case ExifType::Long:
        case ExifType::Sshort:
        case ExifType::Slong:
            for (auto i : v.integers) out.push_back(static_cast<double>(i));
            break;
        case ExifType::Rational:
        case ExifType::Srational:
            // A zero denominator gives 0 rather than an infinity or NaN, for which representable()
            // would refuse the whole field. 1/200 becomes 0.005.
            for (auto r : v.rationals) out.push_back(r.den == 0 ? 0.0 : static_cast<double>(r.num) / static_cast<double>(r.den));
            break;
        case ExifType::Float:
        case ExifType::Double: out = v.reals; break;
        case ExifType::Ascii: break;
    }
    return out;
}

// Whether a number, cut towards zero as the cast to an integer does, lies
// within an integer of `bits` bits (with a sign or without). Not for NaN.
bool fits_integer(double v, int bits, bool sign) {
    // For 16 bits without a sign top is 65536, so 65535.9 is cut to 65535 and fits while 65536
    // does not; -0.5 is cut to zero and fits. With a sign, 8 bits take -128 to 127.
    const double t = std::trunc(v);
    const double top = std::ldexp(1.0, sign ? bits - 1 : bits);
    return t >= (sign ? -top : 0.0) && t < top;
}

// Whether every number can be stored as the field's type. One that cannot
// (outside its range, or not a number) would come out as garbage, and its
// cast to an integer is undefined, so such a field is left out whole.
bool representable(const std::vector<double>& values, TIFFDataType type, int size) {
    // NaN fails each of these comparisons, so it is refused for every type. One bad number rejects
    // the whole list.
    for (const double v : values) {
        bool ok = false;
        switch (type) {
            case TIFF_RATIONAL: ok = v >= 0.0 && v <= 4294967295.0; break;
            case TIFF_SRATIONAL: ok = v >= -2147483647.0 && v <= 2147483647.0; break;
            case TIFF_FLOAT: ok = std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max(); break;
            case TIFF_DOUBLE: ok = std::isfinite(v); break;
            case TIFF_SBYTE:
            case TIFF_SSHORT:
            case TIFF_SLONG:
            case TIFF_SLONG8: ok = fits_integer(v, size * 8, true); break;
            default: ok = fits_integer(v, size * 8, false); break;
        }
        if (!ok) return false;
    }
    return true;
}

// The numbers in the field's binary layout; every one representable.
template <class T>
std::vector<std::uint8_t> packed(const std::vector<double>& values) {
    // The elements lie back to back in the machine's own byte order, as TIFFSetField expects; two
    // values as uint16_t take 4 bytes.
    std::vector<std::uint8_t> out(values.size() * sizeof(T));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const T v = static_cast<T>(values[i]);
        std::memcpy(out.data() + i * sizeof(T), &v, sizeof(T));
    }
    return out;
}

// Sets one field through libtiff's own description of the tag; a tag
// libtiff does not know in this directory, or a value it cannot take, is
// left out (metadata never makes an export fail).
void set_field(TIFF* tif, const ExifField& f) {
    // The lookup uses the field table of the current directory, so the EXIF, GPS or image
    // directory has to be set up before this is called.
    const TIFFField* fi = TIFFFindField(tif, f.tag, TIFF_ANY);
    if (!fi) return;
    const TIFFDataType type = TIFFFieldDataType(fi);
    const int read_count = TIFFFieldReadCount(fi);
    const bool pass_count = TIFFFieldPassCount(fi);
    // Text goes only into text tags and numbers only into number tags. Of several strings just the
    // first is written.
    if (type == TIFF_ASCII) {
        if (f.value.type != ExifType::Ascii || f.value.strings.empty()) return;
        TIFFSetField(tif, f.tag, f.value.strings.front().c_str());
        return;
    }
    if (f.value.type == ExifType::Ascii) return;
    const auto values = numbers_of(f.value);
    if (values.empty()) return;
    // The size of one element as TIFFSetField takes it in memory, which can differ from the file:
    // a rational fills 8 bytes on disk but is handed over as a float or a double.
    const int size = TIFFFieldSetGetSize(fi);
    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT || type == TIFF_DOUBLE;
    const bool sign = type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
    if (!representable(values, type, size)) return;
    std::vector<std::uint8_t> buf;
    if (real) {
        buf = size == 8 ? packed<double>(values) : packed<float>(values);
    } else if (size == 1) {
        buf = sign ? packed<std::int8_t>(values) : packed<std::uint8_t>(values);
    } else if (size == 2) {
        buf = sign ? packed<std::int16_t>(values) : packed<std::uint16_t>(values);
    } else if (size == 4) {
        buf = sign ? packed<std::int32_t>(values) : packed<std::uint32_t>(values);
    } else if (size == 8) {
        buf = sign ? packed<std::int64_t>(values) : packed<std::uint64_t>(values);
    } else {
        return;
    }
    // TIFFSetField is variadic, so nothing converts its arguments and the count must have the
    // width the tag expects. A 16-bit count travels as int; a list longer than 65535 would not fit
    // it and is left out.
    if (pass_count) {
        if (TIFFFieldSetGetCountSize(fi) == 4) {
            TIFFSetField(tif, f.tag, static_cast<std::uint32_t>(values.size()), buf.data());
        } else {
            if (values.size() > 0xFFFF) return;
            TIFFSetField(tif, f.tag, static_cast<int>(values.size()), buf.data());
        }
        return;
    }
    // A single number is passed by value, not by pointer, and further ones are ignored. Reals
    // travel as double and small integers as int, following the promotions of variadic calls.
    if (read_count == 1) {
        const double v = values.front();
        if (real) TIFFSetField(tif, f.tag, v);
        else if (size == 8) TIFFSetField(tif, f.tag, sign ? static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) : static_cast<std::uint64_t>(v));
        else if (size == 4) TIFFSetField(tif, f.tag, static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
        else TIFFSetField(tif, f.tag, static_cast<int>(v));
        return;
    }
    // No count travels with a fixed-length array, so libtiff reads read_count elements whatever
    // buf holds. A shorter list would be read past its end; a GPS latitude, for one, needs exactly
    // three numbers.
    if (read_count > 1 && values.size() == static_cast<std::size_t>(read_count)) TIFFSetField(tif, f.tag, buf.data());
}

// Tags that the writer sets itself or that describe the old file's layout, such as strip offsets
// and sub-directory pointers. Copied fields are set after the image tags, so one let through here
// would replace the right value.
bool is_image_tag(std::uint16_t tag) {
    switch (tag) {
        case 256: case 257: case 258: case 259: case 262: case 273: case 277: case 278: case 279: case 284:
        case 330: case 34665: case 34853: case 40965: case 34675: case 700: case 33723: case 34377:
            return true;
        default: return false;
    }
}

// Closes the handle on early error returns. The success path closes it by hand and sets tif to
// null, so it is not closed twice.
struct TiffCloser {
    TIFF* tif;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
    }
};

// Where libtiff writes: the handle and its procedures.
struct Sink {
    thandle_t handle;
    TIFFReadWriteProc read;
    TIFFReadWriteProc write;
    TIFFSeekProc seek;
    TIFFSizeProc size;
};

// The whole file through one sink. The EXIF and GPS sub-directories go
// first, so IFD0 can point at them when it is written and nothing has to
// be read back (the sink may be a write-only file).
util::Result<void, std::string> write_into(const Sink& sink, const SampleInfo& info,
                                           std::span<const std::uint8_t> sample_bytes, int bits,
                                           std::span<const std::uint8_t> icc, const metadata::Metadata& meta) {
    if (auto tiff = libraries::open(libraries::Library::tiff); !tiff) return util::fail("TIFF: " + tiff.error());
    install_extender();
    // Worked out in 64 bits so that a large width cannot wrap: 6000 pixels at 16 bits make 6000 ×
    // 2 × 3 = 36000 bytes.
    const std::uint64_t row_bytes = static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(bits / 8) * 3;
    const std::uint32_t strip_rows = rows_per_strip(info.width, bits);
    // The strips are cut from the samples: a short buffer would be read past its end.
    if ((bits != 8 && bits != 16) || info.width == 0 || info.height == 0 ||
        sample_bytes.size() != row_bytes * info.height)
        return util::fail(std::string("TIFF: the samples do not match the image size"));

    auto list = meta.fields(info);
    const auto primary = [](const ExifField& f) { return f.context == Context::Tiff && f.directory == Directory::Primary; };
    // The original's resolution stays only when no dpi was asked for and both directions, tags 282
    // and 283, are present.
    const bool keep_resolution =
        !info.dpi && std::any_of(list.begin(), list.end(), [&](auto& f) { return primary(f) && f.tag == 282; }) &&
        std::any_of(list.begin(), list.end(), [&](auto& f) { return primary(f) && f.tag == 283; });
    if (!keep_resolution) {
        // Both values and their unit, tag 296, go together, so an old unit is never combined with
        // new numbers. Without a requested dpi, 300 is used.
        std::erase_if(list, [&](const ExifField& f) { return primary(f) && (f.tag == 282 || f.tag == 283 || f.tag == 296); });
        for (auto& f : metadata::resolution(info.dpi.value_or(300))) list.push_back(std::move(f));
    }
    std::erase_if(list, [](const ExifField& f) { return f.context == Context::Exif && (f.tag == 40962 || f.tag == 40963); });
    const auto packet = meta.xmp(info);

    // These point into list, so list must not change from here on. Fields outside the primary
    // directory and Interop fields are left out.
    std::vector<const ExifField*> ifd0, exif, gps;
    for (const auto& f : list) {
        if (f.directory != Directory::Primary) continue;
        switch (f.context) {
            case Context::Tiff:
                if (!is_image_tag(f.tag)) ifd0.push_back(&f);
                break;
            case Context::Exif: exif.push_back(&f); break;
            case Context::Gps: gps.push_back(&f); break;
            case Context::Interop: break;
        }
    }

    // Declared before the handle and so destroyed after it: closing a TIFF may still report an
    // error, and on_error writes into this string.
    std::string error;
    Options options;
    TIFFOpenOptionsSetErrorHandlerExtR(options.opts, on_error, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.opts, on_warning, nullptr);
    auto fail = [&](std::string_view what) {
        return util::fail("TIFF: " + (error.empty() ? std::string(what) : error));
    };

    // "w" starts a new file and "l" makes it little-endian on any machine. The name is only a
    // label; no file of that name is opened.
    TiffCloser tiff{TIFFClientOpenExt("export.tif", "wl", sink.handle, sink.read, sink.write, sink.seek, mem_close,
                                      sink.size, mem_map, mem_unmap, options.opts)};
    TIFF* tif = tiff.tif;
    if (!tif) return fail("cannot start the file");

    // Zero stands for "not written"; no directory can lie at offset 0, where the TIFF header is.
    std::uint64_t exif_offset = 0, gps_offset = 0;
    if (!exif.empty()) {
        // The two calls report in opposite ways: TIFFCreateEXIFDirectory gives 0 on success,
        // TIFFWriteCustomDirectory gives non-zero.
        if (TIFFCreateEXIFDirectory(tif) != 0) return fail("cannot make the EXIF directory");
        for (const auto* f : exif) set_field(tif, *f);
        if (!TIFFWriteCustomDirectory(tif, &exif_offset)) return fail("cannot write the EXIF directory");
    }
    if (!gps.empty()) {
        if (TIFFCreateGPSDirectory(tif) != 0) return fail("cannot make the GPS directory");
        for (const auto* f : gps) set_field(tif, *f);
        if (!TIFFWriteCustomDirectory(tif, &gps_offset)) return fail("cannot write the GPS directory");
    }
    // TIFFCreateDirectory does not free the custom directory's values; without
    // this every TIFF written with EXIF or GPS fields would leak them.
    if (exif_offset || gps_offset) TIFFFreeDirectory(tif);
    // Without a fresh directory the image tags would land in the custom one written last.
    if ((exif_offset || gps_offset) && TIFFCreateDirectory(tif) != 0) return fail("cannot start the image directory");

    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, info.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, info.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, strip_rows);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (!icc.empty()) TIFFSetField(tif, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(icc.size()), icc.data());
    for (const auto* f : ifd0) set_field(tif, *f);

    std::vector<std::uint32_t> iptc_longs;
    for (const auto& block : meta.blocks) {
        if (block.tag == 34377) {
            TIFFSetField(tif, TIFFTAG_PHOTOSHOP, static_cast<std::uint32_t>(block.value.bytes.size()),
                         block.value.bytes.data());
        } else if (block.tag == 33723) {
            const TIFFField* fi = TIFFFieldWithTag(tif, TIFFTAG_RICHTIFFIPTC);
            if (fi && TIFFFieldDataType(fi) == TIFF_LONG) {
                // Some libtiff builds hold this tag as LONGs: the bytes padded to a multiple of four.
                std::vector<std::uint8_t> padded = block.value.bytes;
                // Rounds up to whole LONGs: 10 bytes become 12, and the count passed below is then
                // 3, not a number of bytes.
                padded.resize((padded.size() + 3) / 4 * 4, 0);
                iptc_longs.resize(padded.size() / 4);
                std::memcpy(iptc_longs.data(), padded.data(), padded.size());
                TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(iptc_longs.size()),
                             iptc_longs.data());
            } else {
                TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, static_cast<std::uint32_t>(block.value.bytes.size()),
                             block.value.bytes.data());
            }
        }
    }
    if (packet) TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(packet->size()), packet->data());
    if (exif_offset) TIFFSetField(tif, TIFFTAG_EXIFIFD, exif_offset);
    if (gps_offset) TIFFSetField(tif, TIFFTAG_GPSIFD, gps_offset);

    const std::uint64_t strip_bytes = row_bytes * strip_rows;
    // Rounds up so that a shorter last strip is counted. With 100 rows of 36000 bytes and 7 rows a
    // strip, 106 / 7 gives 15 strips; the last starts at 3528000, and min() cuts it from 252000 to
    // the 72000 bytes left, two rows.
    const std::uint32_t strips = (info.height + strip_rows - 1) / strip_rows;
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint64_t from = strip_bytes * s;
        const std::uint64_t n = std::min<std::uint64_t>(strip_bytes, sample_bytes.size() - from);
        // Raw strips go out as they are, without byte swapping, so 16-bit samples must already be
        // little-endian here.
        if (TIFFWriteRawStrip(tif, s, const_cast<std::uint8_t*>(sample_bytes.data() + from),
                              static_cast<tmsize_t>(n)) < 0)
            return fail("cannot write the image data");
    }
    // Comes after the strips, since their offsets and byte counts are known only then.
    if (!TIFFWriteDirectory(tif)) return fail("cannot write the image directory");
    // TIFFClose returns nothing, so the flush is where a late write error can still be noticed.
    const bool flushed = TIFFFlush(tif) == 1;
    TIFFClose(tif);
    tiff.tif = nullptr;
    if (!flushed) return fail("cannot finish the file");
    return {};
}

// A descriptor opened for writing only: reads are refused.
struct FdFile {
    int fd;
    std::uint64_t pos = 0;
};
tmsize_t fd_read(thandle_t, void*, tmsize_t) { return -1; }
tmsize_t fd_write(thandle_t h, void* buf, tmsize_t size) {
    auto* f = static_cast<FdFile*>(h);
    const auto* p = static_cast<const char*>(buf);
    tmsize_t done = 0;
    // One pwrite may store only part of the data, so it repeats from where the last one stopped.
    // An interrupted call is tried again; a result of 0 counts as a failure, as it could otherwise
    // loop forever. pos moves only once everything is written.
    while (done < size) {
        const ssize_t n = ::pwrite(f->fd, p + done, static_cast<std::size_t>(size - done),
                                   static_cast<off_t>(f->pos + static_cast<std::uint64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += n;
    }
    f->pos += static_cast<std::uint64_t>(size);
    return size;
}
toff_t fd_seek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<FdFile*>(h);
    struct stat st {};
    // The end comes from the file itself, as nothing here tracks it; it counts as 0 when fstat
    // fails.
    const std::int64_t end = ::fstat(f->fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    const std::int64_t base = whence == SEEK_CUR ? static_cast<std::int64_t>(f->pos) : whence == SEEK_END ? end : 0;
    const std::int64_t at = base + static_cast<std::int64_t>(off);
    if (at < 0) return static_cast<toff_t>(-1);
    f->pos = static_cast<std::uint64_t>(at);
    return f->pos;
}
toff_t fd_size(thandle_t h) {
    struct stat st {};
    return ::fstat(static_cast<FdFile*>(h)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

}  // namespace

util::Result<std::vector<std::uint8_t>, std::string> tiff_bytes(const SampleInfo& info,
                                                                std::span<const std::uint8_t> sample_bytes, int bits,
                                                                std::span<const std::uint8_t> icc,
                                                                const metadata::Metadata& meta) {
    MemFile mem;
    // Room for the samples, the profile and 1 MiB of metadata spares copying a large buffer as it
    // grows. It is no limit, since mem_write resizes.
    mem.data.reserve(sample_bytes.size() + icc.size() + (1u << 20));
    auto r = write_into(Sink{&mem, mem_read, mem_write, mem_seek, mem_size}, info, sample_bytes, bits, icc, meta);
    if (!r) return util::fail(r.error());
    return std::move(mem.data);
}

// Writes from offset 0, wherever the descriptor stands, and leaves fd open for the caller. After a
// failure the descriptor may hold part of a file, so the caller has to discard it, not use it.
file::IoResult<void> write_tiff(int fd, const SampleInfo& info, std::span<const std::uint8_t> sample_bytes, int bits,
                                std::span<const std::uint8_t> icc, const metadata::Metadata& meta) {
    FdFile file{fd};
    auto r = write_into(Sink{&file, fd_read, fd_write, fd_seek, fd_size}, info, sample_bytes, bits, icc, meta);
    if (!r) return util::fail(file::IoError::other(r.error()));
    return {};
}

}  // namespace export_
