#pragma once
// The export pipeline: jobs flow through three overlapping stages,
//
//   source --"export read"--> read --"export render"--> render --caller--> write, report
//
// handed on through channels with no buffer (a hand-over waits until the
// next stage takes the item), so at most one photo sits in each stage. Every
// stage runs inside the crash guard: a crash fails only its job. A cancel
// flag, checked before each stage, turns every remaining job into Cancelled.
// Reports come on the calling thread, once per job, in the source's order.
// When a thread cannot be started the same stages run one job at a time on
// the calling thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "diag/diag.hpp"
#include "export/engine.hpp"
#include "export/job.hpp"
#include "util/result.hpp"

namespace export_::pipeline {

// Which stage failed.
enum class Stage : std::uint8_t {
    Reading,    // decoding and fitting
    Rendering,  // developing
    Writing,    // naming, reserving and writing
};

// What became of one job.
struct Outcome {
    enum class Kind : std::uint8_t {
        Written,    // path: the file was written there
        Failed,     // text, stage: a stage returned an error text
        Crashed,    // text: a stage crashed, text is the crash message
        Cancelled,  // the cancel flag was set before the job's next stage
    };
    Kind kind = Kind::Cancelled;
    std::filesystem::path path;
    std::string text;
    Stage stage = Stage::Reading;

    static Outcome written(std::filesystem::path p) { return {Kind::Written, std::move(p), {}, Stage::Writing}; }
    static Outcome failed(std::string t, Stage s) { return {Kind::Failed, {}, std::move(t), s}; }
    static Outcome crashed(std::string t) { return {Kind::Crashed, {}, std::move(t), Stage::Reading}; }
    static Outcome cancelled() { return {}; }
};

// Where jobs come from: any sequence behind a lock, shared by the read
// thread and (in the one-by-one path) the calling thread.
template <class J>
struct JobSource {
    std::mutex mutex;
    std::function<std::optional<J>()> next;  // none: no more jobs

    explicit JobSource(std::function<std::optional<J>()> next_job) : next(std::move(next_job)) {}

    // The jobs of a list, in order.
    static JobSource of(std::vector<J> jobs) {
        auto list = std::make_shared<std::vector<J>>(std::move(jobs));
        auto at = std::make_shared<std::size_t>(0);
        return JobSource([list, at]() -> std::optional<J> {
            if (*at >= list->size()) return std::nullopt;
            return std::move((*list)[(*at)++]);
        });
    }
};

// Starts a named thread; throws std::system_error when it cannot.
using Starter = std::function<std::thread(const char* name, std::function<void()> body)>;
std::thread start_named(const char* name, std::function<void()> body);

// A hand-over with no buffer. send() returns once the receiver has taken
// the item, false when the receiver is gone; recv() gives none once the
// sender has closed and nothing waits.
template <class T>
class Channel {
public:
    bool send(T item) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return !m_slot || m_receiver_gone; });
        if (m_receiver_gone) return false;
        m_slot.emplace(std::move(item));
        ++m_sent;
        const auto ticket = m_sent;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_taken >= ticket || m_receiver_gone; });
        if (m_taken < ticket) {
            m_slot.reset();
            return false;
        }
        return true;
    }
    std::optional<T> recv() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_slot || m_sender_gone; });
        if (!m_slot) return std::nullopt;
        std::optional<T> item = std::move(m_slot);
        m_slot.reset();
        ++m_taken;
        m_cv.notify_all();
        return item;
    }
    void close_sender() {
        std::lock_guard lock(m_mutex);
        m_sender_gone = true;
        m_cv.notify_all();
    }
    void close_receiver() {
        std::lock_guard lock(m_mutex);
        m_receiver_gone = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<T> m_slot;
    std::uint64_t m_sent = 0;
    std::uint64_t m_taken = 0;
    bool m_sender_gone = false;
    bool m_receiver_gone = false;
};

// A stage's failure that belongs to an earlier stage: a photo still
// decoding while its bands render fails as its reading.
struct Failure {
    std::string text;
    Stage stage = Stage::Reading;
};

namespace detail {

template <class R>
struct Boxed {
    R result;
};

inline Outcome failed(std::string text, Stage stage) { return Outcome::failed(std::move(text), stage); }
inline Outcome failed(Failure failure, Stage) { return Outcome::failed(std::move(failure.text), failure.stage); }

// Runs one stage under the crash guard: its value, or the Outcome it ends in.
// The work fails with a text (the stage's failure) or with a Failure.
template <class V, class F>
std::variant<V, Outcome> stage_of(Stage stage, F&& work) {
    using R = std::invoke_result_t<F&>;
    auto guarded = diag::guarded([&] { return Boxed<R>{work()}; });
    if (!guarded) return Outcome::crashed(std::move(guarded).error());
    auto& inner = guarded->result;
    if (!inner) return failed(std::move(inner).error(), stage);
    return std::move(inner).value();
}

template <class J, class R, class D, class ReadF, class RenderF, class WriteF, class ReportF>
void one_job(J job, const std::atomic<bool>& cancel, ReadF& read, RenderF& render, WriteF& write,
             ReportF& report) {
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
    if (cancelled()) return report(std::move(job), Outcome::cancelled());
    auto r = stage_of<R>(Stage::Reading, [&] { return read(job); });
    if (auto* o = std::get_if<Outcome>(&r)) return report(std::move(job), std::move(*o));
    if (cancelled()) return report(std::move(job), Outcome::cancelled());
    auto d = stage_of<D>(Stage::Rendering, [&] { return render(job, std::move(std::get<R>(r))); });
    if (auto* o = std::get_if<Outcome>(&d)) return report(std::move(job), std::move(*o));
    if (cancelled()) return report(std::move(job), Outcome::cancelled());
    auto w = stage_of<std::filesystem::path>(Stage::Writing, [&] { return write(job, std::move(std::get<D>(d))); });
    if (auto* o = std::get_if<Outcome>(&w)) return report(std::move(job), std::move(*o));
    report(std::move(job), Outcome::written(std::move(std::get<std::filesystem::path>(w))));
}

}  // namespace detail

