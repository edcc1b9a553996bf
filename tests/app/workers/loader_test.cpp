// The photo loader: its queue's rules, the thread with a decode that can be
// held and watched, and the real decode of photo files.
#include "app/workers/loader.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app/workers/busy_threads.hpp"
#include "app/workers_support.hpp"
#include "i18n/i18n.hpp"
#include "support/address_space.hpp"
#include "support/stuck_pipe.hpp"

namespace {

namespace fs = std::filesystem;
using app::loader::Loader;
using app::loader::Outcome;
using app::loader::Queue;
using workers_test::expect_message;
using workers_test::LogCapture;
using workers_test::stays_quiet;

TEST(LoaderQueue, ShowingAnotherPhotoStopsTheDecodeAndWinsTheSlot) {
    Queue q;
    q.ask_show("/a.jpg");
    // take() hands out the path with a flag that is true for a read-ahead and false for a photo to
    // show.
    ASSERT_EQ(q.take(), (std::pair<fs::path, bool>{"/a.jpg", false}));
    EXPECT_TRUE(q.still_wanted());
    q.ask_show("/b.jpg");
    EXPECT_FALSE(q.still_wanted());
    // The argument tells whether the decode came to an end with a photo. Here it was cut short,
    // and finishing it frees the queue to hand out /b.jpg.
    EXPECT_EQ(q.finish(false), Outcome::Stale);
    EXPECT_EQ(q.take(), (std::pair<fs::path, bool>{"/b.jpg", false}));
    EXPECT_EQ(q.finish(true), Outcome::Shown);
}

TEST(LoaderQueue, ShowingTheFileBeingReadAheadTurnsThatDecodeIntoTheShownOne) {
    Queue q;
    q.ask_ahead("/next.jpg", 1000);
    ASSERT_EQ(q.take(), (std::pair<fs::path, bool>{"/next.jpg", true}));
    q.ask_show("/next.jpg");
    EXPECT_TRUE(q.still_wanted());
    EXPECT_FALSE(q.show) << "nothing queued: the running decode goes on";
    // 5000 is over the 1000 the read-ahead was given, yet it passes, because the limit only
    // protects memory from photos nobody has asked to see.
    EXPECT_TRUE(q.fits(5000)) << "no byte limit once asked for";
    EXPECT_EQ(q.finish(true), Outcome::Shown);
}

TEST(LoaderQueue, AnInterruptedReadAheadWaitsAgainWhenTheRequestIsWithdrawn) {
    Queue q;
    q.ask_ahead("/next.jpg", 1000);
    q.take();
    // Another file is wanted now, so the running read-ahead is told to stop, but its path and
    // limit have to be remembered in case this request goes away.
    q.ask_show("/other.jpg");
    EXPECT_FALSE(q.still_wanted());
    q.ask_show(std::nullopt);  // withdrawn before the decode closed
    EXPECT_EQ(q.finish(false), Outcome::Stale);
    ASSERT_TRUE(q.ahead);
    // The read-ahead is back in its slot with its original limit, so the next take() starts it
    // again without a new ask_ahead().
    EXPECT_EQ(*q.ahead, (std::pair<fs::path, std::uint64_t>{"/next.jpg", 1000}));

    // Show with no photo while a read-ahead runs changes nothing for it.
    q.take();
    q.ask_show(std::nullopt);
    EXPECT_TRUE(q.still_wanted());
    EXPECT_EQ(q.finish(true), Outcome::Ahead);
}

TEST(LoaderQueue, AReadAheadOverItsLimitIsDroppedForGood) {
    Queue q;
    q.ask_ahead("/big.jpg", 179'999'999);
    q.take();
    // At 15 bytes a pixel, 4000 × 3000 needs 180,000,000 bytes, one more than the limit. The
    // second half of the test asks with exactly that number and passes, so the limit is inclusive.
    EXPECT_FALSE(q.fits(4000ull * 3000 * 15));
    EXPECT_EQ(q.finish(false), Outcome::Stale);
    EXPECT_FALSE(q.take()) << "never retried";
    q.ask_ahead("/big.jpg", 180'000'000);
    q.take();
    EXPECT_TRUE(q.fits(4000ull * 3000 * 15));
}

TEST(LoaderQueue, AheadReplacesAheadAndIgnoresTheRunningFile) {
    Queue q;
    q.ask_show("/a.jpg");
    q.take();
    // The file is already being decoded to be shown, so queueing it again would only decode it
    // twice.
    q.ask_ahead("/a.jpg", 5);
    EXPECT_FALSE(q.ahead);
    q.ask_ahead("/b.jpg", 5);
    // There is one read-ahead slot and the newest request takes it; /b.jpg is forgotten, not
    // queued behind /c.jpg.
    q.ask_ahead("/c.jpg", 6);
    EXPECT_EQ(q.ahead->first, "/c.jpg");
    q.clear();
    EXPECT_FALSE(q.ahead || q.show);
    // Even a decode that completed counts as stale here, since clear() also withdraws the wish for
    // the running one.
    EXPECT_EQ(q.finish(true), Outcome::Stale) << "cleared while decoding: discarded";
}

// A decode the test holds until it lets go; it polls keep_going meanwhile.
struct HeldDecode {
    // Guards the two lists and the release flag, which the loader's thread and the test's thread
    // both touch.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<fs::path> started;
    std::vector<fs::path> stopped;
    bool release = false;

