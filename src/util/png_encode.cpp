// PNG written in pieces of rows on all cores: a contact sheet of fifteen
// 2048-pixel tiles is some 150 MB of samples, which one thread took many
// seconds to compress.
//
//   rows -> pieces of about PIECE_BYTES -> per piece, in parallel: each row
//   filtered (the filter with the smallest sum of magnitudes, as libpng
//   picks it), deflated raw with the previous piece's last 32 KiB as its
//   dictionary, ended on a byte by a sync flush (the last piece finishes the
//   stream), its Adler-32 and its IDAT chunk's CRC -> the zlib header, the
//   pieces and the combined Adler-32 as IDAT chunks between IHDR + sRGB and IEND.
//
// A decoder sees one zlib stream: back-references into the dictionary reach
// the same bytes it has just inflated, so the pieces cost almost nothing in size.
#include "util/png_encode.hpp"

#include <zlib.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "libraries/libraries.hpp"
#include "util/uninit.hpp"

namespace util {

namespace {

constexpr std::size_t PIECE_BYTES = std::size_t(4) << 20;  // of filtered rows; some 40 pieces for a sheet
constexpr std::size_t WINDOW = 32768;                       // deflate's reach back
// zlib's level 3 (its fast matcher with longer chains): about a quarter of the
// time of level 6 with the filtered strategy, libpng's default, for files a few
// per cent larger (a 24 MP photo's sheet of 2048-pixel tiles: 53.2 MB against 51.5 MB).
constexpr int LEVEL = 3;
constexpr int STRATEGY = Z_DEFAULT_STRATEGY;
constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

enum class Filter : std::uint8_t {
    None,     // the byte itself
    Sub,      // less the byte a pixel to the left
    Up,       // less the byte above
    Average,  // less the mean of left and above
    Paeth,    // less whichever of left, above and upper left is nearest left + above - upper left
};

// The Paeth predictor without branches, so the loops over a row vectorise.
inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// A filtered byte's cost: its magnitude read as a signed byte.
inline std::uint32_t cost(int v) {
    const int u = v & 0xFF;
    return std::uint32_t(u < 128 ? u : 256 - u);
}

// One row through one filter; `prior` is the row above (zeros for the first).
// The first pixel, which has nothing to its left, is done apart.
void filter_row(Filter filter, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp,
                std::uint8_t* out) {
    const std::size_t lead = std::min(bpp, n);
    switch (filter) {
        case Filter::None: std::memcpy(out, row, n); break;
        case Filter::Sub:
            std::memcpy(out, row, lead);
            for (std::size_t i = lead; i < n; ++i) out[i] = std::uint8_t(row[i] - row[i - bpp]);
            break;
        case Filter::Up:
            for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t(row[i] - prior[i]);
            break;
        case Filter::Average:
            for (std::size_t i = 0; i < lead; ++i) out[i] = std::uint8_t(row[i] - (prior[i] >> 1));
            for (std::size_t i = lead; i < n; ++i) out[i] = std::uint8_t(row[i] - ((row[i - bpp] + prior[i]) >> 1));
            break;
        case Filter::Paeth:
            for (std::size_t i = 0; i < lead; ++i) out[i] = std::uint8_t(row[i] - prior[i]);
            for (std::size_t i = lead; i < n; ++i)
                out[i] = std::uint8_t(row[i] - paeth(row[i - bpp], prior[i], prior[i - bpp]));
            break;
    }
}

// The filtered row, its filter's type byte first: of the five filters the
// one whose bytes, read as signed, sum smallest in magnitude (the first on a
// tie), as libpng chooses. The five sums are taken in one pass over the row.
void filtered(const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp, std::uint8_t* out) {
    const std::size_t lead = std::min(bpp, n);
    std::array<std::uint64_t, 5> sums{};
    for (std::size_t i = 0; i < lead; ++i) {
        sums[0] += cost(row[i]);
        sums[1] += cost(row[i]);
        sums[2] += cost(row[i] - prior[i]);
        sums[3] += cost(row[i] - (prior[i] >> 1));
        sums[4] += cost(row[i] - prior[i]);
    }
    // 32-bit sums over runs short enough that they cannot overflow.
    constexpr std::size_t RUN = std::size_t(1) << 24;
    for (std::size_t from = lead; from < n; from += RUN) {
        const std::size_t to = std::min(n, from + RUN);
        std::uint32_t none = 0, sub = 0, up = 0, average = 0, paeth_sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            const int x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
            none += cost(x);
            sub += cost(x - a);
            up += cost(x - b);
            average += cost(x - ((a + b) >> 1));
            paeth_sum += cost(x - paeth(a, b, c));
        }
        sums[0] += none;
        sums[1] += sub;
        sums[2] += up;
        sums[3] += average;
        sums[4] += paeth_sum;
    }
    const auto best = std::size_t(std::min_element(sums.begin(), sums.end()) - sums.begin());
    out[0] = std::uint8_t(best);
    filter_row(Filter(best), row, prior, n, bpp, out + 1);
}

struct Piece {
    std::uint32_t first = 0, end = 0;  // rows
    UninitVector<std::uint8_t> deflated;
    std::uint32_t adler = 0;           // of its filtered bytes
    std::uint32_t crc = 0;             // of its deflated bytes
    std::size_t filtered_bytes = 0;
    bool failed = false;
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// A chunk: length, type, data, the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> data) {
    put_u32(out, std::uint32_t(data.size()));
    const std::size_t from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, std::uint32_t(crc32(0, out.data() + from, uInt(out.size() - from))));
}

