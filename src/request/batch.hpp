#pragma once
// Batch requests: many photos developed with one recipe into one folder.
// The command line's --batch and the agent's batch tool share all three
// steps and differ only in the renderer maker and the progress callback
// they hand to run():
//
//   inputs(paths)  -> the photos, one level deep, each once, plus notes
//   output(...)    -> the export options for the folder and file format
//   run(...)       -> one export job per photo through the export pipeline
//
// Texts are plain English, for a terminal or an agent.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "export/engine.hpp"
#include "export/options.hpp"
#include "request/request.hpp"
#include "util/result.hpp"

namespace request::batch {

// The photos to develop and what was left out of the given folders.
struct Inputs {
    std::vector<std::filesystem::path> photos;  // in the order given, a folder's sorted in its place, each once
    std::vector<std::string> notes;             // "input {}: left out subfolders: ..." per folder
};

// What became of each photo, both lists in the order of the photos.
struct Report {
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> written;  // (source, written file)
    std::vector<std::pair<std::filesystem::path, std::string>> failed;             // (source, message)
};

// Files are checked like a single render's input; a folder gives the
// accepted photos right inside it (never its subfolders), sorted by name in
// byte order. A photo is keyed by its canonical path, so a repeat, a link or
// a photo given both directly and through its folder counts once, at its
// first place. Fails with the first refusal, or "no photos given".
util::Result<Inputs, std::string> inputs(std::span<const std::string> paths);

// The export options for `folder`: the default options with its format
// ("jpeg"/"jpg" or "tiff"/"tif", lower case; JPEG when absent) and folder.
// Refusals: the file-format word, "{label} {}: must be an absolute path"
// (only when asked), "{label} {}: not an existing folder", "{label} {}:
// cannot write: {}" (a folder that cannot take a new file).
util::Result<export_::options::ExportOptions, std::string> output(std::string_view label,
                                                                  const std::string& folder,
                                                                  bool must_be_absolute,
                                                                  const std::optional<std::string>& file_format);

// Makes the renderer of the run; called at most once, on the render stage's
// thread, when the first photo reaches it.
using RendererMaker = std::function<export_::engine::Renderer()>;

// One finished photo: its number (1-based, in finishing order), the number
// of photos, the source, and the written file or the failure message.
struct Step {
    std::size_t number = 0;
    std::size_t total = 0;
    const std::filesystem::path& source;
    const std::filesystem::path* written;  // null when the photo failed
    const std::string* message;            // null when the photo was written
};
using Progress = std::function<void(const Step&)>;

// Runs one job per photo (seed resolved per photo, the style's name for the
// file names) through the export pipeline with a cancel flag nothing sets.
// Never fails: every photo ends in `written` or `failed`; the progress
// callback runs on the calling thread, once per photo, in photo order.
Report run(std::span<const std::filesystem::path> photos, const Built& built,
           const export_::options::ExportOptions& options, const RendererMaker& make_renderer,
           const Progress& progress);

}  // namespace request::batch