    app::loader::ReadPhoto fn() {
        // The function keeps a bare pointer to this object, so the object must outlive every
        // decode. The tests ensure this by capturing a shared_ptr to it in the function they give
        // the loader.
        return [this](const fs::path& path, const decode::KeepGoing& keep,
                      const app::loader::Fits&) -> decode::Outcome<std::unique_ptr<app::Decoded>> {
            std::unique_lock lock(mutex);
            started.push_back(path);
            changed.notify_all();
            while (!release) {
                // The lock is let go while calling keep() and sleeping; otherwise the wait
                // functions and let_go() could not get in, and the decode would never be released.
                lock.unlock();
                if (!keep()) {
                    lock.lock();
                    stopped.push_back(path);
                    changed.notify_all();
                    // An empty optional inside a successful outcome means "stopped on request",
                    // which is different from an error with a text.
                    return std::optional<std::unique_ptr<app::Decoded>>();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                lock.lock();
            }
            auto photo = std::make_unique<app::Decoded>();
            photo->path = path;
            return std::optional<std::unique_ptr<app::Decoded>>(std::move(photo));
        };
    }
    // Waits for a total since the start, not for n more. A timeout fails the test but, being an
    // ASSERT inside a helper, returns only from the helper.
    void wait_started(std::size_t n) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started.size() >= n; }));
    }
    void wait_stopped(std::size_t n) {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return stopped.size() >= n; }));
    }
    void let_go() {
        std::lock_guard lock(mutex);
        // No notification is needed, as the decode polls this flag every 2 ms. It stays set, so
        // later decodes finish at once.
        release = true;
    }
};

TEST(LoaderThread, ShowingBCancelsTheDecodeOfA) {
    auto held = std::make_shared<HeldDecode>();
    auto mail = app::Mailbox::open();
    // The lambda's own copy of the shared_ptr keeps the held decode alive for as long as the
    // loader's thread can call it.
    auto loader = Loader::for_viewer(mail.outbox, [held](auto&&... a) { return held->fn()(a...); });
    loader.show(fs::path("/a.jpg"));
    held->wait_started(1);
    loader.show(fs::path("/b.jpg"));
    // The decode is not released yet, so /a.jpg can end only by being told to stop. Calling
    // let_go() before this point could let it finish and hide a missing cancel.
    held->wait_stopped(1);
    held->wait_started(2);
    held->let_go();
    auto decoded = expect_message<app::message::Decoded>(mail.inbox);
    ASSERT_TRUE(decoded.photo);
    EXPECT_EQ(decoded.photo->path, "/b.jpg");
    EXPECT_FALSE(decoded.ahead);
    EXPECT_TRUE(stays_quiet(mail.inbox)) << "A's result is thrown away";
    EXPECT_EQ(held->stopped, std::vector<fs::path>{"/a.jpg"});
}

