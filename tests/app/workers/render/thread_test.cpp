// The render thread with a fake GPU: memory released between photos and
// when nothing is in view, the processor taking over GPU faults, and
// processor renders themselves.
#include "app/workers/render/thread.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "app/workers_support.hpp"

namespace {

namespace fs = std::filesystem;
using app::render::Device;
using app::render::Kind;
using app::render::RenderJob;
using app::render::RenderTask;
using gpu::Fault;
using workers_test::expect_message;
using workers_test::LogCapture;

// Values repeat every 97 steps and run from 0 to 96/97. Since 97 is not a multiple of 3, the
// channels drift against each other and neighbouring pixels differ.
image_buf::SharedImage ramp(std::uint32_t w, std::uint32_t h) {
    image_buf::RgbImage img(w, h);
    for (std::size_t i = 0; i < img.data.size(); ++i) img.data[i] = float(i % 97) / 97.0f;
    return image_buf::share(std::move(img));
}

// Describes an uncropped render: the whole image is the source and the view's size is its longer
// side. The source is read here, so it must not be null.
RenderTask task(Kind kind, const char* path, const image_buf::SharedImage& source) {
    RenderTask t;
    t.kind = kind;
    t.path = path;
    t.source = source;
    t.whole = source;
    t.view.size = t.view.full = std::max(source->width, source->height);
    t.view.seed = 3;
    t.params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    return t;
}

// Records what the render thread asked of it; renders give a 1 × 1 picture.
struct FakeGpu {
    // Guards the fields below while the render thread runs. The tests set faults and throws before
    // starting it, and read events and renders after it has been joined.
    std::mutex mutex;
    std::vector<std::string> events;
    // Indexed by the number of the render, from 0. An empty entry, or a render past the end of the
    // list, succeeds.
    std::vector<std::optional<Fault>> faults;  // per render: the fault it notes
    bool throws = false;
    int renders = 0;

    void note(std::string e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }
    // The callbacks hold a pointer to this object, so it must outlive the thread that was given
    // the device.
    Device device() {
        Device d;
        // The mutex is already held here, so the event is pushed directly: calling note() would
        // lock the same mutex twice. The event and the count come before the throw and the fault,
        // so failed attempts are recorded as well.
        d.render = [this](const RenderTask& t) -> util::Result<app::render::Layers, Fault> {
            std::lock_guard lock(mutex);
            events.push_back("render " + t.path.string());
            const int n = renders++;
            if (throws) throw std::runtime_error("shader exploded");
            if (n < int(faults.size()) && faults[std::size_t(n)]) return util::fail(*faults[std::size_t(n)]);
            app::render::Layers l;
            l.film = window::ColorImage(1, 1);
            l.size = {1, 1};
            return l;
        };
        d.take_fault = [] { return std::optional<Fault>(); };
        // The width stands for the image that is kept, which is why a test that moves between
        // photos gives them different widths. A null image means that nothing is kept.
        d.release_view = [this](const image_buf::SharedImage& keep) {
            std::lock_guard lock(mutex);
            events.push_back(keep ? "release keeping " + std::to_string(keep->width) : "release all");
        };
        d.forget = [this] { note("forget"); };
        return d;
    }
};

// The render thread on a thread of the test's own, joined at the end.
struct Running {
    app::Mailbox mail = app::Mailbox::open();
    // Optional so that the sender can be destroyed before the join, which is what closes the
    // channel.
    std::optional<util::Sender<RenderJob>> jobs;
    std::thread thread;