// An IDAT chunk of `before`, the piece's deflated bytes and `after`, its CRC
// joined from the piece's own (worked out beside the compression).
void put_idat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> before, const Piece& piece,
              std::span<const std::uint8_t> after) {
    put_u32(out, std::uint32_t(before.size() + piece.deflated.size() + after.size()));
    const std::size_t from = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    out.insert(out.end(), before.begin(), before.end());
    uLong crc = crc32(0, out.data() + from, uInt(out.size() - from));
    out.insert(out.end(), piece.deflated.begin(), piece.deflated.end());
    crc = crc32_combine(crc, piece.crc, z_off_t(piece.deflated.size()));
    out.insert(out.end(), after.begin(), after.end());
    if (!after.empty()) crc = crc32(crc, after.data(), uInt(after.size()));  // a null buffer restarts the CRC
    put_u32(out, std::uint32_t(crc));
}

// The piece's rows filtered, deflated as part of one stream (see the top).
void deflate_piece(Piece& piece, std::span<const std::uint8_t> bytes, std::size_t row_bytes, std::size_t bpp,
                   bool last) {
    const std::vector<std::uint8_t> zeros(row_bytes, 0);
    auto raw = [&](std::size_t y) { return bytes.data() + y * row_bytes; };
    auto prior = [&](std::size_t y) { return y == 0 ? zeros.data() : raw(y - 1); };
    // The rows above that the dictionary needs, filtered as their own piece filters them.
    const std::size_t reach = (WINDOW + row_bytes) / (row_bytes + 1) + 1;
    const std::size_t top = piece.first > reach ? piece.first - reach : 0;
    UninitVector<std::uint8_t> rows((piece.end - top) * (row_bytes + 1));
    for (std::size_t y = top; y < piece.end; ++y)
        filtered(raw(y), prior(y), row_bytes, bpp, rows.data() + (y - top) * (row_bytes + 1));
    const std::size_t before = (piece.first - top) * (row_bytes + 1);
    const std::uint8_t* own = rows.data() + before;
    piece.filtered_bytes = rows.size() - before;
    piece.adler = std::uint32_t(adler32(adler32(0, nullptr, 0), own, uInt(piece.filtered_bytes)));

    z_stream z{};
    if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, STRATEGY) != Z_OK) {
        piece.failed = true;
        return;
    }
    const std::size_t dictionary = std::min(before, WINDOW);
    if (dictionary > 0) deflateSetDictionary(&z, own - dictionary, uInt(dictionary));
    piece.deflated.resize(deflateBound(&z, uLong(piece.filtered_bytes)) + 16);
    z.next_in = const_cast<Bytef*>(own);
    z.avail_in = uInt(piece.filtered_bytes);
    z.next_out = piece.deflated.data();
    z.avail_out = uInt(piece.deflated.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR) {
            piece.failed = true;
            break;
        }
        if (z.avail_out != 0 && z.avail_in == 0 && (!last || status == Z_STREAM_END)) break;
        // Room ran out (the bound is only an estimate with a flush): grow and go on.
        const std::size_t used = piece.deflated.size() - z.avail_out;
        piece.deflated.resize(piece.deflated.size() * 2);
        z.next_out = piece.deflated.data() + used;
        z.avail_out = uInt(piece.deflated.size() - used);
    }
    piece.deflated.resize(piece.deflated.size() - z.avail_out);
    deflateEnd(&z);
    piece.crc = std::uint32_t(crc32(0, piece.deflated.data(), uInt(piece.deflated.size())));
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                          PngPixels pixels, std::span<const std::uint8_t> bytes) {
    const std::size_t channels = pixels == PngPixels::Rgb ? 3 : 4;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        bytes.size() != std::size_t(width) * height * channels)
        return fail(fmt::format("{} bytes are no picture of {} × {} pixels", bytes.size(), width, height));
    if (auto zlib = libraries::open(libraries::Library::zlib); !zlib) return fail(zlib.error());
    const std::size_t row_bytes = std::size_t(width) * channels;

    // Pieces of whole rows, each well under zlib's 4 GiB counts.
    const std::size_t rows_per_piece = std::max<std::size_t>(1, PIECE_BYTES / (row_bytes + 1));
    std::vector<Piece> pieces;
    for (std::size_t y = 0; y < height; y += rows_per_piece)
        pieces.push_back(Piece{std::uint32_t(y), std::uint32_t(std::min<std::size_t>(y + rows_per_piece, height)), {}});
    tbb::parallel_for(std::size_t(0), pieces.size(), [&](std::size_t k) {
        deflate_piece(pieces[k], bytes, row_bytes, channels, k + 1 == pieces.size());
    });
    for (const Piece& piece : pieces)
        if (piece.failed) return fail(std::string("PNG: the image data could not be compressed"));

    // The zlib header: deflate with a 32 KiB window, the level's hint, no dictionary.
    const std::uint8_t cmf = 0x78;
    std::uint8_t flg = std::uint8_t((LEVEL == 1 ? 0 : LEVEL < 6 ? 1 : LEVEL == 6 ? 2 : 3) << 6);
    flg = std::uint8_t(flg + 31 - (cmf * 256 + flg) % 31);
    std::uint32_t adler = pieces.front().adler;
    for (std::size_t k = 1; k < pieces.size(); ++k)
        adler = std::uint32_t(adler32_combine(adler, pieces[k].adler, z_off_t(pieces[k].filtered_bytes)));

    std::size_t total = SIGNATURE.size() + 25 + 13 + 12 + 2 + 4;
    for (const Piece& piece : pieces) total += piece.deflated.size() + 12;
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), SIGNATURE.begin(), SIGNATURE.end());
    std::vector<std::uint8_t> header;
    put_u32(header, width);
    put_u32(header, height);
    // 8 bits a sample; truecolour, with alpha for RGBA; deflate; adaptive filters; no interlace.
    for (const std::uint8_t b : {std::uint8_t(8), std::uint8_t(channels == 3 ? 2 : 6), std::uint8_t(0),
                                 std::uint8_t(0), std::uint8_t(0)})
        header.push_back(b);
    put_chunk(out, "IHDR", header);
    const std::uint8_t perceptual = 0;  // the samples are sRGB
    put_chunk(out, "sRGB", std::span<const std::uint8_t>(&perceptual, 1));
    const std::array<std::uint8_t, 2> zlib_header = {cmf, flg};
    const std::array<std::uint8_t, 4> checksum = {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16),
                                                  std::uint8_t(adler >> 8), std::uint8_t(adler)};
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        put_idat(out, k == 0 ? std::span<const std::uint8_t>(zlib_header) : std::span<const std::uint8_t>(),
                 pieces[k],
                 k + 1 == pieces.size() ? std::span<const std::uint8_t>(checksum) : std::span<const std::uint8_t>());
        UninitVector<std::uint8_t>().swap(pieces[k].deflated);
    }
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace util