TEST(LoaderThread, DroppingTheHandleStopsTheDecodeAndDeliversNothing) {
    auto held = std::make_shared<HeldDecode>();
    auto mail = app::Mailbox::open();
    {
        auto loader = Loader::for_viewer(mail.outbox, [held](auto&&... a) { return held->fn()(a...); });
        loader.show(fs::path("/a.jpg"));
        held->wait_started(1);
    }
    // The scope above has dropped the handle. The stop is waited for, not assumed to have happened
    // by the time the handle is gone, and the shared_ptr here keeps the lists readable.
    held->wait_stopped(1);
    EXPECT_TRUE(stays_quiet(mail.inbox));
}

// The window's end waits for a decode under way (the process's statics go at
// exit, under any thread still using them), never for an idle loader.
TEST(LoaderThread, TheEndWaitsForADecodeUnderWayButNotForAnIdleLoader) {
    using std::chrono::milliseconds;
    auto held = std::make_shared<HeldDecode>();
    auto mail = app::Mailbox::open();
    // Held in an optional so that the handle can be dropped halfway through the test with reset().
    std::optional<Loader> loader = Loader::for_viewer(mail.outbox, [held](auto&&... a) { return held->fn()(a...); });
    EXPECT_TRUE(app::busy_threads::wait(milliseconds(0))) << "idle";
    loader->show(fs::path("/a.jpg"));
    held->wait_started(1);
    // The decode is still held, so this wait has to run out its 50 ms and report that a thread is
    // busy.
    EXPECT_FALSE(app::busy_threads::wait(milliseconds(50))) << "decoding";
    loader.reset();
    EXPECT_TRUE(app::busy_threads::wait(milliseconds(10000))) << "the dropped handle stops the decode";
}

class LoaderFiles : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::fresh_dir("loader"); }
    fs::path dir;
    app::Mailbox mail = app::Mailbox::open();
};

TEST_F(LoaderFiles, ThePhotoAskedForArrivesWithItsViewCopyTextureAndThumbnails) {
    const fs::path photo = dir / "wide.jpg";
    workers_test::write_jpeg(photo, 2600, 1300);
    auto loader = Loader::for_viewer(mail.outbox);
    loader.show(photo);
    auto decoded = expect_message<app::message::Decoded>(mail.inbox);
    ASSERT_TRUE(decoded.photo);
    const app::Decoded& d = *decoded.photo;
    EXPECT_FALSE(decoded.ahead);
    EXPECT_EQ(d.full->width, 2600u);
    // The view copy is scaled to a longest side of 2048 with the proportions kept: 2600 × 1300
    // becomes 2048 × 1024.
    EXPECT_EQ(d.view->width, 2048u);
    EXPECT_EQ(d.view->height, 1024u);
    EXPECT_EQ(d.texture.width, 2048u);
    EXPECT_EQ(d.copies.small->width, 320u);
    ASSERT_TRUE(d.copies.mid);
    EXPECT_EQ(d.copies.mid->image->width, 1024u);
    // This is the size of the photo itself, not of the small or middle copy stored beside it.
    EXPECT_EQ(d.copies.size, (std::array<std::uint32_t, 2>{2600, 1300}));
    EXPECT_EQ(d.size, (std::array<float, 2>{2600.0f, 1300.0f}));
    EXPECT_TRUE(d.stamp.still(photo));
}

TEST_F(LoaderFiles, AReadAheadIsRefusedBeforeDecodingWhenItsHeaderExceedsTheLimit) {
    const fs::path photo = dir / "big.jpg";
    workers_test::write_jpeg(photo, 4000, 3000);
    auto loader = Loader::for_viewer(mail.outbox);
    loader.ahead(photo, 179'999'999);
    // A refusal sends no message at all, so silence is the only sign of it. Asking again with one
    // byte more shows that the limit was the reason, not the file.
    EXPECT_TRUE(stays_quiet(mail.inbox, std::chrono::milliseconds(500)));
    loader.ahead(photo, 180'000'000);
    auto decoded = expect_message<app::message::Decoded>(mail.inbox);
    EXPECT_TRUE(decoded.ahead);
}

