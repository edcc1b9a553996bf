// The window start and the shell on a real X server (Xvfb): a small
// application draws themed text, a texture and a button, the screenshot
// harness writes the picture, and the test looks at its size and pixels.
// The parent test starts this same binary under xvfb-run; the child runs the
// scenes one after another, each a whole window start.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/shell/harness/script.hpp"
#include "app/shell/harness/shot.hpp"
#include "app/theme/theme.hpp"
#include "main/window_start.hpp"
#include "support/child.hpp"
#include "support/sandbox.hpp"
#include "window/png.hpp"

namespace {

namespace fs = std::filesystem;

// Where the probe draws, in points.
constexpr float TEXTURE_X = 200.0f;
constexpr float TEXTURE_Y = 200.0f;
// The button's place is shared by the drawing and the pixel checks. With its size of 120 × 40 its
// centre is (460, 120), the position given to the scripted pointer.
constexpr float BUTTON_X = 400.0f;
constexpr float BUTTON_Y = 100.0f;
constexpr float LIGHTNESS = 50.0f;  // the background: grey level 119

// What the latest probe saw. It lives outside the probe because the window start owns and destroys
// the application, and the checks come after that.
struct Record {
    std::vector<std::string> paths;
    fs::path storage;
    bool storage_private = false;
    bool saved = false;
    bool exited = false;
};
Record g_record;

// The constructor records the launch data and loads a texture, the input hook moves the scripted
// pointer, and ui draws the same scene each frame before it lets the screenshot harness take a
// step.
class Probe : public window::App {
public:
    Probe(window::CreationContext& c, std::vector<std::string> paths) : m_state(app::harness::DebugState::from_env()) {
        app::theme::install_style();
        app::theme::install_fonts(c.ctx.fonts());
        // Clears what the previous scene left, so saved and exited can be true only if this run
        // reaches them.
        g_record = {};
        g_record.paths = std::move(paths);
        if (c.storage != nullptr) {
            g_record.storage = c.storage->folder();
            struct stat st {};
            g_record.storage_private = ::stat(g_record.storage.c_str(), &st) == 0 && (st.st_mode & 0777) == 0700;
        }
        // Four quadrants: red, green, blue, white.
        window::ColorImage pixels(64, 48);
        for (std::uint32_t y = 0; y < 48; ++y) {
            for (std::uint32_t x = 0; x < 64; ++x) {
                std::uint8_t* p = pixels.pixel(x, y);
                // Bit 0 is the right half and bit 1 the lower half: (40, 10) gives 1, green, and
                // (40, 30) gives 3, white, where all three channels are full.
                int q = (x >= 32 ? 1 : 0) + (y >= 24 ? 2 : 0);
                p[0] = q == 0 || q == 3 ? 255 : 0;
                p[1] = q == 1 || q == 3 ? 255 : 0;
                p[2] = q == 2 || q == 3 ? 255 : 0;
                p[3] = 255;
            }
        }
        // Nearest filtering keeps the colours unmixed when the picture is enlarged at scale 2, so
        // they can be compared exactly.
        auto tex = c.ctx.textures().load("probe", pixels, {window::TextureFilter::Nearest, window::TextureFilter::Nearest});
        if (tex) m_texture = *tex;
        m_shot = app::harness::Shot::from_env();
        // The busy scene keeps the output path but gives up after 1 s. m_busy stays true for the
        // whole run, so the picture is not written.
        if (m_shot && std::getenv("KAVRIK_TEST_BUSY") != nullptr) {
            m_busy = true;
            m_shot = app::harness::Shot(m_shot->path(), std::nullopt, 1.0);
        }
    }
    void raw_input_hook(window::Context&, window::RawInput& raw) override {
        // The pointer enters as raw input, so the hovered colour comes from ImGui's own test of
        // the button and not from the probe.
        app::harness::play_pointer(m_state, raw, m_state.steps.empty());
    }
    void ui(window::Context& ctx) override {
        window::Rect screen = ctx.screen_rect();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
        auto bg = app::theme::grey_of_lightness(LIGHTNESS);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, app::theme::packed(bg));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::SetCursorScreenPos(ImVec2(40, 40));
        ImGui::PushFont(ctx.fonts().get(app::theme::DISPLAY, 32.0f));
        ImGui::TextUnformatted("Kavrik");
        ImGui::PopFont();
        ImGui::SetCursorScreenPos(ImVec2(40, 100));
        ImGui::PushFont(ctx.fonts().get(app::theme::BOLD, 15.0f));
        ImGui::TextUnformatted("Película · ƒ/2.8 · 1/125 s · “ISO 400” ⌘O");
        ImGui::PopFont();
        ImGui::SetCursorScreenPos(ImVec2(40, 130));
        ImGui::PushFont(ctx.fonts().get(window::PROPORTIONAL, 13.0f));
        ImGui::TextUnformatted("Arrastra fotos o una carpeta aquí — 100 %");
        ImGui::PopFont();
        if (m_texture) {
            ImGui::SetCursorScreenPos(ImVec2(TEXTURE_X, TEXTURE_Y));
            // The size is in points: one texel for each pixel at scale 1, a block of 2 × 2 pixels
            // at scale 2.
            ImGui::Image(m_texture->imgui_id(), ImVec2(64, 48));
        }
        ImGui::SetCursorScreenPos(ImVec2(BUTTON_X, BUTTON_Y));
        ImGui::Button("Hover me", ImVec2(120, 40));
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
        // Comes after the drawing calls of the frame. The harness is told whether the application
        // is busy and whether the texture was loaded.
        if (m_shot) m_shot->step(ctx, m_busy, m_texture != nullptr, [](float) {});
    }
    void save(window::Storage& storage) override {
        storage.set_string("app", "probe");
        g_record.saved = true;
    }
    void on_exit() override { g_record.exited = true; }

private:
    app::harness::DebugState m_state;
    std::optional<app::harness::Shot> m_shot;
    window::TextureHandle m_texture;
    bool m_busy = false;
};

