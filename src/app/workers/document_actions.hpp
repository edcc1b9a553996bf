#pragma once
// What the window does with the document's files, on the UI thread: the
// file-name parts of the primary photo, the check of which files went
// missing, putting a decoded photo in view (with the recent files and the
// next read-ahead), and saving the photo over a copy a host editor handed
// over. The two threads it starts report back as messages.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "app/workers/in_view.hpp"
#include "export/options.hpp"
#include "style/library.hpp"

namespace app::persisted {
struct Persisted;
}
namespace app::session {
struct Session;
}

namespace app {

struct WorkState;

// The name of the library style whose file is `style`; none without a
// style or when the library no longer lists it.
std::optional<std::string> style_name(std::span<const style::library::Entry> styles,
                                      const std::optional<std::filesystem::path>& style);

// The file-name parts of the primary photo ("kavrik", 0 × 0 without one),
// with the selected export preset's name.
export_::options::NameParts name_parts(const WorkState& work, const session::Session& session,
                                       const persisted::Persisted& persisted,
                                       std::span<const style::library::Entry> styles);

// Starts a "file check" of the visible photos' files, unless one runs or
// there is no photo.
void check_files(WorkState& work, const session::Session& session);

// Makes the photo the photo in view (`from_second`: it came back from the
// second slot), notes it in the recent files and asks the loader to read
// the next file ahead when it fits the memory budget. The viewer's
// navigation is the caller's to reset.
void put_in_view(WorkState& work, const session::Session& session, persisted::Persisted& persisted, Loaded photo,
                 bool from_second);

// The action Save: renders the photo in view and writes it over its own
// file on a "save" thread, when it is the only selected photo, a JPEG or
// TIFF copy handed over by a host editor, and no save runs.
void save_in_place(WorkState& work, const session::Session& session);

}  // namespace app
