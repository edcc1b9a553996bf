// The UI kit's widgets in one window, drawn under a real X server and
// written as a picture. The first page: plain, mixed and logarithmic
// sliders, a changed row with its accent dot, a dimmed label, segmented
// controls set and mixed, a value menu, a disabled group, an open dropdown
// and the film face. The others are kit_pages.hpp's.
//
//   kavrik_widget_gallery OUT.png [rows|sections|alert|window]   (KAVRIK_SCALE=2 for 2×)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/widgets/dropdown.hpp"
#include "app/widgets/enabled_group.hpp"
#include "app/widgets/film_button.hpp"
#include "app/widgets/interact.hpp"
#include "app/widgets/label_cell.hpp"
#include "app/widgets/popup.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/slider.hpp"
#include "app/widgets/value_menu.hpp"
#include "gallery_layout.hpp"
#include "i18n/i18n.hpp"
#include "kit_layout.hpp"
#include "kit_pages.hpp"
#include "window/png.hpp"
#include "window/run.hpp"

namespace {

namespace w = app::widgets;
namespace s = app::widgets::slider;

// Frames drawn before the picture: the fonts asked for are baked by then.
constexpr std::uint64_t SHOT_FRAME = 6;
// And the seconds: a modal's backdrop darkens over a few frames.
constexpr double SHOT_TIME = 0.5;

// The page chosen settles both the window's size and the branch taken in Gallery::ui. A new page
// also needs its name in page_of and in the usage text, and gets the size of the kit pages unless
// size_of says otherwise.
enum class Page : std::uint8_t {
    Rows,      // the rows of controls
    Sections,  // sections, tick boxes, check rows, swatches, key caps, a menu
    Alert,     // the sections with a three-button alert over them
    Window,    // the sections with a secondary window over them
};

// The match is exact and case-sensitive: "Rows" or an empty name gives nullopt, which main answers
// with the usage line.
std::optional<Page> page_of(std::string_view name) {
    if (name == "rows") return Page::Rows;
    if (name == "sections") return Page::Sections;
    if (name == "alert") return Page::Alert;
    if (name == "window") return Page::Window;
    return std::nullopt;
}

// Serves both the window that main asks for and the ImGui window inside it, so the two can't drift
// apart: 840 by 420 for the rows, 840 by 460 for the others.
window::Vec2 size_of(Page page) {
    if (page == Page::Rows) return {gallery::WIDTH, gallery::HEIGHT};
    return {gallery::kit::WIDTH, gallery::kit::HEIGHT};
}

// Draws its page in every frame until enough frames and time have passed, then asks for one
// screenshot, whose callback writes the file and closes the window. Failures reach main through
// the context's exit status.
class Gallery : public window::App {
public:
    Gallery(std::string out, Page page) : m_out(std::move(out)), m_page(page) {}

