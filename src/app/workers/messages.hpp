#pragma once
// What the window's worker threads send back to the UI thread: one channel
// of Message values, many senders, one receiver. Every send is followed by a
// repaint request so that an idle window wakes; the UI thread drains the
// channel at the top of each frame (frame_messages.hpp) and is the only one
// that touches the application state.
//
//   "photo loader" -> Decoded, CannotShow      "render"      -> Rendered
//   "thumbnails"   -> Thumbnails                "export"      -> Export
//   "save"         -> Saved, ChangedOnDisk      "file check"  -> FilesChecked
//   "cli install"  -> CliInstalled, Error      the desktop's dialogs -> Picked
//   a reveal's thread, or the UI thread's own calls on the desktop -> Unanswered
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/workers/document_files.hpp"
#include "app/workers/export_queue/step.hpp"
#include "app/workers/render/job.hpp"
#include "app/document/session/undo.hpp"
#include "app/workers/thumbs/copies.hpp"
#include "image_buf/image_buf.hpp"
#include "metadata/metadata.hpp"
#include "util/channel.hpp"
#include "util/result.hpp"
#include "window/color_image.hpp"
#include "window/repaint.hpp"

namespace app {

namespace fs = std::filesystem;

// Bytes two images of a photo hold, at 4 per sample (either may be null).
std::uint64_t held_bytes(const image_buf::SharedImage& full, const image_buf::SharedImage& view);

// One photo as the photo loader decoded it for the viewer.
struct Decoded {
    fs::path path;                     // as it was asked for
    window::ColorImage texture;        // `view` as 8-bit sRGB for the "original" texture
    thumbs::Copies copies;             // small and mid copies made from `view`
    std::optional<metadata::Shot> shot;  // the camera line; none without EXIF
    document::FileStamp stamp;         // of the file when it was read
    image_buf::SharedImage full;       // the whole photo in linear light
    image_buf::SharedImage view;       // `full` fitted into 2048 px
    std::array<float, 2> size{};       // the photo's width and height, px

    // Bytes held by the full image and the view copy.
    std::uint64_t weight() const { return held_bytes(full, view); }
};

namespace message {
struct Decoded {
    std::unique_ptr<app::Decoded> photo;
    bool ahead = false;  // read ahead rather than asked for
};
struct Rendered {
    std::unique_ptr<render::Rendered> render;
};
struct CannotShow {
    fs::path path;
    std::string error;
};
struct Thumbnails {
    fs::path path;
    util::Result<thumbs::Copies, std::string> copies;
};
struct Export {
    export_queue::ExportStep step;
};
struct Saved {
    fs::path path;
    util::Result<void, std::string> result;
};
struct ChangedOnDisk {
    fs::path path;  // not saved: the file changed after it was read
};
struct FilesChecked {
    std::vector<std::pair<session::PhotoId, bool>> files;  // (photo, its file exists), in list order
};
// What a native dialog was opened for, so its answer reaches its asker.
enum class Picking : std::uint8_t {
    Open,         // the Open dialog: the photos to add
    ExportWhere,  // where an export goes whose preset's folder has gone: a folder or a file
    PresetFolder, // the folder of the export preset whose chooser was opened
    StyleImport,        // the style files to import
    StyleExport,        // the file one exported style goes to
    StyleExportFolder,  // the folder several exported styles go to
};
struct Picked {
    Picking picking = Picking::Open;
    std::optional<std::vector<fs::path>> paths;  // none: cancelled
};
struct CliInstalled {};
struct Error {
    std::string title;
    std::string detail;
};
// Nothing on the desktop answered a reveal or an address: the notice to show.
struct Unanswered {
    std::string notice;
};
}  // namespace message

// Twelve variants in a fixed order (the index is the variant number).
using Message = std::variant<message::Decoded, message::Rendered, message::CannotShow, message::Thumbnails,
                             message::Export, message::Saved, message::ChangedOnDisk, message::FilesChecked,
                             message::CliInstalled, message::Error, message::Picked, message::Unanswered>;

// A worker's way back: the channel and the window to wake. Copied into
// every worker.
struct Outbox {
    util::Sender<Message> sender;
    window::Repainter repaint;

    // Queues the message, then asks for a repaint; false (the message
    // dropped) when the UI side is gone.
    bool send(Message message) const;
};

// The UI thread's end of the channel, with the sender it hands out.
struct Mailbox {
    Outbox outbox;
    util::Receiver<Message> inbox;

    static Mailbox open(window::Repainter repaint = {});
};

}  // namespace app
