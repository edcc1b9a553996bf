/*
 * Turns picture bytes built into the program into RGBA images, and supplies the clickable area and
 * corner strokes of the empty viewer. decode() picks a decoder by format and stops the program on
 * failure, so callers get an image without an error path. The two drawing helpers keep no state
 * and work on the current ImGui window or the given draw list.
 */
#include "app/viewer/cover.hpp"

#include <cstdio>
#include <cstdlib>

#include <imgui.h>

#include "app/theme/theme.hpp"
#include "app/viewer/layout.hpp"
#include "app/widgets/access.hpp"
#include "decode/codec.hpp"
#include "window/png.hpp"

namespace app::cover {

namespace {

// A JPEG as opaque RGBA; the photo's own colours (the tour's are sRGB).
util::Result<window::ColorImage, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
    decode::Source source;
    source.memory.assign(bytes.begin(), bytes.end());
    source.format = decode::Format::jpeg;
    auto reader = decode::codec::open(source, decode::Format::jpeg);
    if (!reader) return util::fail(reader.error().message);
    auto pixels = decode::codec::pixels(*reader);
    if (!pixels) return util::fail(pixels.error().message);
    // Samples of another depth give a null pointer here and are refused below along with other
    // channel counts.
    const auto* samples = std::get_if<decode::SampleVec<std::uint8_t>>(&pixels->samples);
    const auto channels = std::size_t(pixels->channels);
    if (samples == nullptr || (channels != 1 && channels != 3)) return util::fail(std::string("not an 8-bit RGB or grey JPEG"));
    window::ColorImage image(pixels->width, pixels->height);
    const std::size_t count = std::size_t(pixels->width) * pixels->height;
    for (std::size_t i = 0; i < count; ++i) {
        // Grey has one sample per pixel, repeated into red, green and blue. For RGB, pixel 2 reads
        // samples 6 to 8 and writes bytes 8 to 10.
        for (std::size_t c = 0; c < 3; ++c) image.rgba[i * 4 + c] = (*samples)[i * channels + (channels == 3 ? c : 0)];
        image.rgba[i * 4 + 3] = 255;
    }
    return image;
}

}  // namespace

window::ColorImage decode(std::span<const std::uint8_t> bytes, Format format) {
    // Starts as a failure, so a value outside the enum also ends in the abort below.
    util::Result<window::ColorImage, std::string> image = util::fail(std::string("unknown format"));
    switch (format) {
        case Format::Png: image = window::decode_png(bytes); break;
        case Format::Jpeg: image = decode_jpeg(bytes); break;
    }
    if (!image) {
        std::fprintf(stderr, "kavrik: the images it decodes are compiled into the app (%s)\n", image.error().c_str());
        std::abort();
    }
    return std::move(image).value();
}

Response open_area(window::Context& ctx, const window::Rect& rect, std::string_view label) {
    ImGui::SetCursorScreenPos(ImVec2(rect.min.x, rect.min.y));
    ImGui::PushID("open");
    ImGui::InvisibleButton(std::string(label).c_str(), ImVec2(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)));
    // Must directly follow the button, since it describes the last item submitted.
    widgets::access::last_item(ctx, window::Role::Button, label);
    ImGui::PopID();
    Response r;
    r.hovered = ImGui::IsItemHovered();
    r.clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

void paint_corners(ImDrawList& painter, const window::Rect& box, window::Color32 color, float width) {
    for (const auto& s : viewer::layout::corner_marks(box)) {
        painter.AddLine(ImVec2(s.from.x, s.from.y), ImVec2(s.to.x, s.to.y), theme::packed(color), width);
    }
}

}  // namespace app::cover
