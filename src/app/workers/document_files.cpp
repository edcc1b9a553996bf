/*
 * Does the disk work behind the document's actions: stamping files, looking for missing ones and
 * writing a finished render over its file. save_over compares the file with the stamp in its job
 * before rendering and again before writing, and sends exactly one message whichever way it ends.
 * files_checked sends a single message for its whole list.
 */
#include "app/workers/document_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "app/workers/messages.hpp"
#include "app/document/session/session.hpp"
#include "diag/diag.hpp"
#include "export/engine.hpp"
#include "export/overwrite.hpp"
#include "film/film.hpp"

namespace app::document {

namespace {

// System calls stop reading a path at its first NUL, so "a.jpg", NUL, "x" would reach the file
// "a.jpg" instead.
bool has_nul(const fs::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace

util::Result<FileStamp, std::string> FileStamp::of(const fs::path& path) {
    if (has_nul(path)) return util::fail(std::string(std::strerror(EINVAL)));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return util::fail(std::string(std::strerror(errno)));
    // The inode tells a file from one renamed into its place, even when size and time agree.
    FileStamp stamp;
    stamp.size = std::uint64_t(st.st_size);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.modified = Time{std::int64_t(st.st_mtim.tv_sec), std::uint32_t(st.st_mtim.tv_nsec)};
    return stamp;
}

// A file that can no longer be examined counts as changed.
bool FileStamp::still(const fs::path& path) const {
    auto now = of(path);
    return now && *now == *this;
}

fs::path canonical(const fs::path& path) {
    if (has_nul(path)) return path;
    char resolved[PATH_MAX];
    // realpath fails for a missing file, among other reasons; the path then comes back as given
    // and may still be relative or a link.
    if (!::realpath(path.c_str(), resolved)) return path;
    return fs::path(resolved);
}

std::string file_name(const fs::path& path) { return session::file_name(path); }

void files_checked(std::vector<std::pair<session::PhotoId, fs::path>> photos, const Outbox& outbox) {
    message::FilesChecked checked;
    checked.files.reserve(photos.size());
    for (auto& [id, path] : photos) {
        struct stat st {};
        // Any failure of stat counts as missing, including a folder that may not be searched.
        const bool exists = !has_nul(path) && ::stat(path.c_str(), &st) == 0;
        checked.files.emplace_back(id, exists);
        fs::path().swap(path);  // consumed as it goes
    }
    outbox.send(std::move(checked));
}

void save_over(SaveJob job, const Outbox& outbox, const Activate& activate) {
    // Checked before the render so that no work is spent on a file that has already changed.
    if (!job.stamp.still(job.path)) {
        outbox.send(message::ChangedOnDisk{job.path});
        return;
    }
    // Both view sizes take the longer side: 6000 for a photo of 6000 × 4000.
    const std::uint32_t long_side = std::max(job.full->width, job.full->height);
    film::View view;
    view.size = view.full = long_side;
    view.seed = job.seed;
    auto developed = diag::guarded([&] {
        auto renderer = export_::engine::Renderer::with_gpu();
        auto pixels = renderer.render(job.full, job.params, view);
        renderer.gpu.reset();  // the device goes before the write
        return pixels;
    });
    // Only the processor running out of memory ends up here.
    if (!developed) {
        outbox.send(message::Saved{job.path, util::fail(std::move(developed).error())});
        return;
    }
    // Rendering takes time, and another program may have written the file meanwhile; its changes
    // must not be overwritten.
    if (!job.stamp.still(job.path)) {
        outbox.send(message::ChangedOnDisk{job.path});
        return;
    }
    auto written = export_::overwrite(job.path, job.full->width, job.full->height, *developed, job.params);
    if (!written) {
        outbox.send(message::Saved{job.path, util::fail(std::move(written).error())});
        return;
    }
    // The file is already written here, so a failure to bring the host forward is only logged and
    // the save still reports success.
    if (job.host) {
        if (auto shown = activate(*job.host); !shown) {
            diag::log(fmt::format("cannot bring {} to the front: {}", job.host->string(), shown.error()));
        }
    }
    outbox.send(message::Saved{job.path, {}});
}

}  // namespace app::document
