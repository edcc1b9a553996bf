#pragma once
// One finished job of the export queue, as the "export" thread reports it.
#include <filesystem>
#include <string>
#include <variant>

namespace app::export_queue {

namespace step {
struct Exported {
    std::filesystem::path path;  // the file written
};
struct Failed {
    std::string name;   // the source photo's file name
    std::string error;  // the reason shown to the user
};
struct Skipped {};      // not run: the export was cancelled
}  // namespace step

using ExportStep = std::variant<step::Exported, step::Failed, step::Skipped>;

}  // namespace app::export_queue
