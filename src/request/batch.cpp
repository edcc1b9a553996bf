/*
 * Turns a list of paths into exported photos in three steps that the caller runs in order.
 * inputs() settles which photos take part, and output() checks the target folder and makes the
 * options, so that bad arguments are refused before any photo is developed. run() then builds one
 * job per photo and passes them to the export pipeline, whose callback sorts each outcome into
 * written or failed. The first two stop at the first problem, while run() records a photo's
 * failure in its report and has no error of its own.
 */
#include "request/batch.hpp"

#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "decode/gather.hpp"
#include "export/job.hpp"
#include "export/pipeline.hpp"
#include "file/file.hpp"
#include "request/check.hpp"

namespace request::batch {

namespace fs = std::filesystem;

namespace {

// Photos already added, by canonical path (or the path as given when it
// has none, e.g. a dangling link in a folder).
class Added {
public:
    // Returns true the first time a photo is seen and false for a repeat. Two links to one file
    // share a canonical path, so the second one is refused.
    bool add(const fs::path& photo) {
        std::error_code ec;
        fs::path key = fs::canonical(photo, ec);
        if (ec) key = photo;
        return m_keys.insert(key.native()).second;
    }

private:
    std::set<std::string> m_keys;
};

// Expects an outcome other than Written, which run() handles itself; a Written one would be worded
// as cancelled here. The stage separates a photo that could not be read from a result that could
// not be written.
std::string failure_text(const fs::path& source, const export_::pipeline::Outcome& outcome) {
    using Kind = export_::pipeline::Outcome::Kind;
    using Stage = export_::pipeline::Stage;
    switch (outcome.kind) {
        case Kind::Failed:
            if (outcome.stage == Stage::Reading) {
                return fmt::format("input {}: cannot read the image: {}", shown(source), outcome.text);
            }
            return fmt::format("input {}: cannot write: {}", shown(source), outcome.text);
        case Kind::Crashed:
            return fmt::format("input {}: cannot write: it crashed ({})", shown(source), outcome.text);
        case Kind::Cancelled:
        case Kind::Written:
            break;
    }
    return fmt::format("input {}: cancelled", shown(source));
}

}  // namespace

util::Result<Inputs, std::string> inputs(std::span<const std::string> paths) {
    Inputs result;
    Added added;
    for (const std::string& text : paths) {
        fs::path path(text);
        std::error_code ec;
        // An error while looking, such as a missing path, counts as no folder, so the path goes on
        // to check_input(), which words the refusal.
        if (fs::is_directory(path, ec)) {
            decode::Gathered gathered = decode::gather({path});
            if (gathered.photos.empty()) {
                return util::fail(fmt::format(
                    "input {}: no photos right inside this folder (subfolders are not opened)", shown(path)));
            }
            // Byte order of the names, so upper case sorts before lower case.
            std::sort(gathered.photos.begin(), gathered.photos.end(),
                      [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
            // Repeats are dropped silently. A folder whose photos were all given earlier adds
            // nothing, and that is no error, since the check for an empty folder looks at what was
            // gathered and not at what was added.
            for (const fs::path& photo : gathered.photos) {
                if (added.add(photo)) result.photos.push_back(photo);
            }
            // Raw files and other files are told as one number, subfolders as a separate one. With
            // 2 raw files, 3 others and 1 subfolder the note says 1 and 5.
            std::uint64_t left_out = gathered.raw_files + gathered.other_files;
            if (gathered.folders > 0 || left_out > 0) {
                result.notes.push_back(
                    fmt::format("input {}: left out subfolders: {}, files that are no JPEG, TIFF, PNG or HEIC: {}",
                                shown(path), gathered.folders, left_out));
            }
            continue;
        }
        // One refused file fails the whole call, and the photos collected so far are dropped with
        // it.
        if (auto checked = check_input(path); !checked) return util::fail(std::move(checked.error()));
        if (added.add(path)) result.photos.push_back(path);
    }
    // This happens only for an empty list of paths: the first path either gives at least one photo
    // or has already returned an error.
    if (result.photos.empty()) return util::fail(std::string("no photos given"));
    return result;
}

util::Result<export_::options::ExportOptions, std::string> output(std::string_view label, const std::string& folder,
                                                                  bool must_be_absolute,
                                                                  const std::optional<std::string>& file_format) {
    auto format = export_::ExportFormat::Jpeg;
    if (file_format) {
        if (*file_format == "jpg" || *file_format == "jpeg") format = export_::ExportFormat::Jpeg;
        else if (*file_format == "tif" || *file_format == "tiff") format = export_::ExportFormat::Tiff16;
        else return util::fail(fmt::format("file format \"{}\": use jpeg or tiff", *file_format));
    }
    // An empty folder text fails this test too, as it has no leading slash.
    if (must_be_absolute && !folder.starts_with('/')) {
        return util::fail(fmt::format("{} {}: must be an absolute path", label, shown(fs::path(folder))));
    }
    std::error_code ec;
    if (!fs::is_directory(fs::path(folder), ec)) {
        return util::fail(fmt::format("{} {}: not an existing folder", label, shown(fs::path(folder))));
    }
    // Tried once up front, so that a folder that takes no files is one refusal here and not a
    // failure for each photo later.
    if (auto open = file::can_create_in(fs::path(folder)); !open) {
        return util::fail(fmt::format("{} {}: cannot write: {}", label, shown(fs::path(folder)), open.error().message));
    }
    export_::options::ExportOptions options;
    options.format = format;
    options.folder = folder;
    return options;
}

Report run(std::span<const fs::path> photos, const Built& built, const export_::options::ExportOptions& options,
           const RendererMaker& make_renderer, const Progress& progress) {
    std::optional<std::string> style_name;
    if (built.style) style_name = built.style->name;
    // The folder as given: a relative one stays relative to the current
    // folder (options.folder_path() would put it under the home folder).
    std::optional<fs::path> folder;
    if (options.folder) folder = fs::path(*options.folder);

    std::vector<export_::job::Job> jobs;
    jobs.reserve(photos.size());
    for (const fs::path& photo : photos) {
        export_::job::Job job;
        job.destination = export_::job::Destination::folder(folder);
        job.source = photo;
        job.options = options;
        job.params = built.params;
        // The parameters are the same for all jobs, but the grain seed is resolved for each photo
        // from its path as given.
        job.seed = built.params.grain_seed.resolve(photo.native());
        job.style = style_name;
        jobs.push_back(std::move(job));
    }

    Report report;
    // Counted before the jobs are moved into the source, after which the vector's size no longer
    // tells the total.
    const std::size_t total = jobs.size();
    auto source = export_::pipeline::JobSource<export_::job::Job>::of(std::move(jobs));
    std::atomic<bool> never_cancelled{false};
    export_::pipeline::export_(
        source, never_cancelled, make_renderer,
        [&](export_::job::Job job, export_::pipeline::Outcome outcome) {
            // Each finished photo lands in exactly one of the two lists, so their sizes give the
            // count so far: after 2 written and 1 failed, the next is number 4.
            std::size_t number = report.written.size() + report.failed.size() + 1;
            if (outcome.kind == export_::pipeline::Outcome::Kind::Written) {
                // Progress must come before the moves below: Step refers to job.source and
                // outcome.path without copying them. For the same reason a callback must copy what
                // it wants to keep.
                if (progress) progress(Step{number, total, job.source, &outcome.path, nullptr});
                report.written.emplace_back(std::move(job.source), std::move(outcome.path));
            } else {
                std::string message = failure_text(job.source, outcome);
                if (progress) progress(Step{number, total, job.source, nullptr, &message});
                report.failed.emplace_back(std::move(job.source), std::move(message));
            }
        });
    return report;
}

}  // namespace request::batch
