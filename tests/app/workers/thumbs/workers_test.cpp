// The thumbnail workers: newest request first, one message per request, a
// crash kept to its photo, and an end once the window is gone.
#include "app/workers/thumbs/workers.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "app/workers/busy_threads.hpp"
#include "app/workers_support.hpp"
#include "i18n/i18n.hpp"

namespace {

namespace fs = std::filesystem;
using app::thumbs::Copies;
using app::thumbs::Queue;

TEST(ThumbWorkers, ServeTheNewestRequestFirstAndKeepACrashToItsPhoto) {
    workers_test::LogCapture log;
    auto queue = std::make_shared<Queue>();
    // All four requests are queued before the worker starts, so the order it picks depends on the
    // queue alone and not on thread timing.
    queue->enqueue("/old.jpg", false);
    queue->enqueue("/crash.jpg", true);
    queue->enqueue("/new.jpg", false);
    queue->enqueue("/old.jpg", true);  // asked again: replaces its waiting request, now the newest
    auto mail = app::Mailbox::open();
    std::vector<std::pair<fs::path, bool>> served;
    std::thread worker(app::thumbs::worker, queue, mail.outbox,
                       [&](const fs::path& path, bool mid) -> util::Result<Copies, std::string> {
                           served.emplace_back(path, mid);
                           if (path == "/crash.jpg") throw std::runtime_error("bad huffman table");
                           Copies c;
                           c.small = std::make_shared<const app::thumbs::Small>();
                           return c;
                       });
    std::vector<std::pair<fs::path, bool>> results;
    // Four calls to enqueue give three messages, since the second /old.jpg took the place of the
    // first. With a single worker, the messages arrive in the order of serving.
    for (int i = 0; i < 3; ++i) {
        auto m = workers_test::next_message(mail.inbox);
        ASSERT_TRUE(m);
        auto* t = std::get_if<app::message::Thumbnails>(&*m);
        ASSERT_NE(t, nullptr);
        results.emplace_back(t->path, bool(t->copies));
        if (!t->copies) {
            EXPECT_EQ(t->copies.error(), i18n::text("decode.damaged"));
        }
    }
    // Closing the queue lets the waiting worker end, so the join returns. The join must come
    // before `served` is read, because the worker thread fills that vector without a lock.
    queue->close();
    worker.join();
    EXPECT_EQ(served, (std::vector<std::pair<fs::path, bool>>{{"/old.jpg", true}, {"/new.jpg", false}, {"/crash.jpg", true}}));
    EXPECT_EQ(results, (std::vector<std::pair<fs::path, bool>>{{"/old.jpg", true}, {"/new.jpg", true}, {"/crash.jpg", false}}));
    EXPECT_TRUE(log.has("reading /crash.jpg panicked: bad huffman table"));
}

// A worker counts as busy for the window's end only while it makes copies.
TEST(ThumbWorkers, AreBusyOnlyWhileMakingCopies) {
    using std::chrono::milliseconds;
    auto queue = std::make_shared<Queue>();
    auto mail = app::Mailbox::open();
    std::promise<void> entered;
    std::promise<void> go;
    std::shared_future<void> gone = go.get_future().share();
    std::thread worker(app::thumbs::worker, queue, mail.outbox, [&](const fs::path&, bool) -> util::Result<Copies, std::string> {
        entered.set_value();
        gone.wait();
        return util::fail(std::string("nope"));
    });
    // A zero timeout asks about this very moment: a worker sleeping on an empty queue must not
    // hold up the end.
    EXPECT_TRUE(app::busy_threads::wait(milliseconds(0))) << "waiting for requests";
    queue->enqueue("/a.jpg", false);
    // Waits until the worker is inside the callback. Without this, the check below could run
    // before the request was picked up and find nobody busy.
    entered.get_future().wait();
    EXPECT_FALSE(app::busy_threads::wait(milliseconds(50)));
    go.set_value();
    EXPECT_TRUE(workers_test::next_message(mail.inbox));
    // The arrived message proves the sending, not that the worker has stopped counting as busy,
    // hence a long wait instead of zero.
    EXPECT_TRUE(app::busy_threads::wait(milliseconds(10000)));
    queue->close();
    worker.join();
}

TEST(ThumbWorkers, EndOnceAResultCannotBeSent) {
    auto queue = std::make_shared<Queue>();
    std::optional<app::Mailbox> mail = app::Mailbox::open();
    auto outbox = mail->outbox;
    // Destroys the inbox while the copied outbox lives on, so the worker's send has no receiver.
    mail.reset();
    queue->enqueue("/a.jpg", false);
    std::thread worker(app::thumbs::worker, queue, outbox, [](const fs::path&, bool) -> util::Result<Copies, std::string> {
        return util::fail(std::string("nope"));
    });
    // The queue is never closed here, so the join returns only if the failed send itself ends the
    // worker; otherwise the test hangs.
    worker.join();
}

}  // namespace
