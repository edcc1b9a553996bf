#pragma once
// The card under the presets: what file the selected preset writes for the
// previewed photo (the primary one): its name, its size, format and colour
// space, its folder, and whether another ticked preset writes the same file
// or which others go with it; with the Instagram layout, a small picture
// of the canvas. It reads only.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/document/presets.hpp"
#include "export/instagram.hpp"
#include "window/textures.hpp"

namespace window {
class Context;
}

namespace app::export_tab {
class DiskLooks;
}

namespace app::export_tab::card {

// One frame's input, built by the tab.
struct CardInput {
    window::TextureHandle thumbnail;                     // the photo's small copy; null without one yet
    const Preset* preset = nullptr;                      // the selected preset
    std::vector<Preset> ticked;                          // the ticked presets, in list order
    std::optional<export_::options::NameParts> parts;    // none without an open photo
    std::optional<std::filesystem::path> photo_folder;   // canonical; none when it cannot be resolved
    std::optional<std::string> space_name;               // the photo's own profile's name
    std::size_t photos = 0;                              // selected photos
    std::optional<std::string> same_file;                // another ticked preset writing the same file
    DiskLooks* disk = nullptr;                           // folder checks, kept between frames
};

inline constexpr float PREVIEW_WIDTH = 80.0f;  // points

void result_card(::window::Context& ctx, const CardInput& input);

// The canvas picture: 80 points wide, the canvas's background, the photo's
// place filled with the thumbnail (or a dark stand-in).
void canvas_preview(::window::Context& ctx, const export_::instagram::Layout& layout, bool black,
                    const window::TextureHandle& thumbnail);

}  // namespace app::export_tab::card
