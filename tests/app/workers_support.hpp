#pragma once
// Small fixtures for the window workers' tests: photo files made in code, a
// log catcher, and a fake UI thread that waits for worker messages.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/workers/messages.hpp"
#include "diag/diag.hpp"
#include "export/writer.hpp"
#include "file/file.hpp"
#include "metadata/metadata.hpp"
#include "support/sandbox.hpp"

namespace workers_test {

namespace fs = std::filesystem;

// A JPEG of w × h with a left-to-right ramp in red and a flat green and blue.
inline void write_jpeg(const fs::path& path, std::uint32_t w, std::uint32_t h, std::uint8_t green = 90) {
    std::vector<std::uint8_t> samples(std::size_t(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* px = samples.data() + (std::size_t(y) * w + x) * 3;
            px[0] = std::uint8_t(x * 255 / std::max<std::uint32_t>(w - 1, 1));
            px[1] = green;
            px[2] = 140;
        }
    }
    export_::SampleInfo info;
    info.width = w;
    info.height = h;
    auto jpeg = export_::encode_jpeg(info, samples, 90, {}, metadata::Metadata{});
    ASSERT_TRUE(jpeg);
    ASSERT_TRUE(file::write(path, std::span<const std::uint8_t>(*jpeg)));
}

// Catches the log lines written while it lives.
class LogCapture {
public:
    LogCapture() : m_path(testing_support::fresh_dir("log") / "Kavrik.log") { diag::open_log(m_path); }
    ~LogCapture() { diag::close_log(); }
    bool has(std::string_view line) const { return text().find(line) != std::string::npos; }
    std::size_t count(std::string_view line) const {
        const std::string all = text();
        std::size_t n = 0;
        for (auto at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
        return n;
    }
    std::string text() const { return testing_support::read_file(m_path); }

private:
    fs::path m_path;
};

// The next message, waiting up to `timeout`.
inline std::optional<app::Message> next_message(util::Receiver<app::Message>& inbox,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return inbox.recv_for(timeout);
}

// The next message of type M (others before it fail the test).
template <class M>
M expect_message(util::Receiver<app::Message>& inbox, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto m = next_message(inbox, timeout);
    if (!m) {
        ADD_FAILURE() << "no message arrived";
        return M{};
    }
    if (!std::holds_alternative<M>(*m)) {
        ADD_FAILURE() << "message " << m->index() << " arrived instead";
        return M{};
    }
    return std::get<M>(std::move(*m));
}

// True when no message arrives within `wait`.
inline bool stays_quiet(util::Receiver<app::Message>& inbox,
                        std::chrono::milliseconds wait = std::chrono::milliseconds(300)) {
    return !inbox.recv_for(wait).has_value();
}

}  // namespace workers_test