    void ui(window::Context& ctx) override {
        // Both limits are needed. At 0.02 s a frame, frame 6 comes after about 0.12 s and the time
        // decides; at 0.2 s a frame, half a second is over by frame 3 and the frame count decides.
        const bool ready = ctx.frame_nr() >= SHOT_FRAME && ctx.time() >= SHOT_TIME;
        // Nobody touches this window, so it asks for its next frame itself; otherwise a loop that
        // draws on demand could stop short of the shot.
        if (!ready) ctx.request_repaint_after(0.02);
        const window::Vec2 size = size_of(m_page);
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({size.x, size.y});
        // Without a title bar, and without a position read back from ImGui's settings, the
        // window's top left stays at 0, 0, where the layout's numbers start.
        ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        switch (m_page) {
            case Page::Rows:
                column(ctx);
                side(ctx);
                break;
            case Page::Sections: gallery::kit::sections_page(ctx, m_kit); break;
            case Page::Alert: gallery::kit::alert_page(ctx, m_kit); break;
            case Page::Window: gallery::kit::window_page(ctx, m_kit); break;
        }
        ImGui::End();
        // ready stays true in later frames, and the window closes only once the callback has run;
        // the flag keeps those frames from asking for a second picture.
        if (ready && !m_shot) {
            m_shot = true;
            ctx.screenshot([this](window::Context& c, const util::Result<window::ColorImage, std::string>& image) {
                if (!image) {
                    std::fprintf(stderr, "gallery: no picture: %s\n", image.error().c_str());
                    c.set_exit_status(1);
                } else if (auto written = window::write_png(m_out, *image); !written) {
                    std::fprintf(stderr, "gallery: %s: %s\n", m_out.c_str(), written.error().c_str());
                    c.set_exit_status(1);
                }
                // Reached after a failure as well, with the exit status already set to 1;
                // otherwise a failed shot would leave the window open and the caller waiting.
                c.close();
            });
        }
    }
    // Each run starts from the same state, so folds or an open list from an earlier run can't
    // change the picture.
    bool persist_memory() const override { return false; }
    window::Color32 clear_color() const override { return {36, 36, 36, 255}; }

private:
    void column(window::Context& ctx) {
        using namespace gallery;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {app::theme::ITEM_GAP_X, app::theme::ITEM_GAP_Y});
        row(PLAIN_ROW, [&] {
            // With the knob's travel from 162 to 332, the value 75 puts the knob at 162 + 0.75 ×
            // 170 = 289.5 and the default 50 puts its mark at 247. The KNOB and VALUE_BAR samples
            // rest on these two numbers.
            s::MixState state{false, 2, false};
            s::slider_row(ctx, "Curve", "How much of the film's curve.", m_curve, 50.0f,
                          {0, 0.5, {0, 100}, s::PERCENT, false}, {}, state, std::string("C"));
        });
        row(MIXED_ROW, [&] {
            // The first field marks the row as mixed; it is the one thing that keeps the value 30
            // from being shown as a bar.
            s::MixState state{true, 1, false};
            s::slider_row(ctx, "Halation", "The red glow.", m_halation, 50.0f, {0, 0.5, {0, 100}, s::PERCENT, false},
                          {}, state, std::nullopt);
        });
        row(LOG_ROW, [&] {
            // The final true in the braces makes the scale logarithmic: from 256 to 8192 is five
            // doublings and 2048 is three of them, so the knob stands at 60% of its travel. On a
            // linear scale it would be near 23%.
            s::value_slider(ctx, "Long side", "The long side in pixels.", m_long_side,
                            {0, 4.0, {256, 8192}, s::PLAIN, true}, 2048.0f);
        });
        row(CHANGED_ROW, [&] {
            bool reset = false;
            w::reset_row(ctx, "Paper", w::Changed::Yes, reset, "The paper's surface.", [&] {
                // The 2 is compared with the first half of each pair, so Matte is lit. It is the
                // rightmost segment, where SET_SEGMENT samples; the next row passes nullopt so
                // that no segment matches.
                w::segmented::mixed_segmented<int>(ctx, 2, {{1, "Glossy"}, {2, "Matte"}});
            });
        });
        row(DIMMED_ROW, [&] {
            bool reset = false;
            w::reset_row(ctx, "Grain", w::Changed::No, reset, "The grain's kind.", [&] {
                w::segmented::mixed_segmented<int>(ctx, std::nullopt, {{1, "Fine"}, {2, "Mixed"}, {3, "Coarse"}});
            });
        });
        row(MENU_ROW, [&] {
            bool reset = false;
            w::reset_row(ctx, "Exposure", w::Changed::Absent, reset, "In-camera exposure.", [&] {
                w::value_menu(ctx, "\u22120.5 EV", [] {});
            });
        });
        row(GROUP_ROW, [&] {
            w::enabled_group(ctx, false, "Choose a film to use this control", [&] {
                s::value_slider(ctx, "Fusion", "", m_fusion, {0, 0.5, {0, 100}, s::PERCENT, false}, 50.0f);
            });
        });
        row(DROPDOWN_ROW, [&] {
            bool reset = false;
            w::reset_row(ctx, "Toning", w::Changed::Absent, reset, "The toning bath.", [&] {
                // Opened once, ahead of the dropdown call, so that the list is already open when
                // that call runs. The id is derived from the same "toning" key that is passed to
                // the dropdown; a different key would open a list that nobody draws.
                if (ctx.frame_nr() == 1) w::popup::open(app::dropdown::list_id(app::dropdown::face_id("toning")));
                app::dropdown::dropdown<int>(
                    ctx, "toning", 2, {0, 1, 2, 3},
                    [](const int& v) {
                        // The option's value is used directly as the index, so the values listed
                        // above must stay within 0 to 3. Value 2, the current one, reads "Sepia".
                        static const char* names[] = {"None", "Selenium", "Sepia", "Gold"};
                        return std::string(names[v]);
                    },
                    false, {}, std::nullopt);
            });
        });
        ImGui::PopStyleVar();
    }

