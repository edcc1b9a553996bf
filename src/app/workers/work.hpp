#pragma once
// The window's work beside its drawing: the mailbox the workers answer in,
// the photo in view, the loader, the render thread's end, the thumbnails,
// the files being written, and the alerts and notice that report on them.
// The window's State is made of it; the workers' functions take only this
// and the document records they read, never the State.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/widgets/dialog.hpp"
#include "app/widgets/notice.hpp"
#include "app/workers/document_files.hpp"
#include "app/workers/export_queue/from_window.hpp"
#include "app/workers/export_queue/queue.hpp"
#include "app/workers/in_view.hpp"
#include "app/workers/loader.hpp"
#include "app/workers/messages.hpp"
#include "app/workers/render/job.hpp"
#include "app/workers/thumbs/store.hpp"
#include "app/workers/writers.hpp"
#include "gpu/gpu.hpp"
#include "util/channel.hpp"

namespace app {

// The files being written: the photo saved over, and the export under way.
struct Writing {
    std::optional<std::filesystem::path> saving;      // a "save" thread writes this file
    std::optional<export_queue::ExportRun> export_run;
    std::optional<export_queue::PendingExport> asking;  // an Export waits for a dialog's answer
    bool gpu = false;  // the window found a GPU: an export looks for one of its own
};

struct WorkState {
    bool busy = false;            // a load or a save is under way (the pointer says so)
    bool checking_files = false;  // a "file check" runs

    // The workers' side (workers.hpp starts them; a state that never did
    // has none and sends nothing). Messages come in at `mail.inbox`.
    Mailbox mail = Mailbox::open();
    in_view::InView in_view = in_view::InView::with_budget(in_view::system_budget());
    std::optional<loader::Loader> loader;
    std::optional<util::Sender<render::RenderJob>> renders;  // to the "render" thread
    std::optional<gpu::Fault> render_failure;                 // kept until a good render (Error) or for ever (Lost)
    thumbs::Thumbs thumbs;
    Writing writing;
    std::shared_ptr<Writers> writers = std::make_shared<Writers>();  // "save" and "export" threads
    std::optional<std::filesystem::path> last_exported;
    dialog::Alerts alerts;
    std::optional<notice::Notice> notice;
    // Desktop calls the window start fills in (empty: nothing happens).
    std::function<void(const std::filesystem::path&)> note_recent;  // the system's recent documents
    document::Activate activate;                                      // back to a host editor after a save
};

// Queues a problem (clearing `busy` first); a copy of the last queued one,
// same title and same detail, is dropped.
void raise(WorkState& work, std::string title, std::optional<std::string> detail);
// raise() with the reason made a sentence as its detail.
void error_because(WorkState& work, std::string title, std::string_view reason);

}  // namespace app