std::unique_ptr<window::App> make_probe(window::CreationContext& c, std::vector<std::string> paths) {
    return std::make_unique<Probe>(c, std::move(paths));
}

// One window start with these variables set (and the others of the scenes unset).
int start(const std::vector<std::pair<const char*, std::string>>& env) {
    // All scenes run in one process and share its environment. Without this the first scene's
    // pointer would still hover the button in the second, which expects it at rest.
    for (const char* name : {"KAVRIK_SCREENSHOT", "KAVRIK_SCALE", "KAVRIK_STATE", "KAVRIK_TEST_BUSY"}) ::unsetenv(name);
    for (const auto& [name, value] : env) ::setenv(name, value.c_str(), 1);
    // The same arguments for every scene: "-x" is dropped, while "-y.jpg" comes after "--" and
    // stays a path.
    return entry::run_app({"kavrik", "a.jpg", "-x", "b.jpg", "--", "-y.jpg"}, make_probe);
}

// Null unless the parent test set the variable, which is how the child scenes know they have an X
// server.
const char* x_dir() { return std::getenv("KAVRIK_TEST_X_DIR"); }

TEST(WindowStartChild, Scenes) {
    if (x_dir() == nullptr) GTEST_SKIP() << "runs under Xvfb, started by WindowStart.UnderX";
    fs::path dir = x_dir();

    EXPECT_EQ(start({{"KAVRIK_SCREENSHOT", (dir / "shot-1x.png").string()},
                     {"KAVRIK_STATE", "pointer=460:120"}}),
              0);
    // The record has to be read before the next start, whose probe overwrites it.
    EXPECT_EQ(g_record.paths, (std::vector<std::string>{"a.jpg", "b.jpg", "-y.jpg"}));
    EXPECT_TRUE(g_record.storage_private) << g_record.storage;
    EXPECT_EQ(g_record.storage.filename().string().rfind("kavrik-screenshot-", 0), 0u) << g_record.storage;
    EXPECT_FALSE(fs::exists(g_record.storage)) << "the posed run's folder goes at the end";
    EXPECT_TRUE(g_record.saved);
    EXPECT_TRUE(g_record.exited);

    EXPECT_EQ(start({{"KAVRIK_SCREENSHOT", (dir / "shot-2x.png").string()}, {"KAVRIK_SCALE", "2"}}), 0);
    EXPECT_EQ(start({{"KAVRIK_SCREENSHOT", (dir / "shot-bad-scale.png").string()}, {"KAVRIK_SCALE", "0.5"}}), 0);
    // The window opens as usual, but the picture cannot be written into a missing folder, and that
    // alone makes the status 1.
    EXPECT_EQ(start({{"KAVRIK_SCREENSHOT", (dir / "no-such-folder" / "shot.png").string()}}), 1);
    EXPECT_EQ(start({{"KAVRIK_SCREENSHOT", (dir / "never.png").string()}, {"KAVRIK_TEST_BUSY", "1"}}), 1);
}

// A file that cannot be decoded gives an empty image, so the size checks fail in the parent test.
window::ColorImage read_png(const fs::path& path) {
    std::string bytes = testing_support::read_file(path);
    auto image = window::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::move(image).value() : window::ColorImage{};
}

