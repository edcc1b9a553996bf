#include "app/widgets/typing.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/widgets/slider.hpp"

namespace app::widgets::typing {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Trimmed, "," as ".", "−" as "-", no "+".
std::string cleaned(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 3) == "−") {
            out += '-';
            i += 2;
        } else if (text[i] == ',') {
            out += '.';
        } else if (text[i] != '+') {
            out += text[i];
        }
    }
    return out;
}

::window::Id typed_id() { return ::window::id_of("typed"); }

}  // namespace

void commit(::window::Memory& memory, Typed typed) {
    memory.remove(::window::id_of("typing"));
    memory.insert(typed_id(), std::move(typed));
}

std::optional<Typed> take(::window::Memory& memory) { return memory.take<Typed>(typed_id()); }

bool put(const settings::Spec& row, film::params::FilmParams& params, std::string_view text) {
    if (std::holds_alternative<settings::Number>(row.kind) || std::holds_alternative<settings::Int>(row.kind))
        return bool(row.set(params, row.key, cleaned(text)));
    const auto* slider = std::get_if<settings::Slider>(&row.kind);
    if (slider == nullptr || slider->set == nullptr) return false;
    if (slider->iso_scale) {
        const std::optional<double> iso = settings::parse_number(cleaned(text));
        if (!iso || !std::isfinite(float(*iso))) return false;
        const double clamped = std::clamp(*iso, 50.0, 3200.0);
        slider->set(params, float(20.0 * std::log2(clamped / 100.0)));
        return true;
    }
    const std::optional<float> value = slider::read_in(slider->read_out, text);
    if (!value) return false;
    slider->set(params, std::clamp(*value, 0.0f, 100.0f));
    return true;
}

}  // namespace app::widgets::typing