// The same stages for each remaining job in turn, on the calling thread.
//   read(J&) -> Result<R, text>; render(J&, R) -> Result<D, text or Failure>;
//   write(J&, D) -> Result<path, text>; report(J, Outcome).
template <class R, class D, class J, class ReadF, class RenderF, class WriteF, class ReportF>
void one_by_one(JobSource<J>& jobs, const std::atomic<bool>& cancel, ReadF read, RenderF render, WriteF write,
                ReportF report) {
    for (;;) {
        std::optional<J> job;
        {
            std::lock_guard lock(jobs.mutex);
            job = jobs.next();
        }
        if (!job) return;
        detail::one_job<J, R, D>(std::move(*job), cancel, read, render, write, report);
    }
}

// The three-stage run (see the top of this file). A stage thread that dies
// outside the guard makes the run rethrow its exception after both threads
// have ended.
template <class R, class D, class J, class ReadF, class RenderF, class WriteF, class ReportF>
void run(JobSource<J>& jobs, const std::atomic<bool>& cancel, ReadF read, RenderF render, WriteF write,
         ReportF report, const Starter& starter = start_named) {
    using ToRender = std::pair<J, std::variant<R, Outcome>>;
    using ToWrite = std::pair<J, std::variant<D, Outcome>>;
    Channel<ToRender> read_to_render;
    Channel<ToWrite> render_to_write;
    std::exception_ptr render_death, read_death;
    auto cancelled = [&] { return cancel.load(std::memory_order_relaxed); };

    auto render_body = [&] {
        try {
            while (auto item = read_to_render.recv()) {
                auto& [job, got] = *item;
                std::variant<D, Outcome> result = Outcome::cancelled();
                if (auto* o = std::get_if<Outcome>(&got)) {
                    result = std::move(*o);
                } else if (cancelled()) {
                    got = Outcome::cancelled();  // releases the decoded image
                } else {
                    // The bindings captured by name: clang 14 captures no structured binding.
                    result = detail::stage_of<D>(Stage::Rendering,
                                                 [&, &job = job, &got = got] { return render(job, std::move(std::get<R>(got))); });
                }
                if (!render_to_write.send(ToWrite{std::move(job), std::move(result)})) break;
            }
        } catch (...) {
            render_death = std::current_exception();
        }
        read_to_render.close_receiver();
        render_to_write.close_sender();
    };
    auto read_body = [&] {
        try {
            std::lock_guard lock(jobs.mutex);
            while (auto job = jobs.next()) {
                std::variant<R, Outcome> result = Outcome::cancelled();
                if (!cancelled()) result = detail::stage_of<R>(Stage::Reading, [&] { return read(*job); });
                if (!read_to_render.send(ToRender{std::move(*job), std::move(result)})) break;
            }
        } catch (...) {
            read_death = std::current_exception();
        }
        read_to_render.close_sender();
    };

    std::thread render_thread, read_thread;
    // Whether both threads started; a flag of its own, since an error's text may be empty.
    bool started = false;
    std::string no_thread;
    try {
        render_thread = starter("export render", render_body);
        read_thread = starter("export read", read_body);
        started = true;
    } catch (const std::exception& e) {  // no thread, or no memory to start one
        no_thread = e.what();
    }
    if (!started) {
        diag::log("export: no thread for a step (" + no_thread + "); one photo at a time");
        read_to_render.close_sender();
        render_to_write.close_receiver();
        if (render_thread.joinable()) render_thread.join();
        one_by_one<R, D>(jobs, cancel, std::move(read), std::move(render), std::move(write), std::move(report));
        return;
    }

    std::exception_ptr writer_death;
    try {
        while (auto item = render_to_write.recv()) {
            auto& [job, got] = *item;
            if (auto* o = std::get_if<Outcome>(&got)) {
                report(std::move(job), std::move(*o));
                continue;
            }
            if (cancelled()) {
                got = Outcome::cancelled();  // releases the pixels unwritten
                report(std::move(job), Outcome::cancelled());
                continue;
            }
            auto w = detail::stage_of<std::filesystem::path>(
                Stage::Writing, [&, &job = job, &got = got] { return write(job, std::move(std::get<D>(got))); });
            if (auto* o = std::get_if<Outcome>(&w)) {
                report(std::move(job), std::move(*o));
            } else {
                report(std::move(job), Outcome::written(std::move(std::get<std::filesystem::path>(w))));
            }
        }
    } catch (...) {
        writer_death = std::current_exception();
    }
    render_to_write.close_receiver();
    read_to_render.close_receiver();
    read_thread.join();
    render_thread.join();
    if (writer_death) std::rethrow_exception(writer_death);
    if (read_death) std::rethrow_exception(read_death);
    if (render_death) std::rethrow_exception(render_death);
}

// The program's export of a list of jobs: read, render with a renderer
// made by `make_renderer` at the first job that reaches the render stage (at
// most once per run), write. Returns when every job has been reported.
void export_(JobSource<job::Job>& jobs, const std::atomic<bool>& cancel,
             const std::function<engine::Renderer()>& make_renderer,
             const std::function<void(job::Job, Outcome)>& report);

}  // namespace export_::pipeline
