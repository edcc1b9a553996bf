#pragma once
// The image codec behind decode(): one reader per format over libjpeg-turbo,
// libpng and libtiff, each with its error handler replaced so that a fault in
// the file fails the read with a text instead of printing or exiting.
//
//   open(source, format)  header only: size, embedded profile, orientation
//   pixels(reader)        every pixel, in the sample format the file holds
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "decode/decode.hpp"

namespace decode::codec {

struct Info {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<std::vector<std::uint8_t>> icc;  // embedded profile, none when absent or unreadable
    Orientation orientation = Orientation::none;
};

struct JpegState;
struct PngState;
struct TiffState;

struct Reader {
    Format format = Format::unknown;
    Info info;
    std::shared_ptr<JpegState> jpeg;
    std::shared_ptr<PngState> png;
    std::shared_ptr<TiffState> tiff;
};

// A photo file opened as a stream for reading. Regular files only (links
// followed): a pipe named like a photo is refused at once instead of
// blocking the reader. Errors: the OS text, or "not a regular file".
util::Result<std::FILE*, std::string> open_file(const std::filesystem::path& path);

// A fresh reader state (with `memory` and `file` members) holding the source:
// a copy of its bytes, or else its file opened for reading. The state closes
// the file. Errors: limits when out of memory, io with the OS text.
template <class State>
util::Result<std::shared_ptr<State>, CodecError> open_state(const Source& source) {
    std::shared_ptr<State> st;
    try {
        st = std::make_shared<State>();
        if (!source.memory.empty()) st->memory = source.memory;
    } catch (const std::bad_alloc&) {
        return util::fail(CodecError{CodecErrorKind::limits, "out of memory"});
    }
    if (source.memory.empty()) {
        auto file = open_file(source.file);
        if (!file) return util::fail(CodecError{CodecErrorKind::io, std::move(file.error())});
        st->file = *file;
    }
    return st;
}

// Reads the header of `source` as `format` (jpeg, png or tiff). Errors:
// unsupported for an unknown format or a layout the reader does not decode,
// invalid data for damaged headers, io when the file cannot be opened.
util::Result<Reader, CodecError> open(const Source& source, Format format);

// Decodes every pixel of an opened reader (once).
util::Result<Pixels, CodecError> pixels(Reader& reader);

// Per-format halves of the above.
util::Result<Reader, CodecError> open_jpeg(const Source& source);
util::Result<Pixels, CodecError> jpeg_pixels(JpegState& state, const Info& info);

// Told the rows decoded so far (from the top) after each batch; false stops
// the decode.
using RowsDone = std::function<bool(std::uint32_t rows)>;
// The channels a JPEG decodes to without the CMYK step; none for CMYK files.
std::optional<Channels> jpeg_direct_channels(const JpegState& state);
// A full-size RGB or grey JPEG decoded straight into `out` (width × height ×
// channels bytes), top row first, telling `done` as the rows come: true
// when every row was written, false when `done` stopped it. Errors as
// pixels(), and unsupported for a CMYK or a reduced reader.
util::Result<bool, CodecError> jpeg_rows_into(JpegState& state, const Info& info, std::span<std::uint8_t> out,
                                              const RowsDone& done);
util::Result<Reader, CodecError> open_png(const Source& source);
util::Result<Pixels, CodecError> png_pixels(PngState& state, const Info& info);
util::Result<Reader, CodecError> open_tiff(const Source& source);
util::Result<Pixels, CodecError> tiff_pixels(TiffState& state, const Info& info);

// Where a band's pixels lie in the image: pixel k of its row r is column
// x0 + k × dx of row first + r × dy. A plain layout's bands are whole rows,
// top to bottom (x0 0, dx and dy 1); an interlaced PNG's are the rows of its
// seven passes, each pass's pixels a sparse grid over the whole image.
struct Placement {
    std::uint32_t first = 0;
    std::uint32_t dy = 1;
    std::uint32_t x0 = 0;
    std::uint32_t dx = 1;
};
// Told each band as it is decoded: where it lies and its samples (as
// pixels() gives them, stored orientation), which live only during the
// call. False stops the decode.
using BandTaken = std::function<bool(const Placement& at, const Pixels& band)>;
// Every pixel of an opened PNG or TIFF reader (once), handed over about
// `rows` rows at a time so that the whole image never exists: true when
// every row was handed over, false when `take` stopped it. Errors as
// pixels(), and unsupported for a layout that is decoded whole only (a TIFF
// whose strips of separate planes pass the band many times over, tiles of
// sub-byte samples).
util::Result<bool, CodecError> bands(Reader& reader, std::uint32_t rows, const BandTaken& take);
util::Result<bool, CodecError> png_bands(PngState& state, const Info& info, std::uint32_t rows,
                                         const BandTaken& take);
util::Result<bool, CodecError> tiff_bands(TiffState& state, const Info& info, std::uint32_t rows,
                                          const BandTaken& take);

// The EXIF orientation in a TIFF-structured EXIF block (starting at the byte
// order mark), or none when absent or unreadable.
Orientation exif_orientation(const std::uint8_t* bytes, std::size_t size);

// Reads a whole file, refusing files above `cap` bytes. Errors: the OS text,
// or "file larger than {cap} bytes".
util::Result<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path,
                                                               std::uint64_t cap);

// Largest file read whole into memory (the PNG retry, CMYK JPEGs, the fuzzer).
inline constexpr std::uint64_t whole_file_cap = 4ULL << 30;

}  // namespace decode::codec