// Turns points into pixels by multiplying and cutting off the fraction: (405, 120) at scale 2
// reads pixel (810, 240). The position is not checked against the image, so callers make sure of
// the width first.
std::array<int, 3> rgb(const window::ColorImage& image, float x_points, float y_points, float scale) {
    const std::uint8_t* p = image.pixel(std::uint32_t(x_points * scale), std::uint32_t(y_points * scale));
    return {p[0], p[1], p[2]};
}

void expect_scene(const window::ColorImage& image, float s, bool hovered) {
    SCOPED_TRACE(::testing::Message() << "scale " << s);
    // One channel is enough, since a grey has three equal ones; it is the same function and
    // lightness that the probe draws with.
    const int grey = app::theme::grey_of_lightness(LIGHTNESS)[0];
    EXPECT_EQ(rgb(image, 10, 10, s), (std::array<int, 3>{grey, grey, grey}));
    // The texture's quadrants, pixel for pixel.
    EXPECT_EQ(rgb(image, TEXTURE_X + 16, TEXTURE_Y + 12, s), (std::array<int, 3>{255, 0, 0}));
    // The offsets 16 and 48 across, 12 and 36 down, are the centres of the quadrants, far from
    // their edges.
    EXPECT_EQ(rgb(image, TEXTURE_X + 48, TEXTURE_Y + 12, s), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(rgb(image, TEXTURE_X + 16, TEXTURE_Y + 36, s), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(image, TEXTURE_X + 48, TEXTURE_Y + 36, s), (std::array<int, 3>{255, 255, 255}));
    // The button at rest or under the scripted pointer, away from its label.
    auto fill = hovered ? app::theme::PALETTE.hovered_weak_fill : app::theme::PALETTE.inactive_weak_fill;
    EXPECT_EQ(rgb(image, BUTTON_X + 5, BUTTON_Y + 20, s), (std::array<int, 3>{fill[0], fill[1], fill[2]}));
    // The heading's glyphs are drawn: some light pixels where "Kavrik" stands.
    int light = 0;
    // Half-point steps visit each pixel once at scale 2 but four times at scale 1, where the
    // fraction is cut off. More than 50 hits therefore means at least 13 light pixels at scale 1
    // and 51 at scale 2.
    for (float y = 40; y < 75; y += 0.5f) {
        for (float x = 40; x < 140; x += 0.5f) {
            if (rgb(image, x, y, s)[0] > grey + 40) ++light;
        }
    }
    EXPECT_GT(light, 50);
}

TEST(WindowStart, UnderX) {
    fs::path dir = testing_support::fresh_dir("window-x");
    testing_support::ChildOptions options;
    // Set for the child alone, so in this process the scenes are skipped.
    options.env = {{"KAVRIK_TEST_X_DIR", dir.string()}};
    options.timeout = std::chrono::seconds(300);
    // The link is resolved here because /proc/self would mean another program once read inside the
    // child.
    testing_support::ChildRun run = testing_support::run_under_x(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=WindowStartChild.*"}, options);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    window::ColorImage one = read_png(dir / "shot-1x.png");
    // The default window of 1400 × 900 points, at one pixel a point.
    EXPECT_EQ(one.width, 1400u);
    EXPECT_EQ(one.height, 900u);
    // A picture of another width has already failed above; its pixels are not read, as they could
    // lie outside it.
    if (one.width == 1400) expect_scene(one, 1.0f, true);

    window::ColorImage two = read_png(dir / "shot-2x.png");
    // 2400 × 1350 points at two pixels a point.
    EXPECT_EQ(two.width, 4800u);
    EXPECT_EQ(two.height, 2700u);
    // This scene has no scripted pointer, so the button shows its resting colour.
    if (two.width == 4800) expect_scene(two, 2.0f, false);

    window::ColorImage ignored = read_png(dir / "shot-bad-scale.png");
    EXPECT_EQ(ignored.width, 1400u) << "KAVRIK_SCALE=0.5 is ignored";
    EXPECT_NE(run.err.find("warning: KAVRIK_SCALE=0.5 is not a number from 1 to 4; using the default scale"),
              std::string::npos)
        << run.err;

    // The error output of all scenes arrives together in run.err, so each message is searched for
    // with the path of its own scene.
    EXPECT_NE(run.err.find("KAVRIK_SCREENSHOT: cannot write " + (dir / "no-such-folder" / "shot.png").string() + ": "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("KAVRIK_SCREENSHOT: the window was still busy after 1 s; " + (dir / "never.png").string() +
                           " was not written"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir / "never.png"));
}

}  // namespace
