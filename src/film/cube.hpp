#pragma once
// The film colour of one edit as a 33-point 3D look-up table in the .cube text
// format: sRGB-encoded Rec. 709 in and out, colour and tone only (no grain,
// halation or blur). Five header lines, then 35,937 rows, red fastest.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "file/file.hpp"
#include "film/params.hpp"

namespace film::cube {

inline constexpr int SIZE = 33;

// Collects small writes and hands them to `sink` in chunks of `capacity` bytes.
// After a failed sink every later write fails with the same error.
class BufferedWriter {
public:
    using Sink = std::function<file::IoResult<void>(std::string_view)>;
    explicit BufferedWriter(Sink sink, std::size_t capacity = 8192);
    file::IoResult<void> write(std::string_view bytes);
    file::IoResult<void> flush();

private:
    Sink m_sink;
    std::size_t m_capacity;
    std::string m_buffer;
    std::optional<file::IoError> m_failed;
};

// Writes the whole table through `out`, flushing it at the end; stops at the first
// write error and returns it unchanged.
file::IoResult<void> write_cube(BufferedWriter& out, const params::FilmParams& edit);
// Durable save: the table written into a temporary beside `path` (8 KiB buffered),
// synced and renamed over it; on failure the old file stays.
file::IoResult<void> save_cube(const std::filesystem::path& path, const params::FilmParams& edit);

}  // namespace film::cube
