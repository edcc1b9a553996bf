// The icons: sizes in physical pixels, their place on the pixel grid, the
// cache, every built-in drawing drawn by librsvg, and what a missing or
// broken icon does (a logged line, nothing painted).
#include "app/widgets/icon.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "diag/diag.hpp"
#include "support/sandbox.hpp"
#include "widget_frame.hpp"
#include "window/context.hpp"

namespace {

namespace icon = app::icon;

// The product is rounded to the nearest pixel, then held between 1 and MAX_PIXELS, so 0.2 points
// still give one pixel and 5000 are capped. Zero, negative, infinite and NaN input gives 0, which
// means that there is nothing to draw.
TEST(IconSize, PointsTimesScaleRoundedAndBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float points, scale;
        int pixels;
    } cases[] = {
        {14, 1, 14},   {14, 2, 28},    {14, 1.5f, 21}, {13, 1.25f, 16}, {12, 1.75f, 21},  // 16.25 → 16
        {18, 1, 18},   {0.2f, 1, 1},   {5000, 1, icon::MAX_PIXELS},
        {0, 1, 0},     {-14, 1, 0},    {14, 0, 0},     {14, -2, 0},     {nan, 1, 0},      {14, nan, 0},
        {inf, 1, 0},   {14, inf, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(icon::pixel_size(c.points, c.scale), c.pixels) << c.points << " pt × " << c.scale;
}

// The placed square has the size of the raster, not of the square asked for: 13 points at a scale
// of 1.25 give 16 pixels, which is 12.8 points. Its top left corner must fall on a whole physical
// pixel, or the texture would be sampled between pixels and blur.
TEST(IconSize, PlacedOnWholePixelsAroundTheSameCentre) {
    for (const float scale : {1.0f, 1.25f, 1.5f, 2.0f, 3.0f}) {
        for (const window::Rect square : {window::Rect::from_center_size({13.0f, 13.0f}, {14.0f, 14.0f}),
                                          window::Rect::from_center_size({100.3f, 41.7f}, {13.0f, 13.0f}),
                                          window::Rect::from_center_size({7.5f, 7.5f}, {12.0f, 12.0f})}) {
            const int px = icon::pixel_size(square.width(), scale);
            const window::Rect r = icon::placed(square, px, scale);
            EXPECT_NEAR(r.width() * scale, float(px), 1e-3f);
            EXPECT_NEAR(r.height() * scale, float(px), 1e-3f);
            EXPECT_NEAR(r.min.x * scale, std::round(r.min.x * scale), 1e-3f) << scale;
            EXPECT_NEAR(r.min.y * scale, std::round(r.min.y * scale), 1e-3f) << scale;
            // Snapping may move the centre by half a physical pixel at most, which is 0.5 / scale
            // in points; the extra 1e-3 is for float error.
            EXPECT_LE(std::fabs(r.center().x - square.center().x), 0.5f / scale + 1e-3f);
            EXPECT_LE(std::fabs(r.center().y - square.center().y), 0.5f / scale + 1e-3f);
        }
    }
    // 14 points centred on a whole point at 1x keep their place.
    const window::Rect r = icon::placed(window::Rect::from_center_size({13, 13}, {14, 14}), 14, 1.0f);
    // Half of 14 is 7, so the square runs from 13 - 7 = 6 to 13 + 7 = 20 without any shift.
    EXPECT_FLOAT_EQ(r.min.x, 6.0f);
    EXPECT_FLOAT_EQ(r.max.y, 20.0f);
}

TEST(IconCache, KeyNamesTheIconAndItsSize) {
    // The last key guards against joining name and size without a separator: "plus.svg" with 14
    // and "plus.svg1" with 4 would then be the same text. The set drops equal keys, so a size of
    // four proves that they all differ.
    const std::set<std::string> keys = {icon::cache_key(icon::PLUS, 14), icon::cache_key(icon::PLUS, 28),
                                        icon::cache_key(icon::MINUS, 14), icon::cache_key("plus.svg1", 4)};
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(icon::cache_key(icon::PLUS, 14), icon::cache_key("plus.svg", 14));
}

// Every icon the window names, and nothing else, is compiled in: a white
// drawing on a 256 × 256 view box that librsvg draws at any size.
TEST(IconAssets, EveryNamedIconIsAWhiteDrawingLibrsvgDraws) {
    // This list is kept by hand. An icon added to or removed from the compiled set has to be
    // changed here too, as the comparison below fails on a missing name and on an extra one.
    const std::set<std::string_view> named = {
        icon::ARROW_COUNTER_CLOCKWISE, icon::ARROW_U_UP_LEFT, icon::DOTS_THREE,   icon::DOWNLOAD_SIMPLE,
        icon::FILM_STRIP,              icon::FOLDER,          icon::GEAR_SIX,     icon::MAGIC_WAND,
        icon::MAGNIFYING_GLASS,        icon::MINUS,           icon::PLUS,         icon::SLIDERS_HORIZONTAL,
        icon::SQUARE_SPLIT_HORIZONTAL, icon::WARNING};
    std::set<std::string_view> compiled;
    for (const icon::Asset& a : icon::assets()) compiled.insert(a.name);
    EXPECT_EQ(compiled, named);

    for (const std::string_view name : named) {
        SCOPED_TRACE(std::string(name));
        const std::string_view svg = icon::find(name);
        ASSERT_FALSE(svg.empty());
        EXPECT_NE(svg.find("viewBox=\"0 0 256 256\""), std::string_view::npos);
        // At 256 one pixel covers one unit of the view box; the small sizes check that thin lines
        // survive being scaled down.
        for (const int px : {12, 14, 28, 256}) {
            auto drawn = icon::rasterise(svg, px);
            ASSERT_TRUE(drawn) << drawn.error();
            ASSERT_EQ(drawn->width, std::uint32_t(px));
            ASSERT_EQ(drawn->height, std::uint32_t(px));
            int covered = 0;
            std::uint8_t strongest = 0;
            bool white = true;
            for (std::uint32_t i = 0; i < drawn->pixel_count(); ++i) {
                const std::uint8_t* p = drawn->rgba.data() + std::size_t(i) * 4;
                // A fully clear pixel shows no colour, so its RGB values are not judged.
                if (p[3] == 0) continue;
                ++covered;
                strongest = std::max(strongest, p[3]);
                // Straight alpha: the faintest edge pixel is still white.
                white = white && p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
            }
            // This would fail if the colours were still multiplied by alpha: an edge pixel of
            // alpha 64 would then hold about 64 instead of nearly 255.
            EXPECT_TRUE(white) << px;
            EXPECT_GE(strongest, 128) << px;  // a line, not a haze
            // The bounds grow with the size: at 14 pixels the drawing must touch at least 14 of
            // the 196 pixels and fewer than 156.
            EXPECT_GE(covered, px) << px;
            EXPECT_LT(covered, px * px * 4 / 5) << px;  // a drawing, not a filled square
        }
        // Nothing is cut at the view box's edges: the outermost ring is clear.
        auto big = icon::rasterise(svg, 256);
        ASSERT_TRUE(big);
        // One counter walks the top, bottom, left and right edges together; the corners are simply
        // visited twice.
        for (std::uint32_t t = 0; t < 256; ++t) {
            for (const auto& [x, y] : {std::pair{t, 0u}, std::pair{t, 255u}, std::pair{0u, t}, std::pair{255u, t}}) {
                ASSERT_EQ(big->pixel(x, y)[3], 0) << x << ", " << y;
            }
        }
    }
}

// Empty text, text that isn't SVG, a file cut off in the middle and a size outside 1 to MAX_PIXELS
// all come back as an error value, not as an image.
TEST(IconAssets, TextThatIsNoDrawingIsAnError) {
    struct Case {
        std::string_view svg;
        int pixels;
    } cases[] = {
        {"", 14},
        {"not an svg at all", 14},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\"><path d=\"M0 0L", 14},
        {icon::find(icon::PLUS), 0},
        {icon::find(icon::PLUS), icon::MAX_PIXELS + 1},
    };
    for (const Case& c : cases) {
        auto drawn = icon::rasterise(c.svg, c.pixels);
        EXPECT_FALSE(drawn) << c.svg.substr(0, 30) << " at " << c.pixels;
    }
    // An unknown name gives empty text, which rasterise refuses, as the first case above shows.
    EXPECT_TRUE(icon::find("nothing.svg").empty());
    EXPECT_TRUE(icon::find("").empty());
}

// One texture per name and pixel size, made on first use; an unknown icon
// is logged once and paints nothing.
TEST(IconTexture, CachedByNameAndSizeAndMissingDrawsNothing) {
    // The log goes to a directory of its own and is opened before anything is painted, so the
    // search at the end sees only this test's lines.
    const auto log = testing_support::fresh_dir("icon-log") / "Kavrik.log";
    diag::open_log(log);
    widgets_testing::WidgetFrame f;
    window::Context& ctx = f.h.ctx();
    // The context may already hold textures, so the test counts what is added to this number.
    const std::size_t before = ctx.textures().alive();

    void* a = icon::texture(ctx, icon::PLUS, 14);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(icon::texture(ctx, icon::PLUS, 14), a);
    void* b = icon::texture(ctx, icon::PLUS, 28);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_NE(icon::texture(ctx, icon::MINUS, 14), a);
    // The three are PLUS at 14, PLUS at 28 and MINUS at 14; the repeated PLUS at 14 came from the
    // cache.
    EXPECT_EQ(ctx.textures().alive(), before + 3);
    EXPECT_EQ(icon::texture(ctx, icon::PLUS, 0), nullptr);

    // Starting at -1 makes the checks fail if the draw function never runs, where 0 would pass for
    // the missing icon.
    int drawn_vertices = -1;
    int missing_vertices = -1;
    ImU32 colour = 0;
    f.draw = [&](window::Context& c) {
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        // The growth of the vertex buffer shows what a paint call added: one textured rectangle is
        // 4 vertices, and a missing icon must add none.
        const int start = painter.VtxBuffer.Size;
        icon::paint(c, painter, icon::WARNING, window::Rect::from_center_size({40, 40}, {13, 13}), {255, 143, 0, 255});
        drawn_vertices = painter.VtxBuffer.Size - start;
        if (drawn_vertices > 0) colour = painter.VtxBuffer[start].col;
        const int mid = painter.VtxBuffer.Size;
        icon::paint(c, painter, "no-such-icon.svg", window::Rect::from_center_size({80, 40}, {13, 13}),
                    {255, 255, 255, 255});
        missing_vertices = painter.VtxBuffer.Size - mid;
    };
    f.frame();
    // The second frame paints the missing icon again; without it the check for a single log line
    // would prove nothing.
    f.frame();
    EXPECT_EQ(drawn_vertices, 4);
    EXPECT_EQ(colour, IM_COL32(255, 143, 0, 255));
    EXPECT_EQ(missing_vertices, 0);
    // The log is closed before it is read back, so that its lines are in the file.
    diag::close_log();

    const std::string text = testing_support::read_file(log);
    const std::string line = "icon no-such-icon.svg: there is no such icon";
    const std::size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    // The search resumes just past the first match, so any hit here is a second line.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "logged once per name and size";
}

}  // namespace

