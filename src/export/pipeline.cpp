#include "export/pipeline.hpp"

#include <pthread.h>

namespace export_::pipeline {

std::thread start_named(const char* name, std::function<void()> body) {
    return std::thread([name, body = std::move(body)] {
        pthread_setname_np(pthread_self(), name);
        body();
    });
}

void export_(JobSource<job::Job>& jobs, const std::atomic<bool>& cancel,
             const std::function<engine::Renderer()>& make_renderer,
             const std::function<void(job::Job, Outcome)>& report) {
    // Made by the render stage at the first job that reaches it, so a run
    // whose photos all fail to read never opens a GPU device.
    std::optional<engine::Renderer> renderer;
    run<job::Read, job::Rendered>(
        jobs, cancel, [](job::Job& j) { return j.read(); },
        [&](job::Job& j, job::Read r) -> util::Result<job::Rendered, Failure> {
            if (!renderer) renderer.emplace(make_renderer());
            auto rendered = j.render(std::move(r), *renderer);
            if (!rendered) {
                auto& why = rendered.error();
                return util::fail(Failure{std::move(why.text), why.reading ? Stage::Reading : Stage::Rendering});
            }
            return std::move(*rendered);
        },
        [](job::Job& j, job::Rendered d) { return j.write(std::move(d)); },
        [&](job::Job j, Outcome o) { report(std::move(j), std::move(o)); });
}

}  // namespace export_::pipeline
