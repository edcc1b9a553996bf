/*
 * Turns a profile and an edit into chains that map stops over grey to output 0..1. model() works
 * out expiry and push first, folds them with camera exposure into contrast, shift and fog, and
 * then builds slide or print chains. The neutral chain is filled in each built model, and the
 * channel chains are read only when per_channel is set. Print chains must come from
 * PrintChain::new_, since y() depends on the offset solved there. dl_star and tone_shape sample
 * the finished neutral chain to describe how visible grain is at each lightness.
 */
#include "film/chain/model.hpp"

#include <algorithm>
#include <cmath>

#include "film/chain/paper.hpp"

namespace film::chain::model {
namespace {

using params::FilmParams;
using params::Output;
using params::Scanner;

// The order matters for NaN: fmax drops it in favour of 0, so NaN becomes 0.
double clamp01(double v) { return std::fmin(std::fmax(v, 0.0), 1.0); }

// Black-and-white cinema print stock by development time: maximum density and scale.
constexpr double BW_CINEMA_D_MAX[5] = {3.66, 3.654, 3.662, 3.919, 3.984};
constexpr double BW_CINEMA_SCALE[5] = {0.398, 0.345, 0.31, 0.294, 0.277};

// The factor multiplies the paper scale, which divides log exposure, so a larger factor prints
// softer. Monochrome grade 0 gives 160 / 110 = 1.45, grade 2 gives 1 and grade 5 gives 0.36.
double grade_factor(bool monochrome, int grade) {
    if (monochrome) {
        constexpr double STEPS[6] = {160, 130, 110, 90, 60, 40};
        return STEPS[std::clamp(grade, 0, 5)] / 110.0;
    }
    if (grade <= 1) return 1.15;
    if (grade == 2) return 1.0;
    return 0.87;
}

// Works on the paper scale like the grade: 0.95 steepens the scan and 1.08 softens it.
double scanner_factor(Scanner s) {
    switch (s) {
        case Scanner::None: return 1.0;
        case Scanner::Frontier: return 0.95;
        case Scanner::Noritsu: return 1.08;
    }
    return 1.0;
}

struct Channel {
    double gamma, shift, fog;
};

// Exact comparison is enough: with unit gains and zero offsets a negative's channels come out of
// the same arithmetic as the neutral values.
bool same(const Channel& a, const Channel& b) { return a.gamma == b.gamma && a.shift == b.shift && a.fog == b.fog; }

}  // namespace

double lstar100(double v) { return v > 0.008856 ? 116.0 * std::cbrt(v) - 16.0 : 903.3 * v; }

// ---- Negative curve ---------------------------------------------------------

NegCurve NegCurve::of(const NegativeCurve& c) {
    NegCurve n;
    n.form = c.form;
    if (c.form == NegativeCurve::Form::Softplus) {
        n.softplus = c.softplus;
        // density() scales contrast about this value, so the film base stays put when gamma
        // changes.
        n.first = c.softplus.base;
    } else {
        n.table = maths::Pchip::new_(c.table.xs, c.table.ys);
        n.grey = c.table.grey;
        n.last_x = c.table.xs.back();
        n.last_y = c.table.ys.back();
        n.slope = c.table.slope;
        n.first = c.table.ys.front();
    }
    return n;
}

double NegCurve::raw(double x) const {
    if (form == NegativeCurve::Form::Softplus) {
        // Far above the toe this becomes a straight line of slope gamma, and far below it settles
        // on base. Sharpness sets how tight the bend is.
        const double k = softplus.sharpness;
        const double q = k * (x - softplus.toe);
        // ln(1 + e^q) written so that it never overflows.
        return softplus.base + softplus.gamma / k * (std::log1p(std::exp(-std::fabs(q))) + std::max(q, 0.0));
    }
    const double xt = x + grey;
    // Pchip::eval would hold the last density here, so highlights past the table continue along a
    // straight line instead.
    if (xt > last_x) return last_y + (xt - last_x) * slope;
    return table.eval(xt);
}

// ---- Print chain ------------------------------------------------------------

PrintChain PrintChain::new_(NegCurve curve, double gamma, double shift, double fog, Paper paper, double flare,
                            double target, double power, double bleach, double print_ev) {
    PrintChain p;
    p.curve = std::move(curve);
    p.gamma = gamma;
    p.shift = shift;
    p.fog = fog;
    p.paper = paper;
    p.flare = flare;
    p.target = target;
    p.power = power;
    p.bleach = bleach;
    // The printer prints the grey card at the target density: solve for the
    // offset C with (flare + y_at(C − D_grey)) / (1 + flare) = the target's.
    const double d_grey = p.density(0.0);
    const double want = (std::pow(10.0, -target) + flare) / (1 + flare);
    // Flare stands on both sides, so the root is where y_at equals 10^−target; a target of 0.84
    // means 0.145.
    auto diff = [&](double c) { return (flare + p.y_at(c - d_grey)) / (1 + flare) - want; };
    double lo = -10.0, hi = 10.0;
    // Comparing signs with the low end makes the bisection work whichever way the curve runs.
    // Without a sign change between −10 and 10 it would end at 10.
    const bool lo_positive = diff(lo) > 0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        if ((diff(mid) > 0) == lo_positive) lo = mid;
        else hi = mid;
    }
    // One stop of print_ev adds 0.301 to the print's log exposure, which makes the print darker.
    p.offset = 0.5 * (lo + hi) + LOG10_2 * print_ev;
    return p;
}

