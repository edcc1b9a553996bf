// A photo handed on while its rows are still being decoded gives the whole
// decode's values once they are there, says a fault found half-way as the
// whole decode says it, and can be dropped while it decodes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "decode/arrival.hpp"
#include "decode/decode.hpp"
#include "decode/fixtures.hpp"
#include "support/sandbox.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> texture(std::uint32_t w, std::uint32_t h, int channels) {
    std::vector<std::uint8_t> s(std::size_t(w) * h * channels);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::uint8_t((i * 37 + i / 97 + (i * i) % 13) % 256);
    return s;
}

fixtures::Jpeg jpeg(std::uint32_t w, std::uint32_t h, int components = 3) {
    fixtures::Jpeg made;
    made.width = w;
    made.height = h;
    made.components = components;
    made.samples = texture(w, h, components);
    made.quality = 90;
    return made;
}

TEST(DecodeArriving, RowsWaitedForEqualTheWholeDecode) {
    const fs::path dir = testing_support::fresh_dir("decode-arriving");
    // Decoded beside the caller: plain, with a matrix profile, grey. Read the
    // usual way (no arrival): turned by the EXIF orientation, a PNG.
    struct Case {
        const char* name;
        bool arrives;
    };
    fixtures::write_jpeg(dir / "plain.jpg", jpeg(64, 300));
    fixtures::Jpeg p3 = jpeg(64, 300);
    p3.icc = fixtures::display_p3_icc();
    fixtures::write_jpeg(dir / "p3.jpg", p3);
    fixtures::write_jpeg(dir / "grey.jpg", jpeg(64, 300, 1));
    fixtures::Jpeg turned = jpeg(64, 300);
    turned.orientation = 6;
    fixtures::write_jpeg(dir / "turned.jpg", turned);
    fixtures::Png png;
    png.width = 20;
    png.height = 10;
    png.channels = 3;
    for (std::uint8_t v : texture(20, 10, 3)) png.samples.push_back(v);
    fixtures::write_png(dir / "plain.png", png);
    const Case cases[] = {{"plain.jpg", true}, {"p3.jpg", true}, {"grey.jpg", true}, {"turned.jpg", false}, {"plain.png", false}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto whole = decode::load(dir / c.name);
        ASSERT_TRUE(whole) << whole.error();
        auto loaded = decode::load_arriving(dir / c.name);
        ASSERT_TRUE(loaded) << loaded.error();
        const auto* banded = std::get_if<decode::Banded>(&*loaded);
        ASSERT_NE(banded, nullptr);
        EXPECT_EQ(banded->arrival != nullptr, c.arrives);
        ASSERT_EQ(banded->width(), whole->width);
        ASSERT_EQ(banded->height(), whole->height);
        // Rows asked for top down in uneven steps, each waited for first.
        const std::size_t stride = std::size_t(banded->width()) * 3, h = banded->height();
        std::vector<float> rows(stride * h, -1.0f);
        for (std::size_t first = 0, step = 1; first < h; first += step, step = step * 2 + 1) {
            const std::size_t end = std::min(h, first + step);
            ASSERT_TRUE(banded->wait(end));
            banded->rows(first, end, std::span<float>(rows).subspan(first * stride, (end - first) * stride));
        }
        EXPECT_TRUE(banded->decoded());
        EXPECT_TRUE(rows == whole->data);
    }
}

TEST(DecodeArriving, AFaultHalfWayIsTheWholeDecodesFailure) {
    const fs::path dir = testing_support::fresh_dir("decode-arriving-bad");
    fixtures::write_jpeg(dir / "whole.jpg", jpeg(256, 512));
    fixtures::Bytes bytes = fixtures::read_bytes(dir / "whole.jpg");
    // Cut after the header and some rows; and an end marker half-way with
    // the rest of the file after it.
    fixtures::Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2));
    fixtures::write_bytes(dir / "cut.jpg", cut);
    fixtures::Bytes ended = bytes;
    ended[bytes.size() / 2] = 0xFF;
    ended[bytes.size() / 2 + 1] = 0xD9;
    fixtures::write_bytes(dir / "ended.jpg", ended);

    for (const char* name : {"cut.jpg", "ended.jpg"}) {
        SCOPED_TRACE(name);
        auto whole = decode::load(dir / name);
        ASSERT_FALSE(whole);
        auto loaded = decode::load_arriving(dir / name);
        ASSERT_TRUE(loaded) << loaded.error();  // the header is sound
        const auto* banded = std::get_if<decode::Banded>(&*loaded);
        ASSERT_NE(banded, nullptr);
        EXPECT_FALSE(banded->wait(banded->height()));
        auto decoded = banded->decoded();
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), whole.error());
    }
    // A header already damaged fails at once, with the same text.
    fixtures::write_bytes(dir / "bad.jpg", fixtures::Bytes(64, 0x42));
    auto loaded = decode::load_arriving(dir / "bad.jpg");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), decode::load(dir / "bad.jpg").error());
}

TEST(DecodeArriving, DroppedWhileDecodingStopsTheDecoder) {
    const fs::path dir = testing_support::fresh_dir("decode-arriving-drop");
    fixtures::write_jpeg(dir / "big.jpg", jpeg(1024, 2048));
    for (int i = 0; i < 4; ++i) {
        auto loaded = decode::load_arriving(dir / "big.jpg");
        ASSERT_TRUE(loaded) << loaded.error();
        auto& banded = std::get<decode::Banded>(*loaded);
        if (i % 2) {
            ASSERT_TRUE(banded.wait(16));
        }
        // Moved over and dropped with its decoder still running.
        decode::Banded other = std::move(banded);
        other = decode::Banded();
    }
}


// Readers waiting for different rows each wake once theirs are written, not
// at the decoding's end, though the decoder wakes sleepers only when the
// fewest rows any of them waits for are there.
TEST(DecodeArrival, EachReaderWakesWhenItsRowsAreThere) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<std::uint32_t> written{0};
    decode::Arrival arrival(100, [&](const std::function<bool(std::uint32_t)>& done) -> std::optional<std::string> {
        for (std::uint32_t rows = 2; rows <= 100; rows += 2) {
            if (rows == 62) released.wait();  // holds the last rows back until the readers above are through
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            written = rows;
            if (!done(rows)) return std::nullopt;
        }
        return std::nullopt;
    });
    std::vector<std::thread> readers;
    std::atomic<int> through{0};
    for (std::size_t end : {10u, 50u, 30u, 60u}) {
        readers.emplace_back([&, end] {
            EXPECT_TRUE(arrival.wait(end));
            EXPECT_GE(written.load(), end);
            ++through;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (through < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(through.load(), 4) << "a reader slept past its rows";
    release.set_value();
    for (auto& r : readers) r.join();
    EXPECT_TRUE(arrival.wait(100));
    EXPECT_FALSE(arrival.failure());
}

}  // namespace
