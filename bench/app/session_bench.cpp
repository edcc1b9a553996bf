// Undo states of a large session: a snapshot after an edit of one photo must
// rebuild one block of 64 photos, not copy the whole list; restoring a state
// walks the list once.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

#include "app/document/history.hpp"
#include "app/document/session/session.hpp"

namespace {

using app::session::Session;
using app::session::undo::Snapshot;
namespace fs = std::filesystem;

constexpr std::size_t PHOTOS = 5000;

// Numbering from 10000 gives every path a five-digit number, IMG_10000 to IMG_14999, so all names
// are equally long. Every photo is left selected, which restore_every_photo needs for its edit to
// reach the whole list.
Session large_session() {
    Session s;
    std::vector<fs::path> paths;
    paths.reserve(PHOTOS);
    for (std::size_t i = 0; i < PHOTOS; ++i) paths.emplace_back("/photos/roll/IMG_" + std::to_string(10000 + i) + ".jpg");
    s.add_all(paths);
    s.select_all();
    return s;
}

// Blocks of `b` that are not the very same shared block as in `a`.
std::size_t rebuilt_blocks(const Snapshot& a, const Snapshot& b) {
    std::size_t n = 0;
    // The length test comes first so a longer `b` never reads past the end of `a`; its extra
    // blocks count as rebuilt, while blocks only `a` has are not counted.
    for (std::size_t i = 0; i < b.blocks->size(); ++i)
        if (i >= a.blocks->size() || (*a.blocks)[i] != (*b.blocks)[i]) ++n;
    return n;
}

void first_snapshot(benchmark::State& state) {
    Session s = large_session();
    for (auto _ : state) {
        // Without the reset, every pass after the first could share blocks with the snapshot
        // before it.
        s.tracker.last.reset();
        benchmark::DoNotOptimize(s.snapshot());
    }
    state.counters["photos"] = PHOTOS;
}
BENCHMARK(first_snapshot)->Unit(benchmark::kMicrosecond);

void snapshot_after_one_edit(benchmark::State& state) {
    Session s = large_session();
    Snapshot last = s.snapshot();
    std::size_t rebuilt = 0;
    float amount = 0;
    for (auto _ : state) {
        // The value grows on each pass, so every snapshot follows a real change.
        s.photo_mut(2500)->params.amount = (amount += 1.0f);
        Snapshot next = s.snapshot();
        rebuilt = rebuilt_blocks(last, next);
        // Each pass compares with the state just before it, so the counter reports the last edit
        // alone, not a sum. With 64 photos a block, 5,000 photos take 79 blocks, the last holding
        // 8.
        last = std::move(next);
    }
    state.counters["rebuilt_blocks"] = static_cast<double>(rebuilt);
    state.counters["blocks"] = static_cast<double>(last.blocks->size());
}
BENCHMARK(snapshot_after_one_edit)->Unit(benchmark::kMicrosecond);

void restore_one_edit(benchmark::State& state) {
    Session s = large_session();
    const Snapshot before = s.snapshot();
    s.photo_mut(2500)->params.amount = 77;
    const Snapshot after = s.snapshot();
    // The session stands at `after` here, so the first restore goes to `before`; alternating from
    // there makes every restore undo or redo the edit.
    bool back = true;
    for (auto _ : state) {
        s.restore(back ? before : after);
        back = !back;
    }
}
BENCHMARK(restore_one_edit)->Unit(benchmark::kMicrosecond);

void restore_every_photo(benchmark::State& state) {
    Session s = large_session();
    const Snapshot before = s.snapshot();
    s.edit_selected([](app::session::Photo& p) { p.params.amount = 12; });
    const Snapshot after = s.snapshot();
    bool back = true;
    for (auto _ : state) {
        s.restore(back ? before : after);
        back = !back;
    }
}
BENCHMARK(restore_every_photo)->Unit(benchmark::kMicrosecond);

void compare_equal_states(benchmark::State& state) {
    Session s = large_session();
    const Snapshot a = s.snapshot();
    // Nothing is written: asking for mutable access is enough to make the next snapshot build a
    // new list.
    s.photo_mut(2500);
    const Snapshot b = s.snapshot();  // a new list sharing every block
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(compare_equal_states)->Unit(benchmark::kMicrosecond);

void follow_quiet_frame(benchmark::State& state) {
    Session s = large_session();
    app::history::History h(s);
    double now = 0;
    // The clock is simulated, one sixtieth further on each call, and the session stays unedited
    // throughout.
    for (auto _ : state) h.follow(s, now += 1.0 / 60.0);
}
BENCHMARK(follow_quiet_frame)->Unit(benchmark::kMicrosecond);

void session_text(benchmark::State& state) {
    Session s = large_session();
    for (auto _ : state) benchmark::DoNotOptimize(s.to_text());
}
BENCHMARK(session_text)->Unit(benchmark::kMillisecond);

}  // namespace
