/*
 * Runs UI callbacks one frame at a time through Headless and checks what each frame does with the
 * input and requests it gets. A frame does not take in its whole batch of events at once: what is
 * held back arrives in later frames, so the tests run empty frames before they count clicks.
 * Requests made inside a frame, such as a font or a new scale, are checked after the next one. The
 * last tests run no frames and check the PNG coder and the built-in icon.
 */
#include "window/headless.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <imgui.h>

#include "window/png.hpp"
#include "window/icon.hpp"

namespace window {
namespace {

PointerButtonEvent primary(Vec2 pos, bool pressed) { return PointerButtonEvent{pos, PointerButton::Primary, pressed, {}}; }

// A window with one button at a known place.
struct ButtonWindow {
    int clicks = 0;
    std::string typed;
    void operator()(Context&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
        // The button spans x 50 to 150 and y 50 to 90, so the pointer at (100, 70) is at its
        // centre.
        ImGui::SetCursorScreenPos(ImVec2(50, 50));
        if (ImGui::Button("Press", ImVec2(100, 40))) ++clicks;
        ImGui::End();
    }
};

TEST(Headless, AClickWithinOneFrameStillClicks) {
    Headless h({400, 300});
    ButtonWindow w;
    auto ui = [&](Context& c) { w(c); };
    h.frame(ui, {PointerMoved{{100, 70}}});
    // Down and up arrive together: the toolkit, which reads state, sees the
    // press in this frame and the release in the next.
    h.frame(ui, {primary({100, 70}, true), primary({100, 70}, false)});
    // ImGui's button reports a click on release by default, so the press alone counts nothing.
    EXPECT_EQ(w.clicks, 0);
    h.frame(ui);
    EXPECT_EQ(w.clicks, 1);
    // One more empty frame shows that the release is used up and not counted twice.
    h.frame(ui);
    EXPECT_EQ(w.clicks, 1);
}

// Two clicks that arrive in one batch are taken in over four frames; on a
// starved machine each of those frames may take long, and the toolkit must
// still see one double-click. Two clicks in batches of their own, as far
// apart, stay two clicks.
TEST(Headless, ADoubleClickInOneBatchStaysOneHoweverSlowTheFrames) {
    Headless h({400, 300});
    int doubles = 0;
    auto ui = [&](Context&) {
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) ++doubles;
    };
    const Vec2 at{100, 70};
    constexpr double slow = 0.4;  // past the toolkit's double-click time
    h.frame(ui, {PointerMoved{at}});
    h.frame(ui, {primary(at, true), primary(at, false), primary(at, true), primary(at, false)}, slow);
    // The first press goes in with the batch, then one event per frame, so the second press comes
    // two frames, 0.8 s, after the first. The fourth frame is a spare that would show a
    // double-click counted twice.
    for (int i = 0; i < 4; ++i) h.frame(ui, {}, slow);
    EXPECT_EQ(doubles, 1);

    doubles = 0;
    h.frame(ui, {primary(at, true), primary(at, false)}, slow);
    // Takes in the release held back from the first click. The second press again comes 0.8 s
    // after the first, so only the batching differs from the case above.
    h.frame(ui, {}, slow);
    h.frame(ui, {primary(at, true), primary(at, false)}, slow);
    for (int i = 0; i < 3; ++i) h.frame(ui, {}, slow);
    EXPECT_EQ(doubles, 0);
}

TEST(Headless, TheHookSeesAndChangesTheRawInput) {
    struct Hooked : App {
        int clicks = 0;
        std::size_t events_seen = 0;
        void raw_input_hook(Context&, RawInput& raw) override {
            // Read before the insert, so the empty first frame gives 0 and not 1.
            events_seen = raw.events.size();
            // In front, so that the move is taken in before a press of the same frame. The presses
            // below carry (0, 0), outside the button, and must still land at (100, 70).
            raw.events.insert(raw.events.begin(), PointerMoved{{100, 70}});
        }
        void ui(Context& c) override {
            // A new object each frame is enough: ImGui itself keeps the held button between
            // frames, and the count is added up outside.
            ButtonWindow b;
            b(c);
            clicks += b.clicks;
        }
    } app;
    Headless h({400, 300});
    h.frame(app);
    EXPECT_EQ(app.events_seen, 0u);
    EXPECT_EQ(h.ctx().input().pointer, (Vec2{100, 70}));
    h.frame(app, {primary({0, 0}, true)});
    h.frame(app, {primary({0, 0}, false)});
    EXPECT_EQ(app.clicks, 1) << "the pointer the hook put there is where the click lands";
}

TEST(Headless, FontsAskedForAreBakedForTheNextFrame) {
    Headless h({400, 300}, 2.0f);
    ImFont* first = nullptr;
    ImFont* second = nullptr;
    h.frame([&](Context& c) { first = c.fonts().get(MONOSPACE, 18.0f); });
    ASSERT_NE(first, nullptr) << "the nearest font stands in";
    h.frame([&](Context& c) { second = c.fonts().get(MONOSPACE, 18.0f); });
    ASSERT_NE(second, nullptr);
    // 18 points at 2 pixels per point make 36 pixels; the global scale of 0.5 brings the drawn
    // text back to 18 points.
    EXPECT_FLOAT_EQ(second->FontSize, 36.0f) << "baked at the physical size";
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f);
    auto baked = h.ctx().fonts().baked();
    // The baked list holds sizes in points, so the entry is 18 and not 36.
    EXPECT_NE(std::find(baked.begin(), baked.end(), std::pair<std::string, float>{"monospace", 18.0f}), baked.end());
    h.frame([&](Context& c) { first = c.fonts().get("no such family", 13.0f); });
    EXPECT_EQ(first, ImGui::GetIO().FontDefault) << "an unknown family is the proportional one";
}

