/*
 * Turns embedded SVG text into textures at the exact pixel size needed and paints them tinted.
 * paint works out the pixel size, texture looks it up in a cache kept in the context's memory, and
 * on a miss made finds the SVG, has rasterise draw it through librsvg and cairo, and uploads the
 * result. Errors travel up as text and are logged in made; the callers above it see only a null
 * texture and draw nothing.
 */
#include "app/widgets/icon.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>
#include <imgui.h>

#include "app/theme/theme.hpp"
#include "diag/diag.hpp"
#include "libraries/libraries.hpp"
#include "window/context.hpp"

namespace app::icon {

namespace {

// What the window has made so far: a texture per name and size, or none for
// one that failed (so it is neither tried nor logged again).
struct Cache {
    // Keyed by cache_key, for example "name@21". A null handle is a real entry that records a
    // failure. Entries are not evicted, so each new display scale adds its own set.
    std::unordered_map<std::string, window::TextureHandle> textures;
};

struct HandleUnref {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Takes over the error and frees it, so the message is copied out first. Callers must not use the
// pointer afterwards.
std::string taken(GError* error, std::string_view otherwise) {
    if (error == nullptr) return std::string(otherwise);
    std::string why = error->message != nullptr ? error->message : std::string(otherwise);
    g_error_free(error);
    return why;
}

// cairo's pixels are premultiplied 32-bit words, alpha in the top byte.
window::ColorImage straight_rgba(const std::uint8_t* data, int stride, int pixels) {
    window::ColorImage out = window::ColorImage::unset(std::uint32_t(pixels), std::uint32_t(pixels));
    for (int y = 0; y < pixels; ++y) {
        // Steps by the stride in bytes, since cairo may make rows longer than the pixels they
        // hold.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (int x = 0; x < pixels; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            std::uint8_t* o = out.pixel(std::uint32_t(x), std::uint32_t(y));
            const auto up = [a](std::uint32_t v) {
                // Undoes the premultiplication, rounding to nearest through the added a / 2: with
                // a = 128 and v = 64, (16320 + 64) / 128 = 128. Zero alpha would divide by zero
                // and gives 0; the minimum catches a colour value larger than its alpha.
                return a == 0 ? std::uint8_t(0) : std::uint8_t(std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
            };
            o[0] = up((p >> 16) & 0xFF);
            o[1] = up((p >> 8) & 0xFF);
            o[2] = up(p & 0xFF);
            o[3] = std::uint8_t(a);
        }
    }
    return out;
}

// Each failing step logs its own reason and returns null, which the caller stores like a texture.
window::TextureHandle made(window::Context& ctx, std::string_view name, int pixels, const std::string& key) {
    const std::string_view svg = find(name);
    if (svg.empty()) {
        diag::log(fmt::format("icon {}: there is no such icon", name));
        return nullptr;
    }
    auto image = rasterise(svg, pixels);
    if (!image) {
        diag::log(fmt::format("icon {} at {} px: {}", name, pixels, image.error()));
        return nullptr;
    }
    auto texture = ctx.textures().load("icon " + key, *image);
    if (!texture) {
        diag::log(fmt::format("icon {}: {}", name, texture.error()));
        return nullptr;
    }
    return std::move(texture).value();
}

}  // namespace

std::span<const Asset> assets() { return {embedded_assets, embedded_asset_count}; }

// An unknown name gives an empty view, which made reads as "no such icon".
std::string_view find(std::string_view name) {
    for (const Asset& a : assets()) {
        if (name == a.name) return a.svg;
    }
    return {};
}

int pixel_size(float points, float pixels_per_point) {
    const float pixels = points * pixels_per_point;
    // Zero means "draw nothing". The negated comparisons also reject NaN.
    if (!std::isfinite(pixels) || !(points > 0.0f) || !(pixels_per_point > 0.0f)) return 0;
    // 14 points at a scale of 1.5 give 21 pixels. A tiny positive size that rounds to 0 still gets
    // one pixel, and large ones stop at MAX_PIXELS.
    return int(std::clamp(std::lround(pixels), 1L, long(MAX_PIXELS)));
}

::window::Rect placed(const ::window::Rect& square, int pixels, float pixels_per_point) {
    // The side is derived back from the pixel count, not taken from the square, so each texel
    // covers one screen pixel.
    const float side = float(pixels) / pixels_per_point;
    const ::window::Vec2 c = square.center();
    // Snaps the corner to the pixel grid, as a fractional position would blur the icon. At a scale
    // of 1.5, a corner at 10.3 points is 15.45 pixels, which rounds to 15 and gives 10 points.
    const ::window::Vec2 min{std::round((c.x - side / 2.0f) * pixels_per_point) / pixels_per_point,
                             std::round((c.y - side / 2.0f) * pixels_per_point) / pixels_per_point};
    return ::window::Rect::from_min_size(min, {side, side});
}

std::string cache_key(std::string_view name, int pixels) { return fmt::format("{}@{}", name, pixels); }

util::Result<::window::ColorImage, std::string> rasterise(std::string_view svg, int pixels) {
    if (pixels < 1 || pixels > MAX_PIXELS) return util::fail(fmt::format("{} pixels is not an icon size", pixels));
    if (svg.empty()) return util::fail(std::string("the SVG text is empty"));
    // All four libraries must be open before the first glib, cairo or rsvg call below; the first
    // that cannot be opened ends the attempt with its error.
    for (const auto library :
         {libraries::Library::glib, libraries::Library::gobject, libraries::Library::cairo, libraries::Library::rsvg}) {
        if (auto opened = libraries::open(library); !opened) return util::fail(opened.error());
    }
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleUnref> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (!handle) return util::fail(taken(error, "the SVG text does not parse"));

    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    // cairo reports failure through a surface in an error state, not a null pointer, so the status
    // has to be asked for.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return util::fail(fmt::format("no {0} × {0} surface to draw on", pixels));
    }
    {
        // The inner block destroys the drawing context before the surface's pixels are read.
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        const RsvgRectangle viewport{0.0, 0.0, double(pixels), double(pixels)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
            return util::fail(taken(error, "the SVG does not draw"));
        }
        // cairo keeps its errors in the context, so a render that reported success is still
        // checked here.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return util::fail(std::string("the SVG does not draw"));
    }
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface.get());
    const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
    if (data == nullptr) return util::fail(std::string("the drawn surface has no pixels"));
    return straight_rgba(data, cairo_image_surface_get_stride(surface.get()), pixels);
}