double PrintChain::density(double stops) const {
    const double x = stops * LOG10_2 - shift;
    // A positive shift acts as lost speed. With first 0.2, raw 0.8, gamma 1.1 and fog 0.05 the
    // density is 0.05 + 0.2 + 0.66 = 0.91.
    return fog + curve.first + gamma * (curve.raw(x) - curve.first);
}

double PrintChain::y_at(double u) const {
    const double h = paper::response(paper.kind, u / paper.scale);
    // Density is counted from the paper base, so blank paper gives 1. Bleach multiplies the
    // density: a share of 1.4 makes it 2.4 times as strong.
    return std::pow(10.0, -(1 + bleach) * h * (paper.d_max - paper.d_min));
}

double PrintChain::y(double stops) const {
    // More exposure makes a denser negative, which lets less light through to the paper and so
    // gives a lighter print.
    const double y0 = y_at(offset - density(stops));
    const double v = (y0 + flare) / (1 + flare);
    return power == 1.0 ? v : std::pow(v, power);
}

// ---- Slide chain ------------------------------------------------------------

double SlideChain::table_density(double stops) const {
    const double x = stops * LOG10_2;
    // Fog joins as linear exposure before the logarithm, so it mostly eats into the shadows. At −7
    // stops with offset 0, e is 0.008; fog of 0.03 lifts the log from −2.11 to −1.42. The 1e-12
    // floor keeps log10 away from zero.
    const double e = std::pow(10.0, x - offset);
    const double u = std::log10(std::max(fog + e, 1e-12)) + shift;
    return table.eval(u);
}

double SlideChain::density(double stops) const { return d_min + (table_density(stops) - d_min) * contrast; }

double SlideChain::y(double stops) const {
    const double d = table_density(stops);
    // Measured from d_min, so the table's last density transmits 1; the cap catches densities
    // below it.
    return std::min(std::pow(10.0, -contrast * (d - d_min) * power), 1.0);
}

// ---- Model ------------------------------------------------------------------

double Model::y(int channel, double stops) const {
    // Negatives without per_channel leave entries 0..2 at their defaults with no solved offset, so
    // the neutral chain must answer for them.
    const int c = per_channel ? channel : NEUTRAL;
    return slide ? slides[c].y(stops) : prints[c].y(stops);
}

double Model::density(int channel, double stops) const {
    const int c = per_channel ? channel : NEUTRAL;
    return slide ? slides[c].density(stops) : prints[c].density(stops);
}

// The slide chain keeps this same log exposure shift in its offset field; its own shift field
// holds the profile's slide_shift.
double Model::neutral_shift() const { return slide ? slides[NEUTRAL].offset : prints[NEUTRAL].shift; }

// Multiplies grain in density by the local change of lightness per unit of density, taken across
// 0.01 stops. black must be below 1, because the output is rescaled by 1 − black.
DlStar Model::dl_star(double s, double black) const {
    constexpr double H = 0.005;
    auto lightness = [&](double stops) {
        const double v = std::max((y(NEUTRAL, stops) - black) / (1 - black), 0.0);
        return lstar100(v);
    };
    const double l_plus = lightness(s + H);
    const double l_minus = lightness(s - H);
    const double dd = std::fabs(density(NEUTRAL, s + H) - density(NEUTRAL, s - H));
    double sigma = 0;
    switch (kind) {
        case Kind::ColorNegative:
            // The shift is turned into stops and subtracted, so grain is looked up at the exposure
            // the film effectively received after push, expiry and camera exposure.
            sigma = granularity * exposure_factor_at(exposure_factors, float(s - neutral_shift() / LOG10_2));
            break;
        case Kind::BwNegative:
            sigma = granularity * std::sqrt(std::max(density(NEUTRAL, s) - grain_density_floor, 0.0));
            break;
        case Kind::Slide: {
            const SlideChain& n = slides[NEUTRAL];
            sigma = granularity *
                    std::sqrt(std::max(n.contrast * (n.table_density(s) - n.d_min), 0.0) / (1 - n.d_min));
            break;
        }
        case Kind::None: break;
    }
    // Where the density is flat the quotient has no meaning, so no visible grain is reported.
    if (dd <= 1e-12) return {0.0, sigma, 1e-12};
    return {sigma * std::fabs(l_plus - l_minus) / dd, sigma, l_minus};
}