TEST(Headless, TexturesGoWhenTheirLastHandleGoesOnAnyThread) {
    Headless h;
    ColorImage pixels(4, 2);
    auto a = h.ctx().textures().load("a", pixels);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)->width(), 4u);
    EXPECT_EQ(h.ctx().textures().alive(), 1u);
    TextureHandle held = *a;
    // Overwriting the result with an error drops its handle, which leaves the one in `held` as the
    // last.
    a = util::fail(std::string("dropped"));
    std::thread([t = std::move(held)]() mutable { t.reset(); }).join();
    EXPECT_EQ(h.ctx().textures().alive(), 1u) << "deleted only on the UI thread";
    h.frame([](Context&) {});
    EXPECT_EQ(h.ctx().textures().alive(), 0u);

    EXPECT_FALSE(h.ctx().textures().load("empty", ColorImage{}));
    ColorImage wrong(2, 2);
    // 2 x 2 pixels of four bytes need 16 bytes, so 3 do not match the stated size.
    wrong.rgba.resize(3);
    auto refused = h.ctx().textures().load("short", wrong);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("short"), std::string::npos);
}

TEST(Headless, CommandsAndScaleWaitForTheShell) {
    Headless h;
    h.frame([](Context& c) {
        c.set_title("a.jpg");
        c.close();
        c.set_pixels_per_point(100.0f);  // out of range: ignored
        c.set_pixels_per_point(1.5f);
    });
    // The commands come back in call order. The scale calls add none, which is why there are two
    // and not four.
    auto commands = h.ctx().take_commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].kind, Command::Kind::Title);
    EXPECT_EQ(commands[0].text, "a.jpg");
    EXPECT_EQ(commands[1].kind, Command::Kind::Close);
    h.frame([](Context&) {});
    EXPECT_FLOAT_EQ(h.ctx().pixels_per_point(), 1.5f);
}

TEST(Png, RoundTripAndRefusals) {
    ColorImage image(3, 2);
    // The 24 bytes run from 0 to 23 * 11 = 253 without wrapping, so all differ and a swapped
    // channel, pixel or row would show.
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = std::uint8_t(i * 11);
    auto bytes = encode_png(image);
    ASSERT_TRUE(bytes);
    auto back = decode_png(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, image);
    // Shorter than the eight-byte PNG signature.
    std::vector<std::uint8_t> junk = {1, 2, 3, 4};
    EXPECT_FALSE(decode_png(junk));
    EXPECT_FALSE(encode_png(ColorImage{}));
}

TEST(Icon, TheBuiltInIconIs512Square) {
    const ColorImage& icon = app_icon();
    EXPECT_EQ(icon.width, 512u);
    EXPECT_EQ(icon.height, 512u);
    EXPECT_EQ(icon.pixel(0, 0)[3], 0) << "transparent outside the rounded square";
    EXPECT_EQ(icon.pixel(256, 256)[3], 255);
}

}  // namespace
}  // namespace window
