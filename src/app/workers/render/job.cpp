/*
 * Holds the rules that depend on a render's kind: its place in the queue, how its texture is
 * sampled and whether a late result may still be shown.
 */
#include "app/workers/render/job.hpp"

#include "file/file.hpp"

namespace app::render {

std::uint8_t priority(Kind kind) {
    switch (kind) {
        case Kind::Loupe: return 0;
        case Kind::View:
        case Kind::Detail: return 1;
        case Kind::Cell: return 2;
        case Kind::Thumb: return 3;
    }
    return 3;
}

bool of_view(Kind kind) { return kind == Kind::View || kind == Kind::Detail || kind == Kind::Loupe; }

window::TextureOptions texture_options(Kind kind) {
    const bool nearest = kind == Kind::Detail || kind == Kind::Loupe;
    const auto filter = nearest ? window::TextureFilter::Nearest : window::TextureFilter::Linear;
    return window::TextureOptions{filter, filter};
}

// A render of the viewer can arrive after the user has moved on; with another photo or none in
// view it does not fit.
bool Rendered::fits(const std::optional<fs::path>& in_view) const {
    if (!of_view(kind)) return true;
    return in_view && file::same_path(*in_view, path);
}

}  // namespace app::render