namespace {

// At twice the scale an icon is drawn from a raster of twice the pixels,
// placed on whole physical pixels, not a 1x raster stretched.
TEST(IconTexture, DrawnAtThePhysicalSizeOfTheWindowsScale) {
    // The second argument is the scale, so one point is two physical pixels in this window.
    window::Headless h(window::Vec2{400.0f, 300.0f}, 2.0f);
    ImTextureID drawn = nullptr;
    ImVec2 corner{};
    h.frame([&](window::Context& ctx) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        ImGui::Begin("icons", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        const int start = painter.VtxBuffer.Size;
        // The centre is chosen off the grid: unsnapped, the left edge would lie at 50.3 - 6.5 =
        // 43.8 points, or 87.6 pixels.
        icon::paint(ctx, painter, icon::MAGNIFYING_GLASS, window::Rect::from_center_size({50.3f, 40.2f}, {13, 13}),
                    {143, 143, 143, 255});
        ASSERT_EQ(painter.VtxBuffer.Size - start, 4);
        corner = painter.VtxBuffer[start].pos;
        drawn = painter.CmdBuffer.back().TextureId;
        ImGui::End();
    });
    // 13 points at scale 2 need 26 pixels. Asking the cache for that size returns the texture made
    // during the frame, so equal handles prove which raster was drawn.
    EXPECT_EQ(drawn, icon::texture(h.ctx(), icon::MAGNIFYING_GLASS, 26));
    // Vertex positions are in points, so they are doubled to get physical pixels before the test
    // for whole numbers.
    EXPECT_FLOAT_EQ(corner.x * 2.0f, std::round(corner.x * 2.0f));
    EXPECT_FLOAT_EQ(corner.y * 2.0f, std::round(corner.y * 2.0f));
}

}  // namespace