void* texture(::window::Context& ctx, std::string_view name, int pixels) {
    if (pixels < 1) return nullptr;
    const ::window::Id id = ::window::id_of("icon-cache");
    // Created on first use; the pointer is fetched again after the insert so that the reference
    // below is to the stored cache.
    if (ctx.memory().get<Cache>(id) == nullptr) ctx.memory().insert(id, Cache{});
    Cache& cache = *ctx.memory().get<Cache>(id);
    std::string key = cache_key(name, pixels);
    auto it = cache.textures.find(key);
    if (it == cache.textures.end()) {
        window::TextureHandle handle = made(ctx, name, pixels, key);
        // Failures are stored too, so a broken icon costs one attempt and one log line per size,
        // not one per frame.
        it = cache.textures.emplace(std::move(key), std::move(handle)).first;
    }
    return it->second ? it->second->imgui_id() : nullptr;
}

void paint(::window::Context& ctx, ImDrawList& painter, std::string_view name, const ::window::Rect& square,
           ::window::Color32 tint) {
    const float ppp = ctx.pixels_per_point();
    // The shorter side decides, so the icon stays square and is centred in an oblong area. A size
    // of 0 makes texture return null before it touches the cache.
    const int pixels = pixel_size(std::min(square.width(), square.height()), ppp);
    void* id = texture(ctx, name, pixels);
    if (id == nullptr) return;
    const ::window::Rect r = placed(square, pixels, ppp);
    // The tint multiplies the texture's colours, so white artwork takes on the tint exactly while
    // darker artwork comes out darker.
    painter.AddImage(id, {r.min.x, r.min.y}, {r.max.x, r.max.y}, {0.0f, 0.0f}, {1.0f, 1.0f}, theme::packed(tint));
}

}  // namespace app::icon