    void side(window::Context& ctx) {
        using namespace gallery;
        ImGui::SetCursorScreenPos({SIDE_LEFT, FILM_ROW});
        const w::RightEdge edge(SIDE_RIGHT);
        ImGui::BeginGroup();
        ImGui::PushItemWidth(SIDE_RIGHT - SIDE_LEFT);
        app::dropdown::film_button(ctx, app::widgets::id_of("film-face"), "Kodak Portra 400", "NEGATIVE", std::string("F"));
        ImGui::Dummy({SIDE_RIGHT - SIDE_LEFT, 10});
        w::value_menu(ctx, "ISO 400", [] {});
        ImGui::PopItemWidth();
        ImGui::EndGroup();
    }

    // BeginGroup takes the cursor's x as the left edge of the lines that follow, so a row that
    // draws several items keeps them at LEFT. Rows are placed by their tops and don't depend on
    // one another's heights.
    template <class Draw>
    void row(float top, Draw draw) {
        ImGui::SetCursorScreenPos({gallery::LEFT, top});
        // Each row spans the column, whatever the window's width.
        const w::RightEdge edge(gallery::RIGHT);
        ImGui::BeginGroup();
        draw();
        ImGui::EndGroup();
    }

    std::string m_out;
    Page m_page = Page::Rows;
    bool m_shot = false;
    gallery::kit::PageState m_kit;
    // Members rather than locals, so that the sliders find their values again in the next frame.
    // Changing a starting value moves a bar or a knob away from the test's sample points.
    float m_curve = 75.0f;
    float m_halation = 30.0f;
    float m_long_side = 2048.0f;
    float m_fusion = 70.0f;
};

}  // namespace

// Returns 2 for a wrong command line and 1 when the window can't run or the picture can't be made
// or written.
int main(int argc, char** argv) {
    const std::optional<Page> page = argc == 2 ? Page::Rows : argc == 3 ? page_of(argv[2]) : std::nullopt;
    if (!page) {
        std::fprintf(stderr, "usage: kavrik_widget_gallery OUT.png [rows|sections|alert|window]\n");
        return 2;
    }
    // Fixed here so that the widths of translated texts don't vary with the machine's language.
    i18n::set_language(i18n::Lang::English);
    app::theme::CURRENT_ACCENT = 1;  // amber
    window::Options options;
    options.title = "Widget gallery";
    options.inner_size = size_of(*page);
    options.min_inner_size = size_of(*page);
    options.persistence = false;
    options.fit_work_area = false;  // the picture is the whole gallery, whatever the screen
    options.drag_and_drop = false;
    // Without the variable one point is one pixel, and the sample at x 200 is read at pixel 200;
    // with KAVRIK_SCALE=2 it is at pixel 400.
    if (const char* scale = std::getenv("KAVRIK_SCALE")) options.pixels_per_point = std::strtof(scale, nullptr);
    else options.pixels_per_point = 1.0f;
    const std::string out = argv[1];
    // The style and fonts are installed inside this callback because they need the context that
    // run creates, and they must be in place before the first frame is drawn.
    auto end = window::run(options, [&](window::CreationContext& c) -> std::unique_ptr<window::App> {
        app::theme::install_style();
        app::theme::install_fonts(c.ctx.fonts());
        return std::make_unique<Gallery>(out, *page);
    });
    if (!end) {
        std::fprintf(stderr, "gallery: %s\n", end.error().c_str());
        return 1;
    }
    // A run can end without an error and still never have created the app; that counts as a
    // failure, since no picture was taken.
    return end->created ? end->exit_status : 1;
}
