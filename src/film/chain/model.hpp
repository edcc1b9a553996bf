#pragma once
// The photographic model of one stock and edit: the negative's characteristic
// curve bent by push, expiry and camera exposure, then printed on paper, a
// cinema print or scanned; or a slide's own transmission. Evaluated on a grid
// of exposures to fill the look's tables, never per pixel.
//   stops → x = stops·log10(2) → negative density D → print log exposure
//   u = offset − D → paper h(u/scale) → output 0..1
#include <array>
#include <optional>
#include <span>

#include "film/chain/maths.hpp"
#include "film/params.hpp"
#include "film/profile.hpp"

namespace film::chain::model {

inline constexpr double LOG10_2 = 0.3010299956639812;
inline constexpr int NEUTRAL = 3;  // channel index of the neutral chain (0..2 are R, G, B)

struct NegCurve {
    NegativeCurve::Form form = NegativeCurve::Form::Softplus;
    Softplus softplus;
    maths::Pchip table;
    double grey = 0;
    double last_x = 0;
    double last_y = 0;
    double slope = 0;
    double first = 0;  // softplus base, or the table's first density

    static NegCurve of(const NegativeCurve& curve);
    // Density of the raw curve at x (log exposure re grey, the table's grey already counted).
    double raw(double x) const;
};

struct Paper {
    double d_min = 0;
    double d_max = 0;
    double scale = 1;
    std::uint32_t kind = 5;
};

struct PrintChain {
    NegCurve curve;
    double gamma = 1;  // channel contrast multiplier
    double shift = 0;  // log exposure shift
    double fog = 0;    // density
    Paper paper;
    double flare = 0;
    double target = 0.74;
    double power = 1;
    double bleach = 0;
    double offset = 0;  // printer offset, found at construction

    // Finds the printer offset that prints the grey card at `target`, moved by print_ev.
    static PrintChain new_(NegCurve curve, double gamma, double shift, double fog, Paper paper, double flare,
                           double target, double power, double bleach, double print_ev);
    double density(double stops) const;
    double y_at(double u) const;
    double y(double stops) const;
};

struct SlideChain {
    maths::Pchip table;
    double shift = 0;  // slide_shift
    double d_min = 0;  // the table's last density
    double power = 1;
    double granularity = 0;
    double offset = 0;    // the channel's log exposure offset
    double contrast = 1;
    double fog = 0;

    double table_density(double stops) const;
    double density(double stops) const;
    double y(double stops) const;
};

struct DlStar {
    double value = 0;
    double granularity = 0;
    double lightness = 0;
};

struct Model {
    bool slide = false;
    bool per_channel = false;  // three channel chains besides the neutral one
    std::array<PrintChain, 4> prints;  // R, G, B, neutral (negatives)
    std::array<SlideChain, 4> slides;  // R, G, B, neutral (slides)
    Kind kind = Kind::None;
    bool monochrome = false;
    std::span<const ExposureFactor> exposure_factors;
    double granularity = 0;
    double grain_split_stops = 0;
    double grain_density_floor = 0;
    double age = 0;         // speed-and-age factor a
    double speed_loss = 0;  // λ, log exposure
    double bleach = 0;      // bleach share b (colour negatives on cinema)

    // Output 0..1 of a channel (0..2, or NEUTRAL) at stops over grey; a channel
    // without its own chain reads the neutral one.
    double y(int channel, double stops) const;
    double density(int channel, double stops) const;
    DlStar dl_star(double stops, double black) const;
    std::array<double, 11> tone_shape(double black) const;
    // The neutral chain's log exposure shift.
    double neutral_shift() const;
};

// The speed-and-age factor a and speed loss λ of model step 1.
struct Age {
    double years = 0;
    double kept = 1;    // contrast kept, k
    double fog_rate = 0;
    double factor = 0;  // a
    double speed_loss = 0;  // λ
};
Age age_of(const Profile& profile, const params::FilmParams& edit);

// None for ravev.
std::optional<Model> model(const Profile& profile, const params::FilmParams& edit);

// CIE L* 0..100 of a relative luminance (903.3 v below 0.008856).
double lstar100(double v);

}  // namespace film::chain::model
