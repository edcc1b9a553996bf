// The notes, in stock order (ravev has none). Each text is the first
// paragraph of its section in docs/research/film; a test holds them equal.
#include "suggest/guidance.hpp"

#include <array>

namespace suggest::guidance {

namespace {

// One row per stock except the one at index 0, hence COUNT - 1. The four notes of a row go by
// position: colour, people, landscape, contrast. An empty {} holds the place of an absent note, as
// for colour in the black-and-white rows; dropping it would slide the later notes into the wrong
// slots. A missing row at the end compiles silently as four empty notes, while a row too many does
// not compile. The verdict gives a direction, not a mark for quality: under contrast, Velvia 50 is
// Plus for high contrast and Portra 400 Minus for low.
constexpr std::array<Guidance, film::stock::COUNT - 1> GUIDANCE = {{
    // portra400
    {
        {"Portra 400 renders colour with moderate saturation and a slightly warm balance. It was designed "
         "to keep colours believable rather than striking, so a scene's palette comes through much as it "
         "was.",
         "colour.md", "Kodak Portra 400", Verdict::Neutral},
        {"Portra 400 was made for portraits: skin renders smooth and natural, with gentle transitions into"
         " the highlights and little risk of red or orange faces.",
         "people.md", "Kodak Portra 400", Verdict::Plus},
        {"Portra 400 renders landscapes faithfully, holding bright skies and deep shade, but without the "
         "punch that saturated films give foliage and sky.",
         "landscape.md", "Kodak Portra 400", Verdict::Neutral},
        {"Portra 400 has a low-contrast curve with very wide latitude: it holds detail in bright skies and"
         " deep shade at once.",
         "contrast.md", "Kodak Portra 400", Verdict::Minus},
    },
    // ektar100
    {
        {"Ektar 100 is the most saturated colour negative in the set. Primaries are vivid and clean, blues"
         " and reds especially, with very fine grain that keeps the colour crisp.",
         "colour.md", "Kodak Ektar 100", Verdict::Plus},
        {"Ektar 100's saturation pushes skin towards red and magenta, and its crisp rendering shows every "
         "blemish. It is not a portrait film.",
         "people.md", "Kodak Ektar 100", Verdict::Minus},
        {"Ektar 100's saturation and very fine grain suit landscapes: skies, foliage and sunsets come out "
         "vivid and sharp.",
         "landscape.md", "Kodak Ektar 100", Verdict::Plus},
        {"Ektar 100 has the normal contrast of a colour negative; its look comes from colour, not tone.",
         "contrast.md", "Kodak Ektar 100", Verdict::Neutral},
    },
    // kodachrome64
    {
        {"Kodachrome 64 has rich, deep colour, dense reds and blues, but a restrained palette overall: it "
         "is colourful where the scene is colourful and does not lift pale colours much.",
         "colour.md", "Kodak Kodachrome 64", Verdict::Neutral},
        {"Kodachrome 64 renders skin warmly and with character, but its contrast is strong, so it flatters"
         " faces only in soft light.",
         "people.md", "Kodak Kodachrome 64", Verdict::Neutral},
        {"Kodachrome 64 gives landscapes deep blue skies and rich reds, but its short range loses the "
         "highlights or the shadows in harsh light.",
         "landscape.md", "Kodak Kodachrome 64", Verdict::Neutral},
        {"Kodachrome 64 is a high-contrast slide film with a short exposure range: dense shadows and "
         "bright, quickly clipping highlights.",
         "contrast.md", "Kodak Kodachrome 64", Verdict::Plus},
    },
    // trix400
    {
        {},
        {"Tri-X 400 gives skin the classic, gritty look of reportage: expressive in documentary work, less"
         " forgiving in close portraits.",
         "people.md", "Kodak Tri-X 400", Verdict::Neutral},
        {"Tri-X 400 renders landscapes with strong grain and classic tones; skies stay light without a "
         "filter.",
         "landscape.md", "Kodak Tri-X 400", Verdict::Neutral},
        {"Tri-X 400 has the normal contrast of a black-and-white negative; its grain and toe give it bite "
         "rather than a steep curve.",
         "contrast.md", "Kodak Tri-X 400", Verdict::Neutral},
    },
    // hp5plus400
    {
        {},
        {"HP5 Plus 400 renders skin with a broad, forgiving tonal scale and visible but even grain.",
         "people.md", "Ilford HP5 Plus 400", Verdict::Neutral},
        {"HP5 Plus 400 renders landscapes with a broad tonal scale; its grain shows in smooth skies.",
         "landscape.md", "Ilford HP5 Plus 400", Verdict::Neutral},
        {"HP5 Plus 400 has normal, even contrast and a forgiving latitude.",
         "contrast.md", "Ilford HP5 Plus 400", Verdict::Neutral},
    },
    // acros100
    {
        {},
        {"Acros 100 II renders skin smoothly with very fine grain; its panchromatic response keeps lips "
         "and skin at natural greys.",
         "people.md", "Fujifilm Acros 100 II", Verdict::Neutral},
        {"Acros 100 II's very fine grain and its good behaviour in long exposures serve landscape work, "
         "with natural greys for greens and blues.",
         "landscape.md", "Fujifilm Acros 100 II", Verdict::Neutral},
        {"Acros 100 II has normal contrast with clean highlights.",
         "contrast.md", "Fujifilm Acros 100 II", Verdict::Neutral},
    },
    // velvia50
    {
        {"Velvia 50 is a high-saturation slide film. Greens, blues and warm light come out far more vivid "
         "than the eye saw them, and subtle colours become bold.",
         "colour.md", "Fujifilm Velvia 50", Verdict::Plus},
        {"Velvia 50 exaggerates reds and contrast and turns skin ruddy. It is a poor choice for people.",
         "people.md", "Fujifilm Velvia 50", Verdict::Minus},
        {"Velvia 50 is the classic landscape slide film: vivid greens and blues, deep skies and strong "
         "colour in low sun.",
         "landscape.md", "Fujifilm Velvia 50", Verdict::Plus},
        {"Velvia 50 has high contrast and a narrow latitude: shadows go deep and highlights clip early.",
         "contrast.md", "Fujifilm Velvia 50", Verdict::Plus},
    },
    // pro400h
    {
        {"Pro 400H gives soft, pastel colour with a cool, slightly green-leaning balance. Strong colours "
         "are muted and highlights turn airy.",
         "colour.md", "Fujifilm Pro 400H", Verdict::Minus},
        {"Pro 400H renders skin softly and cleanly, with pastel tones that wedding and portrait "
         "photographers have long favoured.",
         "people.md", "Fujifilm Pro 400H", Verdict::Plus},
        {"Pro 400H renders landscapes in soft, airy pastels; greens lean cool and skies light.",
         "landscape.md", "Fujifilm Pro 400H", Verdict::Neutral},
        {"Pro 400H has soft contrast and a wide latitude that forgives overexposure especially well.",
         "contrast.md", "Fujifilm Pro 400H", Verdict::Minus},
    },
    // gold200
    {
        {"Gold 200 is a warm consumer film with moderate saturation that favours yellows and reds. It adds"
         " warmth more than colour.",
         "colour.md", "Kodak Gold 200", Verdict::Neutral},
        {"Gold 200 gives skin a warm, pleasant cast, though with less refinement than the portrait films.",
         "people.md", "Kodak Gold 200", Verdict::Neutral},
        {"Gold 200 gives landscapes a warm, summery cast with moderate colour.",
         "landscape.md", "Kodak Gold 200", Verdict::Neutral},
        {"Gold 200 has a soft, forgiving curve made for simple cameras and mixed light.",
         "contrast.md", "Kodak Gold 200", Verdict::Minus},
    },
    // tmax400
    {
        {},
        {"T-Max 400 renders skin with fine grain and a long tonal scale: smooth, if somewhat clinical.",
         "people.md", "Kodak T-Max 400", Verdict::Neutral},
        {"T-Max 400 renders landscapes with fine grain and a long scale of greys that holds detail in "
         "skies.",
         "landscape.md", "Kodak T-Max 400", Verdict::Neutral},
        {"T-Max 400 has a long, straight tonal scale with less contrast than the traditional "
         "black-and-white films.",
         "contrast.md", "Kodak T-Max 400", Verdict::Minus},
    },
    // vision250d
    {
        {"Vision3 250D is a cinema negative made to be graded: straight from the scan its colour is low in"
         " saturation, so that the grade, not the film, decides the look.",
         "colour.md", "Kodak Vision3 250D", Verdict::Minus},
        {"Vision3 250D renders skin naturally and holds a wide range of light on faces, but its flat "
         "colour needs a grade before it flatters.",
         "people.md", "Kodak Vision3 250D", Verdict::Neutral},
        {"Vision3 250D holds a very wide range of light in a landscape, but gives it flat, muted colour "
         "until it is graded.",
         "landscape.md", "Kodak Vision3 250D", Verdict::Neutral},
        {"Vision3 250D has the low contrast and very wide latitude of a cinema negative, made to be "
         "graded.",
         "contrast.md", "Kodak Vision3 250D", Verdict::Minus},
    },
    // orthoplus80
    {
        {},
        {"Ortho Plus 80 does not see red: lips and skin turn dark and blemishes stand out. It rarely "
         "flatters people.",
         "people.md", "Ilford Ortho Plus 80", Verdict::Minus},
        {"Ortho Plus 80 renders blue skies pale, often white, and reds and warm foliage dark: a "
         "distinctive look, not a general one.",
         "landscape.md", "Ilford Ortho Plus 80", Verdict::Neutral},
        {"Ortho Plus 80 has normal contrast; its look comes from its colour blindness, not its curve.",
         "contrast.md", "Ilford Ortho Plus 80", Verdict::Neutral},
    },
    // doublex5222
    {
        {},
        {"Double-X 5222 gives faces the contrasty, classic look of black-and-white cinema.",
         "people.md", "Kodak Double-X 5222", Verdict::Neutral},
        {"Double-X 5222 gives landscapes the contrasty tones of black-and-white cinema.",
         "landscape.md", "Kodak Double-X 5222", Verdict::Neutral},
        {"Double-X 5222 has normal contrast for a cinema black-and-white negative, with a classic, punchy "
         "print.",
         "contrast.md", "Kodak Double-X 5222", Verdict::Neutral},
    },
    // cinestill800t
    {
        {"CineStill 800T is a tungsten-balanced cinema negative without its anti-halation layer. Colour is"
         " moderate; daylight turns cool, and bright lights gain a red glow.",
         "colour.md", "CineStill 800T", Verdict::Neutral},
        {},
        {},
        {"CineStill 800T has the normal contrast of a colour negative; its look comes from its tungsten "
         "balance and its halation.",
         "contrast.md", "CineStill 800T", Verdict::Neutral},
    },
}};

}  // namespace

// Finds a stock's row by position alone; nothing in a row names its stock except the comment above
// it. A change to the stock order therefore has to be made in the table too, or films silently get
// each other's notes. The pointer leads into a constant table that lives as long as the program,
// so callers neither free nor copy it. A non-null result does not promise four notes: the row for
// trix400 has an empty first slot and the one for cinestill800t two empty middle slots, so each
// note has to be checked before its text is shown.
const Guidance* of(film::stock::Stock stock) {
    // Positions start at 0 with the stock that has no notes, so they run one ahead of the rows:
    // index 1 belongs to the portra400 row at 0, index 4 to the trix400 row at 3.
    const std::size_t i = film::stock::index(stock);
    // Index 0 has to be turned away before the subtraction below, because i is unsigned and 0 - 1
    // would wrap to a huge number. The upper test is > and not >=, since an index equal to the
    // table's size still names the last row. An index beyond that gets null, the same answer as a
    // stock without notes, so callers cannot tell the two apart.
    if (i == 0 || i > GUIDANCE.size()) return nullptr;
    // After the check i lies between 1 and the table's size, so i - 1 is a valid row and the
    // unchecked [] is enough.
    return &GUIDANCE[i - 1];
}

}  // namespace suggest::guidance
