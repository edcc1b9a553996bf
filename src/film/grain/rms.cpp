/*
 * Predicts the variance of a layer's noise from its kernels, without making any noise. The net
 * filter of an octave is held as a weighted sum of separable kernels, each stored as the one list
 * of taps used on both axes. layer_variance grows that list through sharpening and optics in turn,
 * variance reduces it to a number, and the octaves are summed as independent noise.
 */
#include "film/grain/rms.hpp"

namespace film::grain::rms {

namespace {

void append(Terms& into, Terms&& more) {
    for (Term& t : more) into.push_back(std::move(t));
}

double inner_centred(const std::vector<double>& a, const std::vector<double>& b) {
    const std::vector<double>& lo = a.size() <= b.size() ? a : b;
    const std::vector<double>& hi = a.size() <= b.size() ? b : a;
    // Both lists have odd lengths, so this offset lines up their centres: one tap against five
    // starts at index 2.
    const std::size_t off = (hi.size() - lo.size()) / 2;
    double s = 0.0;
    for (std::size_t i = 0; i < lo.size(); ++i) s += lo[i] * hi[off + i];
    return s;
}

}  // namespace

std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
    // Without this, two empty lists would make the unsigned size below wrap around.
    if (a.empty() || b.empty()) return {};
    std::vector<double> out(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
    return out;
}

Terms through(const Terms& terms, const noise::Kernel& k) {
    const std::vector<double> kd(k.begin(), k.end());
    Terms out;
    out.reserve(terms.size());
    for (const Term& t : terms) out.push_back(Term{t.weight, convolve(t.taps, kd)});
    return out;
}

Terms scaled(const Terms& terms, double factor) {
    Terms out = terms;
    for (Term& t : out) t.weight *= factor;
    return out;
}

// Unit white noise leaves a filter with the sum of its squared taps as variance. Expanding that
// square gives every pair of terms, and a separable pair's inner product is the one-axis product
// squared. Weights 1.5 on [1] and -0.5 on [0.25, 0.5, 0.25] give 2.25 - 0.375 + 0.035 = 1.91.
double variance(const Terms& terms) {
    double e = 0.0;
    for (const Term& a : terms)
        for (const Term& b : terms) {
            const double ip = inner_centred(a.taps, b.taps);
            e += a.weight * b.weight * ip * ip;
        }
    return e;
}

double layer_variance(const plan::LayerPlan& layer) {
    double total = 0.0;
    for (const plan::Octave& oct : layer.octaves) {
        Terms terms{Term{1.0, std::vector<double>(oct.kernel.begin(), oct.kernel.end())}};
        if (layer.sharpen) {
            const double w = layer.sharpen->weight;
            Terms next = scaled(terms, 1.0 + w);
            // An unsharp mask is (1 + w) × v - w × blurred v, so the list doubles; terms must stay
            // intact until both halves are built.
            append(next, scaled(through(terms, layer.sharpen->kernel), -w));
            terms = std::move(next);
        }
        switch (layer.optics.kind) {
            case plan::OpticsKind::none:
                break;
            case plan::OpticsKind::print:
                terms = through(terms, layer.optics.print);
                break;
            case plan::OpticsKind::scan: {
                const double a = layer.optics.amount;
                const Terms t1 = through(terms, layer.optics.spot);
                Terms next = scaled(t1, 1.0 + a);
                append(next, scaled(through(t1, layer.optics.wide), -a));
                terms = std::move(next);
                break;
            }
        }
        const double amp = layer.octaves.empty() ? 0.0 : double(oct.amp);
        total += amp * amp * variance(terms);
    }
    const double g = layer.gain;
    return total * g * g;
}

}  // namespace film::grain::rms
