// One pixel's film colour (the processor's film::color_pixel).
#include "colour.glsl"
#include "highlights.glsl"

vec3 colour_pixel(vec3 rgb) {
    float colour = look.colour.x;
    float curve = look.colour.z;
    if (colour <= 0.0 && curve <= 0.0) return neutral(rgb);
    vec3 photo = negative_stock() ? photo3(rgb) : rgb;
    vec3 flat_tone;
    if (mono_stock()) {
        flat_tone = vec3(min_num(layer_exposures(photo).x, 1.0));
    } else {
        flat_tone = clamp01(photo);
    }
    vec3 film = film_render(rgb);
    if (colour >= 1.0) return with_curve(flat_tone, film, curve);
    return with_colour(neutral(photo), flat_tone, film, colour, curve);
}
