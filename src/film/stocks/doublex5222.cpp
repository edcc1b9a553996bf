// Kodak Double-X 5222: the black-and-white cinema negative; contrasty, glowing, classic grain.
#include "film/stocks/stocks.hpp"

namespace film::stocks {
namespace {

// Fills a Profile for a black-and-white negative from a sampled curve and one set of channel
// weights. doublex5222() derives both the filter table and the layer matrix from NONE, so a new
// weighting is entered here once. Its push rows are shared, not local.
constexpr Rgb NONE = {0.123f, 0.317f, 0.56f};

constexpr float XS[] = {-3.0f, -2.8f, -2.6f, -2.4f, -2.2f, -2.0f, -1.8f,
                        -1.6f, -1.4f, -1.2f, -1.0f, -0.8f, -0.6f, -0.4f};
// Must keep one value per XS point, 14 in each array.
constexpr float YS[] = {0.221f, 0.231f, 0.254f, 0.3f,   0.38f,  0.492f, 0.626f,
                        0.773f, 0.924f, 1.076f, 1.226f, 1.373f, 1.516f, 1.657f};

}  // namespace

Profile doublex5222() {
    Profile p;
    p.stock = film::stock::Stock::DoubleX5222;
    p.curve.form = NegativeCurve::Form::Table;
    p.curve.table = {XS, YS, -1.5051f, 0.58f};
    p.granularity = 0.014f;
    p.grain_density_floor = 0.2f;
    p.d_min = BW_D_MIN;
    p.d_max = BW_D_MAX;
    p.print_gamma = BW_PRINT_GAMMA;
    p.kind = Kind::BwNegative;
    p.adjacency_amount = 0.23f;
    p.adjacency_radius_um = 120;
    // The blue filter gives w of about {0.0105, 0.0349, 0.56}; divided by its sum, 0.605, that is
    // {0.017, 0.058, 0.925}.
    p.filter_weights = filter_weights(NONE);
    p.iso = 250;
    p.matrix = mono_matrix(NONE);
    p.scan_black_base = 0.6f;
    p.grain_amplitude = 1.53f;
    p.grain_size_um = 3.6f;
    p.grain_sharpening = 1.5f;
    p.layer_grain = {1, 1, 1};
    p.film_blur_um = 5.3f;
    p.grain_response = {0, 0.04f, 0.35f, 0.64f, 0.86f, 0.97f, 1.0f, 0.94f, 0.77f, 0.47f, 0};
    p.push = CUBIC_BW_PUSH;
    p.is_film = true;
    p.monochrome = true;
    return p;
}

}  // namespace film::stocks