// Samples −9 to +8 stops in steps of 0.01 and finds, for each lightness 0, 0.1, …, 1, the stops
// that come nearest. The result is grain visibility there relative to grey.
std::array<double, 11> Model::tone_shape(double black) const {
    constexpr int POINTS = 1701;
    std::array<double, 11> best_dist;
    std::array<double, 11> best_value{};
    best_dist.fill(1e300);
    for (int n = 0; n < POINTS; ++n) {
        const double s = -9.0 + 0.01 * n;
        const double v = std::max((y(NEUTRAL, s) - black) / (1 - black), 0.0);
        const double l = lstar100(v) / 100.0;
        // Only the nearest point to each k / 10 matters; its dl_star is taken when it wins.
        for (int k = 0; k <= 10; ++k) {
            const double dist = std::fabs(l - k / 10.0);
            // The strict comparison keeps the lowest stops on a tie, as in a stretch of solid
            // black.
            if (dist < best_dist[k]) {
                best_dist[k] = dist;
                best_value[k] = s;  // stops of the winner for now
            }
        }
    }
    // The floor avoids dividing by zero when grey shows no grain.
    const double norm = std::max(dl_star(0.0, black).value, 1e-12);
    std::array<double, 11> out{};
    // A tone the chain cannot reach within 0.02 gets 0: if the darkest lightness is 0.05, entry 0
    // stays 0.
    for (int k = 0; k <= 10; ++k)
        out[k] = best_dist[k] < 0.02 ? dl_star(best_value[k], black).value / norm : 0.0;
    return out;
}

Age age_of(const Profile& profile, const FilmParams& edit) {
    Age g;
    // Counted in decades and capped at 2.5, so 20 years becomes 2.
    g.years = std::fmin(std::fmax(double(edit.expired_years), 0.0), 25.0) / 10.0;
    if (profile.monochrome) {
        g.fog_rate = 0.03;
        // Monochrome contrast drops early and then levels off near 0.7: one year already leaves
        // 0.81.
        g.kept = 1 - 0.3 * (1 - std::exp(-10 * g.years));
    } else {
        g.fog_rate = 0.02;
        g.kept = std::max(1 - 0.16 * g.years, 0.6);
    }
    // Faster film ages harder. Twenty years at ISO 400 give a factor of 2 and a speed loss of 0.5,
    // about 1.7 stops; ISO 100 gets a third of that.
    g.factor = std::pow(double(profile.iso) / 400.0, 0.8) * g.years;
    g.speed_loss = 0.25 * g.factor;
    return g;
}

