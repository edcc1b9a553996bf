#pragma once
// The window's small icons: white SVG drawings on a 256 × 256 view box
// (assets/icons/, compiled in), addressed by file name, drawn by librsvg at
// the physical size a frame needs and painted tinted. Rasters are cached per
// window by name and pixel size in the interface's memory, so their
// textures go with the window. An icon that is missing or does not draw is
// logged once and paints nothing.
//
//   icon::paint(ctx, *ImGui::GetWindowDrawList(), icon::PLUS, square, theme::PALETTE.text);
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"
#include "window/color_image.hpp"
#include "window/geometry.hpp"

struct ImDrawList;

namespace window {
class Context;
}

namespace app::icon {

// The file names of the built-in icons.
inline constexpr std::string_view ARROW_COUNTER_CLOCKWISE = "arrow-counter-clockwise.svg";  // reset
inline constexpr std::string_view ARROW_U_UP_LEFT = "arrow-u-up-left.svg";                  // revert
inline constexpr std::string_view DOTS_THREE = "dots-three.svg";                            // more options
inline constexpr std::string_view DOWNLOAD_SIMPLE = "download-simple.svg";                  // export
inline constexpr std::string_view FILM_STRIP = "film-strip.svg";
inline constexpr std::string_view FOLDER = "folder.svg";
inline constexpr std::string_view GEAR_SIX = "gear-six.svg";
inline constexpr std::string_view MAGIC_WAND = "magic-wand.svg";
inline constexpr std::string_view MAGNIFYING_GLASS = "magnifying-glass.svg";
inline constexpr std::string_view MINUS = "minus.svg";
inline constexpr std::string_view PLUS = "plus.svg";
inline constexpr std::string_view SLIDERS_HORIZONTAL = "sliders-horizontal.svg";
inline constexpr std::string_view SQUARE_SPLIT_HORIZONTAL = "square-split-horizontal.svg";
inline constexpr std::string_view WARNING = "warning.svg";

// One compiled-in file.
struct Asset {
    const char* name;  // file name, "plus.svg"
    const char* svg;   // its text
};

// Every compiled-in icon, in file-name order.
std::span<const Asset> assets();
// The SVG text of the icon named `name`; empty when there is none.
std::string_view find(std::string_view name);

// The largest raster drawn, in physical pixels on a side.
inline constexpr int MAX_PIXELS = 1024;

// Physical pixels on a side for an icon `points` wide at `pixels_per_point`:
// rounded, at least 1 and at most MAX_PIXELS; 0 (nothing to draw) for a
// size or scale that is not a positive finite number.
int pixel_size(float points, float pixels_per_point);

// Where an icon of `pixels` physical pixels goes in `square` (points): the
// same centre, its top left on a whole physical pixel, so each texel falls
// on one pixel.
::window::Rect placed(const ::window::Rect& square, int pixels, float pixels_per_point);

// The cache's key for the icon `name` at `pixels`.
std::string cache_key(std::string_view name, int pixels);

// Draws the SVG text into a square of `pixels` × `pixels`, the document's
// view box fitted into it. Straight (not premultiplied) RGBA. Fails when
// librsvg or cairo cannot be had, the text does not parse or does not draw.
util::Result<::window::ColorImage, std::string> rasterise(std::string_view svg, int pixels);

// The texture of the icon `name` at `pixels` (the toolkit's texture id), made
// on first use; null when the icon is unknown or does not draw (logged once
// per name and size). UI thread only.
void* texture(::window::Context& ctx, std::string_view name, int pixels);

// Paints the icon `name` fitted into `square` (points), its white multiplied
// by `tint` (straight RGBA; faded with the style's alpha in a disabled
// scope). UI thread only.
void paint(::window::Context& ctx, ImDrawList& painter, std::string_view name, const ::window::Rect& square,
           ::window::Color32 tint);

// The generated table behind assets().
extern const Asset embedded_assets[];
extern const std::size_t embedded_asset_count;

}  // namespace app::icon