TEST_F(LoaderFiles, AFailureIsReportedOnlyForThePhotoAskedFor) {
    LogCapture log;
    const fs::path broken = dir / "broken.jpg";
    testing_support::write_file(broken, "\xFF\xD8 not a photo");
    auto loader = Loader::for_viewer(mail.outbox);
    // The limit is far above what this file could need, so the silence that follows comes from the
    // failed decode and not from a refusal by size.
    loader.ahead(broken, 1'000'000'000);
    EXPECT_TRUE(stays_quiet(mail.inbox, std::chrono::milliseconds(800)));
    loader.show(broken);
    auto cannot = expect_message<app::message::CannotShow>(mail.inbox);
    EXPECT_EQ(cannot.path, broken);
    EXPECT_FALSE(cannot.error.empty());
    // The file failed twice but is logged once: the read-ahead's failure leaves no such line.
    EXPECT_EQ(log.count("cannot decode " + broken.string() + ": "), 1u);
}

// A PNG whose header claims w × h pixels and whose data holds none.
std::string png_header_only(std::uint32_t w, std::uint32_t h) {
    auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
            // polynomial is mixed in only when the bit shifted out was 1.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        // The length counts the data alone, while the checksum covers the type and the data but
        // not the length. A wrong checksum could get the file refused as damaged, which is not the
        // refusal wanted here.
        return be32(std::uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    // The lengths are given explicitly because some of these strings hold zero bytes, at which a
    // plain C string would be cut short.
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5)) +
           chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

// A photo whose decode the machine has no room for (400 MP, some 6 GB, in an
// address space that leaves 256 MiB) is refused before any pixel is read,
// with the text that says so (its empty data would read as damaged); a photo
// that fits in that room still decodes.
TEST_F(LoaderFiles, APhotoTheMachineHasNoRoomForIsRefusedBeforeDecoding) {
    const fs::path big = dir / "claims-400-mp.png";
    testing_support::write_file(big, png_header_only(20000, 20000));
    const fs::path small = dir / "small.jpg";
    workers_test::write_jpeg(small, 640, 480);
    const decode::KeepGoing keep = [] { return true; };
    // Accepts any size, so a refusal below can come only from the memory check and not from a
    // read-ahead limit.
    const app::loader::Fits fits = [](std::uint64_t) { return true; };
    // Set only after both files are written, since the limit holds for the whole process and not
    // just for the decode.
    testing_support::limit_address_space(std::uint64_t(256) << 20);
    auto refused = app::loader::read_photo(big, keep, fits);
    auto decoded = app::loader::read_photo(small, keep, fits);
    // Lifted before the first ASSERT, which returns from the test on failure and would leave the
    // tests after this one short of memory.
    testing_support::unlimit_address_space();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), i18n::text("decode.no_memory"));
    ASSERT_TRUE(decoded) << decoded.error();
    // There are three layers: the outcome, the optional that is empty when a decode was stopped,
    // and the pointer to the photo. Each of the first two is checked before the line below reaches
    // through it.
    ASSERT_TRUE(*decoded);
    EXPECT_EQ((**decoded)->full->width, 640u);
}

// A pipe named like a photo (swapped in after the folder was read) is
// refused at once like any unreadable photo; the loader goes on to the next.
TEST_F(LoaderFiles, APipeIsRefusedAtOnceAndTheNextPhotoStillArrives) {
    const fs::path pipe = dir / "a.jpg";
    ASSERT_TRUE(testing_support::make_stuck_pipe(pipe));
    const fs::path photo = dir / "b.jpg";
    workers_test::write_jpeg(photo, 64, 48);
    auto loader = Loader::for_viewer(mail.outbox);
    app::message::CannotShow cannot;
    // The inner wait of 60 seconds is longer than the 30 allowed here, so a loader stuck on the
    // pipe is reported by this check and not by a missing message.
    EXPECT_TRUE(testing_support::returns_within(pipe, std::chrono::seconds(30), [&] {
        loader.show(pipe);
        cannot = expect_message<app::message::CannotShow>(mail.inbox, std::chrono::seconds(60));
    })) << "the loader waited on the pipe";
    EXPECT_EQ(cannot.path, pipe);
    EXPECT_NE(cannot.error.find("not a regular file"), std::string::npos) << cannot.error;
    // The same loader is used again on purpose: a thread still blocked on the pipe could not
    // answer this request.
    loader.show(photo);
    auto decoded = expect_message<app::message::Decoded>(mail.inbox);
    ASSERT_TRUE(decoded.photo);
    EXPECT_EQ(decoded.photo->full->width, 64u);
}

}  // namespace
