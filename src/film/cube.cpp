/*
 * Samples the colour pass of one edit on a regular grid and prints the result as text. save_cube
 * wraps the descriptor it gets from file::write_with in a BufferedWriter, and write_cube sends the
 * header, the rows and the final flush through it. Every step hands back a file::IoResult, so the
 * first failure ends the loops and reaches the caller.
 */
#include "film/cube.hpp"

#include <fmt/format.h>

#include "color_math/color_math.hpp"
#include "film/chain/cache.hpp"
#include "film/color.hpp"
#include "film/highlights.hpp"
#include "film/profile.hpp"
#include "film/stock.hpp"

namespace film::cube {

BufferedWriter::BufferedWriter(Sink sink, std::size_t capacity) : m_sink(std::move(sink)), m_capacity(capacity) {
    m_buffer.reserve(capacity);
}

// Held bytes go out before a large piece bypasses the buffer, which keeps the order. With 8180 of
// 8192 bytes held, a 27-byte row makes 8207, so the 8180 are flushed and the row starts the next
// chunk.
file::IoResult<void> BufferedWriter::write(std::string_view bytes) {
    if (m_failed) return util::fail(*m_failed);
    if (m_buffer.size() + bytes.size() > m_capacity) {
        if (auto r = flush(); !r) return r;
        if (bytes.size() >= m_capacity) {
            auto r = m_sink(bytes);
            if (!r) m_failed = r.error();
            return r;
        }
    }
    m_buffer.append(bytes);
    return {};
}

file::IoResult<void> BufferedWriter::flush() {
    if (m_failed) return util::fail(*m_failed);
    if (m_buffer.empty()) return {};
    auto r = m_sink(m_buffer);
    // Cleared on failure too: the bytes are dropped and m_failed answers later calls.
    m_buffer.clear();
    if (!r) m_failed = r.error();
    return r;
}

file::IoResult<void> write_cube(BufferedWriter& out, const params::FilmParams& edit) {
    const Profile& profile = film::profile(edit.stock);
    const auto look = chain::cache::look(edit);
    const bool film = profile.kind != Kind::None;
    const float c = film ? edit.film_color / 100.0f : 0.0f;
    const float k = film ? edit.curve / 100.0f : 0.0f;
    // The same condition under which develop expands highlights, so the table follows the render.
    const bool expand = (c > 0 || k > 0) && is_negative(profile.kind);

    const std::string header = fmt::format(
        "TITLE \"Kavrik {}\"\n"
        "# Input: sRGB-encoded Rec.709 (D65). Output: sRGB-encoded Rec.709. Colour only, no grain.\n"
        "LUT_3D_SIZE {}\n"
        "DOMAIN_MIN 0.0 0.0 0.0\n"
        "DOMAIN_MAX 1.0 1.0 1.0\n",
        film::stock::name(edit.stock), SIZE);
    if (auto r = out.write(header); !r) return r;

    std::string row;
    for (int b = 0; b < SIZE; ++b) {
        for (int g = 0; g < SIZE; ++g) {
            for (int r = 0; r < SIZE; ++r) {
                // Grid steps are even in encoded values: index 16 is 16 / 32 = 0.5, about 0.214 in
                // linear light.
                color_math::Rgb v = {color_math::srgb_to_linear(float(r) / (SIZE - 1)),
                                     color_math::srgb_to_linear(float(g) / (SIZE - 1)),
                                     color_math::srgb_to_linear(float(b) / (SIZE - 1))};
                if (expand) v = highlights::expand_px(v);
                const color_math::Rgb o = film::color_pixel(v, profile, *look, c, k);
                row.clear();
                fmt::format_to(std::back_inserter(row), "{:.6f} {:.6f} {:.6f}\n", color_math::linear_to_srgb(o[0]),
                               color_math::linear_to_srgb(o[1]), color_math::linear_to_srgb(o[2]));
                if (auto w = out.write(row); !w) return w;
            }
        }
    }
    // BufferedWriter has no flushing destructor, so without this the last partial chunk would be
    // lost.
    return out.flush();
}

file::IoResult<void> save_cube(const std::filesystem::path& path, const params::FilmParams& edit) {
    return file::write_with(path, [&edit](int fd) -> file::IoResult<void> {
        BufferedWriter out([fd](std::string_view bytes) { return file::write_all(fd, bytes); }, 8192);
        return write_cube(out, edit);
    });
}

}  // namespace film::cube
