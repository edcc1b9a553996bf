#pragma once
// The window's render requests and their results. The UI thread describes
// what it wants to see with the film as tasks, batched into one job per
// sender and frame, and sends them to the "render" thread (render/thread.hpp);
// each finished task comes back as one Rendered message holding 8-bit RGBA
// pixels, which the UI thread turns into window textures (Layer).
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/document/session/undo.hpp"
#include "film/film.hpp"
#include "film/params.hpp"
#include "film/stock.hpp"
#include "gpu/gpu.hpp"
#include "image_buf/image_buf.hpp"
#include "util/result.hpp"
#include "window/color_image.hpp"
#include "window/textures.hpp"

namespace app::render {

namespace fs = std::filesystem;

// What a render is for. The priority orders the render queue (smaller first).
enum class Kind : std::uint8_t {
    View = 0,    // the photo in view, whole, from its view copy; priority 1
    Detail = 1,  // the visible part of the photo in view when zoomed in; priority 1
    Loupe = 2,   // the magnified region under the loupe; priority 0
    Cell = 3,    // one photo of the grid shown for a multiple selection; priority 2
    Thumb = 4,   // one photo of the photo list; priority 3
};

std::uint8_t priority(Kind kind);
// View, Detail and Loupe: renders of the photo in view, told apart by path;
// Cell and Thumb are told apart by photo.
bool of_view(Kind kind);
// Nearest for Detail and Loupe (pixels shown as squares when magnified),
// linear for the others.
window::TextureOptions texture_options(Kind kind);

// The part of the source to render and the size to resample it to.
struct Crop {
    std::array<std::uint64_t, 2> out{};  // output width and height, px
    std::array<float, 4> rect{};         // x, y, width, height in source pixels
    bool operator==(const Crop&) const = default;
};

// The area of the photo a render covers, in full-size photo pixels: left,
// top, right, bottom; all zero for Cell and Thumb.
using Region = std::array<float, 4>;

struct RenderTask {
    std::optional<Crop> crop;          // none: the source whole at its own size
    Kind kind = Kind::View;
    session::PhotoId photo = 0;        // for Cell and Thumb
    fs::path path;                     // the photo file
    image_buf::SharedImage source;     // the linear image to render from
    image_buf::SharedImage whole;      // the whole photo, for the halation field; may be null
    film::View view;                   // where the render lies in the photo
    Region region{};
    film::params::FilmParams params;
    bool with_plain = false;           // also the same area without film (Detail, Loupe)
};

// A numbered batch; an empty list says that nothing is in view any more.
struct RenderJob {
    std::vector<RenderTask> tasks;
    std::uint64_t number = 0;  // viewer and grid jobs count up from 1; list thumbnails carry 0
};

// One render's pixels, ready for the UI thread to upload.
struct Layers {
    window::ColorImage film;                  // the rendered photo, 8-bit sRGB RGBA
    std::optional<window::ColorImage> plain;  // the same area without film, when asked
    Region region{};
    std::array<std::uint64_t, 2> size{};      // width and height rendered
    film::params::FilmParams params;
    bool with_plain = false;
};

// What goes back to the UI thread for each task.
struct Rendered {
    util::Result<Layers, gpu::Fault> result = util::fail(gpu::Fault{});
    Kind kind = Kind::View;
    session::PhotoId photo = 0;
    fs::path path;
    std::uint64_t job = 0;

    // Whether the render still belongs on screen: Cell and Thumb always; the
    // others only while the photo in view has this path (compared component
    // by component).
    bool fits(const std::optional<fs::path>& in_view) const;
};

// A render on screen: its window texture, the stock it was rendered with
// and the area of the photo it covers.
struct Layer {
    window::TextureHandle texture;
    film::stock::Stock stock = film::stock::Stock::None;
    Region region{};
};

}  // namespace app::render