std::optional<Model> model(const Profile& profile, const FilmParams& edit) {
    if (profile.kind == Kind::None) return std::nullopt;
    const Age age = age_of(profile, edit);
    const double k = age.kept;
    const double a = age.factor;
    const double lambda = age.speed_loss;
    const PushRow& row = push_row(profile, edit.push);
    const double c = row.contrast;
    const double p = row.speed;
    // Negative because density() subtracts the shift: one stop more exposure must raise x by
    // 0.301.
    const double tau = -LOG10_2 * double(edit.shot_ev);

    Model m;
    m.kind = profile.kind;
    m.monochrome = profile.monochrome;
    // This is a view, so the storage behind the profile's factors must outlive the model.
    m.exposure_factors = profile.exposure_factors;
    m.granularity = profile.granularity;
    m.grain_split_stops = profile.grain_split_stops;
    m.grain_density_floor = profile.grain_density_floor;
    m.age = a;
    m.speed_loss = lambda;

    const double fog = a * age.fog_rate + row.fog;
    std::array<Channel, 3> ch{};
    if (profile.kind == Kind::Slide) {
        constexpr double AGE_SPEED[3] = {0.9, 1.0, 1.2};
        for (int i = 0; i < 3; ++i) {
            const double kept = std::max(1 - AGE_SPEED[i] * (1 - k), 0.5);
            // Layers lose speed unevenly with age: a loss of 0.5 shifts red by 0.45 and blue by
            // 0.6, which produces a colour cast.
            ch[i] = {kept * c * row.gains[i], p + row.offsets[i] + AGE_SPEED[i] * lambda + tau, fog};
        }
    } else {
        for (int i = 0; i < 3; ++i) ch[i] = {std::max(k, 0.5) * c * row.gains[i], p + row.offsets[i] + lambda + tau, fog};
    }
    // Leaves out the push row's gains and offsets, so it is the reference the channels are
    // compared with.
    const Channel neutral = {k * c, p + lambda + tau, fog};

    if (profile.kind == Kind::Slide) {
        m.slide = true;
        const maths::Pchip table = maths::Pchip::new_(profile.density_log_exposure, profile.density_values);
        const double contrast = std::max(1 - 0.05 * a, 0.6) * c;
        constexpr double AGE_FOG[3] = {0.8, 1.0, 1.5};
        auto chain = [&](double offset, double fog_share) {
            SlideChain s;
            s.table = table;
            s.shift = profile.slide_shift;
            s.d_min = profile.density_values.back();
            s.power = profile.slide_power;
            s.granularity = profile.granularity;
            s.offset = offset;
            s.contrast = contrast;
            s.fog = 0.03 * a * fog_share;
            return s;
        };
        m.slides[NEUTRAL] = chain(neutral.shift, 1.0);
        bool differ = false;
        for (int i = 0; i < 3; ++i) {
            m.slides[i] = chain(ch[i].shift, AGE_FOG[i]);
            // Offset and fog are the only inputs that vary between slide chains, so comparing them
            // decides whether channels need their own.
            differ = differ || m.slides[i].offset != m.slides[NEUTRAL].offset || m.slides[i].fog != m.slides[NEUTRAL].fog;
        }
        m.per_channel = differ;
        return m;
    }

    const NegCurve curve = NegCurve::of(profile.curve);
    const bool differ = !(same(ch[0], neutral) && same(ch[1], neutral) && same(ch[2], neutral));
    const double print_ev = edit.print_ev;

    if (edit.output == Output::Cinema) {
        if (profile.monochrome) {
            const int dev = std::clamp(int(edit.print_development), 0, 4);
            // The development index doubles as the paper kind, so this relies on kinds 0..4 being
            // the cinema prints in the same order. The clamp keeps it inside both arrays.
            const Paper paper = {0.027, BW_CINEMA_D_MAX[dev], BW_CINEMA_SCALE[dev], std::uint32_t(dev)};
            m.prints[NEUTRAL] =
                PrintChain::new_(curve, neutral.gamma, neutral.shift, neutral.fog, paper, 0.002, 0.84, 1.0, 0.0, print_ev);
            m.per_channel = false;
            return m;
        }
        const double b = 1.4 * clamp01(double(edit.bleach_bypass) / 100.0);
        m.bleach = b;
        const Paper layers[3] = {
            {0.076, 4.113, 0.213, paper::CINEMA_RED},
            {0.07, 4.037, 0.233, paper::CINEMA_GREEN},
            {0.109, 4.093, 0.214, paper::CINEMA_BLUE},
        };
        for (int i = 0; i < 3; ++i)
            m.prints[i] = PrintChain::new_(curve, ch[i].gamma, ch[i].shift, ch[i].fog, layers[i], 0.002, 0.93, 1.0, b, print_ev);
        // The neutral chain borrows the green layer's paper. The three layers have different
        // papers, so per_channel is set here even when the negative's channels agree.
        m.prints[NEUTRAL] = PrintChain::new_(curve, neutral.gamma, neutral.shift, neutral.fog, layers[1], 0.002, 0.93,
                                             1.0, b, print_ev);
        m.per_channel = true;
        return m;
    }

    const bool scan = edit.output == Output::Scan;
    Paper paper;
    paper.d_min = profile.d_min;
    paper.d_max = profile.d_max;
    paper.scale = double(profile.print_gamma) * grade_factor(profile.monochrome, edit.grade) *
                  (scan ? scanner_factor(edit.scanner) : 1.0);
    paper.kind = scan ? paper::SCAN : (profile.monochrome ? paper::BW_PAPER : paper::COLOR_PAPER);
    const double delta = paper.d_max - paper.d_min;
    // Matte flare is sized to cost about 0.4 of maximum density: a range of 2.0 gives 0.0251 −
    // 0.01 = 0.0151, lifting black to about density 1.6.
    const double flare =
        (!scan && edit.surface == params::PaperSurface::Matte) ? std::pow(10.0, -(delta - 0.4)) - std::pow(10.0, -delta) : 0.0;
    // y_at leaves out the paper base, so the target must too: a d_min of 0.1 gives 0.64.
    const double target = 0.74 - paper.d_min;
    m.prints[NEUTRAL] =
        PrintChain::new_(curve, neutral.gamma, neutral.shift, neutral.fog, paper, flare, target, 1.0, 0.0, print_ev);
    // Building three more chains means three more solves, so it happens only when a colour channel
    // differs from neutral.
    if (!profile.monochrome && differ) {
        for (int i = 0; i < 3; ++i)
            m.prints[i] = PrintChain::new_(curve, ch[i].gamma, ch[i].shift, ch[i].fog, paper, flare, target, 1.0, 0.0, print_ev);
        m.per_channel = true;
    }
    return m;
}

}  // namespace film::chain::model