    explicit Running(std::optional<Device> gpu) {
        auto [tx, rx] = util::channel<RenderJob>();
        jobs = std::move(tx);
        thread = std::thread(app::render::run_renderer, std::move(rx), mail.outbox, std::move(gpu));
    }
    void send(RenderJob job) { ASSERT_TRUE(jobs->send(std::move(job))); }
    // Waits for the next Rendered message and moves its content out. A message without a render
    // gives an empty one, so the checks fail instead of reading through null.
    app::render::Rendered rendered() {
        auto m = expect_message<app::message::Rendered>(mail.inbox);
        return m.render ? std::move(*m.render) : app::render::Rendered{};
    }
    // The sender has to go first: the render thread returns when its channel closes, and joining
    // with the sender open would wait forever. It must run before this object is destroyed, since
    // destroying a joinable std::thread ends the program.
    void close_and_join() {
        jobs.reset();
        thread.join();
    }
};

// Both jobs are queued and the channel is closed before run_renderer starts on the test's own
// thread, so the order of events does not depend on timing.
TEST(RenderThread, AnEmptyJobReleasesTheViewsMemoryOnceIdle) {
    FakeGpu fake;
    auto mail = app::Mailbox::open();
    auto [tx, rx] = util::channel<RenderJob>();
    ASSERT_TRUE(tx.send(RenderJob{{}, 0}));
    ASSERT_TRUE(tx.send(RenderJob{{task(Kind::Cell, "/a.jpg", ramp(4, 4))}, 1}));  // does not withdraw the release
    {
        // Moving the sender into this scope destroys it at the brace. Without that, run_renderer
        // would wait for more jobs and never return.
        auto closed = std::move(tx);
    }
    app::render::run_renderer(std::move(rx), mail.outbox, fake.device());
    // The release was asked for first but comes last, because it waits until no task is left. The
    // empty job sends no message, so the first one received belongs to job 1.
    EXPECT_EQ(fake.events, (std::vector<std::string>{"render /a.jpg", "release all"}));
    EXPECT_EQ(expect_message<app::message::Rendered>(mail.inbox).render->job, 1u);
}

TEST(RenderThread, MovingToAnotherPhotoReleasesThePreviousOneFirst) {
    FakeGpu fake;
    Running r(fake.device());
    const auto a = ramp(8, 6), b = ramp(10, 4);
    r.send(RenderJob{{task(Kind::View, "/a.jpg", a)}, 1});
    // The first render must be finished before the second job is sent. A view of another photo
    // replaces a waiting one in the queue, so /a.jpg might otherwise never be rendered.
    EXPECT_EQ(r.rendered().job, 1u);
    r.send(RenderJob{{task(Kind::View, "/b.jpg", b)}, 2});
    EXPECT_EQ(r.rendered().path, "/b.jpg");
    r.close_and_join();
    // The release comes before the new render, so the two photos do not occupy the memory
    // together. It names the new photo's image, 10 wide, as the one to keep.
    EXPECT_EQ(fake.events, (std::vector<std::string>{"render /a.jpg", "release keeping 10", "render /b.jpg"}))
        << "from no photo to a first one releases nothing";
}

// Renders 1 and 2 meet an error and go to the processor, 3 succeeds on the GPU, and 4 loses the
// device. Renders 5 and 6 go straight to the processor.
TEST(RenderThread, AGpuFaultFallsBackToTheProcessorAndIsLoggedOnce) {
    LogCapture log;
    FakeGpu fake;
    fake.faults = {Fault{Fault::Kind::Error, "out of descriptors"}, Fault{Fault::Kind::Error, "out of descriptors"},
                   std::nullopt, Fault{Fault::Kind::Lost, "device removed"}};
    Running r(fake.device());
    const auto img = ramp(12, 8);
    for (std::uint64_t n = 1; n <= 6; ++n) {
        r.send(RenderJob{{task(Kind::View, "/a.jpg", img)}, n});
        // Waiting for each result keeps the next view job from replacing this one in the queue, so
        // render n meets entry n - 1 of the faults.
        auto done = r.rendered();
        ASSERT_TRUE(done.result) << "render " << n;
        // The processor renders the photo at its own size; the fake GPU gives 1 × 1.
        const bool on_gpu = n == 3;
        EXPECT_EQ(done.result->film.width, on_gpu ? 1u : 12u) << "render " << n;
    }
    r.close_and_join();
    EXPECT_EQ(fake.renders, 4) << "a lost device is not asked again";
    // Renders 1 and 2 report the same error, and the second is not logged again.
    EXPECT_EQ(log.count("render: GPU error (out of descriptors); rendering on the processor"), 1u);
    EXPECT_EQ(log.count("render: GPU lost (device removed)"), 1u);
    // One forget for each faulted render, 1, 2 and 4: what the device held is dropped even after
    // an error that leaves it in use.
    EXPECT_EQ(std::count(fake.events.begin(), fake.events.end(), "forget"), 3);
}

// An exception from the device's render must not end the render thread. It is handled like a
// returned fault: the device is told to forget, and the processor supplies the result.
TEST(RenderThread, ACrashOnTheGpuIsAFaultTheProcessorCoversToo) {
    FakeGpu fake;
    fake.throws = true;
    Running r(fake.device());
    r.send(RenderJob{{task(Kind::Cell, "/a.jpg", ramp(5, 5))}, 1});
    auto done = r.rendered();
    EXPECT_TRUE(done.result);
    r.close_and_join();
    EXPECT_EQ(fake.events.back(), "forget");
}

TEST(RenderThread, TheProcessorRendersCropsWithTheirPlainLayer) {
    Running r(std::nullopt);
    const auto img = ramp(64, 48);
    auto loupe = task(Kind::Loupe, "/a.jpg", img);
    // The output is 20 × 10, taken from a rectangle at (8, 4) of the same size, so nothing is
    // scaled. The view's origin repeats that corner, and the region gives it as edges: 8 + 20 = 28
    // and 4 + 10 = 14.
    loupe.crop = app::render::Crop{{20, 10}, {8.0f, 4.0f, 20.0f, 10.0f}};
    loupe.view.x = 8;
    loupe.view.y = 4;
    loupe.region = {8, 4, 28, 14};
    loupe.with_plain = true;
    r.send(RenderJob{{loupe}, 7});
    auto done = r.rendered();
    ASSERT_TRUE(done.result);
    EXPECT_EQ(done.kind, Kind::Loupe);
    EXPECT_EQ(done.job, 7u);
    EXPECT_EQ(done.result->size, (std::array<std::uint64_t, 2>{20, 10}));
    EXPECT_EQ(done.result->film.width, 20u);
    ASSERT_TRUE(done.result->plain);
    EXPECT_EQ(done.result->plain->height, 10u);
    EXPECT_EQ(done.result->region, loupe.region);
    EXPECT_EQ(done.result->film.pixel(3, 3)[3], 255);
    r.close_and_join();
}

TEST(RenderThread, EndsWhenTheWindowIsGone) {
    auto [tx, rx] = util::channel<RenderJob>();
    std::optional<app::Mailbox> mail = app::Mailbox::open();
    // The outbox is copied out first, since the reset destroys the mailbox it belongs to.
    auto outbox = mail->outbox;
    mail.reset();  // the window dropped its receiver
    std::thread t(app::render::run_renderer, std::move(rx), outbox, std::nullopt);
    ASSERT_TRUE(tx.send(RenderJob{{task(Kind::Thumb, "/a.jpg", ramp(4, 4))}, 0}));
    t.join();  // returns after the first failed send, with the sender still open
}

// One processor renders the bright photo and then the grey one, and a new processor renders just
// the grey one. Light kept from the first photo would make the two grey results differ.
TEST(RenderOnProcessor, APhotoWithoutItsWholeImageIsNotLitByThePreviousPhotosLamps) {
    image_buf::RgbImage lamps(32, 24);
    // Dividing by 3 gives the pixel, so all three channels of every seventh pixel get 4.0, far
    // above white, and the rest stay dark.
    for (std::size_t i = 0; i < lamps.data.size(); ++i) lamps.data[i] = (i / 3) % 7 == 0 ? 4.0f : 0.1f;
    const auto lit = image_buf::share(std::move(lamps));
    image_buf::RgbImage grey(32, 24);
    for (auto& v : grey.data) v = 0.2f;
    const auto dark = image_buf::share(std::move(grey));
    auto first = task(Kind::View, "/lamps.jpg", lit);
    first.params.halation = 100;
    auto second = task(Kind::View, "/grey.jpg", dark);
    second.params.halation = 100;
    // Without the whole image the processor cannot measure this photo's own light from it, which
    // is where a value left from the previous photo could slip in.
    second.whole = nullptr;

    app::render::Processor used, fresh;
    ASSERT_TRUE(used.render(first));
    auto after = used.render(second);
    auto alone = fresh.render(second);
    ASSERT_TRUE(after && alone);
    EXPECT_EQ(after->film, alone->film);
}

TEST(RenderPixels, EncodedValuesBecomeOpaqueBytesWithNaNAsBlack) {
    const std::vector<float> values = {0.0f, 0.5f, 1.0f, -0.2f, 1.7f, std::numeric_limits<float>::quiet_NaN()};
    const auto out = app::render::to_rgba(values, 2, 1);
    // 0.5 × 255 is 127.5 and rounds up to 128, -0.2 is clamped to 0, 1.7 to 255, and NaN gives 0.
    // The fourth byte of each pixel is the added alpha.
    EXPECT_EQ(out.rgba, (window::ColorImage::Bytes{0, 128, 255, 255, 0, 255, 0, 255}));
    // A row long enough to be converted many values at a time, with NaN,
    // infinities and negative zero among them.
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> row;
    for (int i = 0; i < 8; ++i) row.insert(row.end(), values.begin(), values.end());
    row.insert(row.end(), {-inf, inf, -0.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f / 255.0f, 0.999f});
    const auto long_out = app::render::to_rgba(row, std::uint32_t(row.size() / 3), 1);
    const std::uint8_t want[] = {0, 128, 255, 0, 255, 0};
    // Value i belongs to pixel i / 3 and channel i % 3, and each output pixel takes four bytes.
    // Value 5, for example, lands in byte 1 × 4 + 2 = 6.
    for (std::size_t i = 0; i < 48; ++i) ASSERT_EQ(long_out.rgba[i / 3 * 4 + i % 3], want[i % 6]) << i;
    // 2/255 comes back as exactly 2, and 0.999 × 255 is about 254.7, which rounds to 255.
    const std::uint8_t tail[] = {0, 255, 0, 0, 2, 255};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(long_out.rgba[(48 + i) / 3 * 4 + (48 + i) % 3], tail[i]) << i;
    for (std::size_t p = 0; p < row.size() / 3; ++p) EXPECT_EQ(long_out.rgba[4 * p + 3], 255) << p;
}

// Every step's halfway point and the floats either side of it round as
// lround rounds them.
TEST(RenderPixels, BytesRoundHalfUpAtEveryStep) {
    std::vector<float> values;
    for (int i = 0; i < 255; ++i) {
        const float half = (float(i) + 0.5f) / 255.0f;
        // Four values for each of 255 steps make 1020, or 340 whole pixels. The neighbours on
        // either side of the halfway point catch a conversion that is off by the smallest float
        // step.
        for (float v : {std::nextafter(half, 0.0f), half, std::nextafter(half, 1.0f), float(i) / 255.0f}) values.push_back(v);
    }
    values.resize(values.size() / 3 * 3);
    const auto out = app::render::to_rgba(values, std::uint32_t(values.size() / 3), 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float c = std::clamp(values[i], 0.0f, 1.0f);
        // The product is taken in float before rounding, so a value just below the halfway point
        // may already reach it here. to_rgba has to agree with that result, not with the exact
        // product.
        ASSERT_EQ(out.rgba[i / 3 * 4 + i % 3], std::uint8_t(std::lround(c * 255.0f))) << values[i];
    }
}

}  // namespace
