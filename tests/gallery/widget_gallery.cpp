// The UI kit's widgets in one window, drawn under a real X server and
// written as a picture: plain, mixed and logarithmic sliders, a changed row
// with its accent dot, a dimmed label, segmented controls set and mixed, a
// value menu, a disabled group, an open dropdown and the film face.
//
//   kavrik_widget_gallery OUT.png      (KAVRIK_SCALE=2 for the 2× picture)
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
#include "window/png.hpp"
#include "window/run.hpp"

namespace {

namespace w = app::widgets;
namespace s = app::widgets::slider;

// Frames drawn before the picture: the fonts asked for are baked by then.
constexpr std::uint64_t SHOT_FRAME = 6;

class Gallery : public window::App {
public:
    explicit Gallery(std::string out) : m_out(std::move(out)) {}

    void ui(window::Context& ctx) override {
        if (ctx.frame_nr() < SHOT_FRAME) ctx.request_repaint();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({gallery::WIDTH, gallery::HEIGHT});
        ImGui::Begin("gallery", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        column(ctx);
        side(ctx);
        ImGui::End();
        if (ctx.frame_nr() == SHOT_FRAME) {
            ctx.screenshot([this](window::Context& c, const util::Result<window::ColorImage, std::string>& image) {
                if (!image) {
                    std::fprintf(stderr, "gallery: no picture: %s\n", image.error().c_str());
                    c.set_exit_status(1);
                } else if (auto written = window::write_png(m_out, *image); !written) {
                    std::fprintf(stderr, "gallery: %s: %s\n", m_out.c_str(), written.error().c_str());
                    c.set_exit_status(1);
                }
                c.close();
            });
        }
    }
    bool persist_memory() const override { return false; }
    window::Color32 clear_color() const override { return {36, 36, 36, 255}; }

private:
    void column(window::Context& ctx) {
        using namespace gallery;
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {app::theme::ITEM_GAP_X, app::theme::ITEM_GAP_Y});
        row(PLAIN_ROW, [&] {
            s::MixState state{false, 2, false};
            s::slider_row(ctx, "Curve", "How much of the film's curve.", m_curve, 50.0f,
                          {0, 0.5, {0, 100}, s::PERCENT, false}, {}, state, std::string("C"));
        });
        row(MIXED_ROW, [&] {
            s::MixState state{true, 1, false};
            s::slider_row(ctx, "Halation", "The red glow.", m_halation, 50.0f, {0, 0.5, {0, 100}, s::PERCENT, false},
                          {}, state, std::nullopt);
        });
        row(LOG_ROW, [&] {
            s::value_slider(ctx, "Long side", "The long side in pixels.", m_long_side,
                            {0, 4.0, {256, 8192}, s::PLAIN, true}, 2048.0f);
        });
        row(CHANGED_ROW, [&] {
            bool reset = false;
            w::reset_row(ctx, "Paper", w::Changed::Yes, reset, "The paper's surface.", [&] {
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
                if (ctx.frame_nr() == 1) w::popup::open(app::dropdown::list_id(app::dropdown::face_id("toning")));
                app::dropdown::dropdown<int>(
                    ctx, "toning", 2, {0, 1, 2, 3},
                    [](const int& v) {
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
    float m_curve = 75.0f;
    float m_halation = 30.0f;
    float m_long_side = 2048.0f;
    float m_fusion = 70.0f;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavrik_widget_gallery OUT.png\n");
        return 2;
    }
    i18n::set_language(i18n::Lang::English);
    app::theme::CURRENT_ACCENT = 1;  // amber
    window::Options options;
    options.title = "Widget gallery";
    options.inner_size = {gallery::WIDTH, gallery::HEIGHT};
    options.min_inner_size = {gallery::WIDTH, gallery::HEIGHT};
    options.persistence = false;
    options.fit_work_area = false;  // the picture is the whole gallery, whatever the screen
    options.drag_and_drop = false;
    if (const char* scale = std::getenv("KAVRIK_SCALE")) options.pixels_per_point = std::strtof(scale, nullptr);
    else options.pixels_per_point = 1.0f;
    const std::string out = argv[1];
    auto end = window::run(options, [&](window::CreationContext& c) -> std::unique_ptr<window::App> {
        app::theme::install_style();
        app::theme::install_fonts(c.ctx.fonts());
        return std::make_unique<Gallery>(out);
    });
    if (!end) {
        std::fprintf(stderr, "gallery: %s\n", end.error().c_str());
        return 1;
    }
    return end->created ? end->exit_status : 1;
}
