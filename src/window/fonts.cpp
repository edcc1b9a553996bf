#include "window/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <imgui.h>
#include <imgui_freetype.h>

#include "diag/diag.hpp"
#include "util/embed.hpp"

KAVRIK_EMBED(kavrik_font_dejavu_sans, KAVRIK_FONT_DEJAVU_SANS)
KAVRIK_EMBED(kavrik_font_dejavu_mono, KAVRIK_FONT_DEJAVU_MONO)

namespace window {

namespace {

// What the interface writes: Latin letters with their accents, general
// punctuation (quotes, dashes, the ellipsis), the minus sign, the florin of
// apertures, arrows and the key symbols of shortcuts, a few marks.
constexpr ImWchar GLYPH_RANGES[] = {
    0x0020, 0x017F,  // Basic Latin, Latin-1, Latin Extended-A
    0x0192, 0x0192,  // ƒ
    0x2000, 0x206F,  // general punctuation
    0x20AC, 0x20AC,  // €
    0x2190, 0x21FF,  // arrows, ⇧
    0x2212, 0x2212,  // −
    0x2303, 0x2303,  // ⌃
    0x2318, 0x2318,  // ⌘
    0x2325, 0x2325,  // ⌥
    0x232B, 0x232B,  // ⌫
    0x23CE, 0x23CE,  // ⏎
    0x23F4, 0x23F7,  // ⏴⏵⏶⏷, the arrow keys of shortcuts
    0x25A0, 0x25FF,  // geometric shapes
    0x2713, 0x2715,  // ✓ ✔ ✕
    0,
};

// Characters the interface writes that few fonts carry, each with the
// geometric shape that stands in for it where no font of the family has it.
constexpr std::pair<ImWchar, ImWchar> STAND_INS[] = {
    {0x23F4, 0x25C2},  // ⏴ as ◂
    {0x23F5, 0x25B8},  // ⏵ as ▸
    {0x23F6, 0x25B4},  // ⏶ as ▴
    {0x23F7, 0x25BE},  // ⏷ as ▾
};

void add_stand_ins(ImFont& font) {
    for (const auto& [wanted, shape] : STAND_INS) {
        if (font.FindGlyphNoFallback(wanted) == nullptr && font.FindGlyphNoFallback(shape) != nullptr)
            font.AddRemapChar(wanted, shape);
    }
}

}  // namespace

FontDefinitions FontDefinitions::defaults() {
    FontDefinitions d;
    d.fonts.push_back({"DejaVu Sans", KAVRIK_EMBEDDED(kavrik_font_dejavu_sans)});
    d.fonts.push_back({"DejaVu Sans Mono", KAVRIK_EMBEDDED(kavrik_font_dejavu_mono)});
    d.families.emplace(std::string(PROPORTIONAL), std::vector<std::string>{"DejaVu Sans"});
    d.families.emplace(std::string(MONOSPACE), std::vector<std::string>{"DejaVu Sans Mono", "DejaVu Sans"});
    return d;
}

const FontData* FontDefinitions::font(std::string_view name) const {
    auto it = std::find_if(fonts.begin(), fonts.end(), [&](const FontData& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

Fonts::Fonts(FontDefinitions definitions) : m_definitions(std::move(definitions)) {
    m_wanted.insert({std::string(PROPORTIONAL), DEFAULT_SIZE});
}

void Fonts::set_definitions(FontDefinitions definitions) {
    m_definitions = std::move(definitions);
    std::erase_if(m_wanted, [&](const Key& k) { return !m_definitions.families.contains(k.first); });
    m_wanted.insert({std::string(PROPORTIONAL), DEFAULT_SIZE});
    m_dirty = true;
}

float Fonts::quantise(float size) {
    if (!std::isfinite(size)) size = DEFAULT_SIZE;
    return std::round(std::clamp(size, 4.0f, 256.0f) * 2.0f) / 2.0f;
}

ImFont* Fonts::get(std::string_view family, float size) {
    if (!m_definitions.families.contains(family)) family = PROPORTIONAL;
    Key key{std::string(family), quantise(size)};
    if (auto it = m_built.find(key); it != m_built.end()) return it->second;
    if (m_wanted.insert(key).second) m_dirty = true;
    // Until the next build: the closest size of the family, else of any family.
    ImFont* best = nullptr;
    float best_gap = 0.0f;
    bool best_same_family = false;
    for (const auto& [k, font] : m_built) {
        bool same = k.first == key.first;
        float gap = std::abs(k.second - key.second);
        if (best == nullptr || (same && !best_same_family) || (same == best_same_family && gap < best_gap)) {
            best = font;
            best_gap = gap;
            best_same_family = same;
        }
    }
    return best;
}

bool Fonts::needs_build(float pixels_per_point) const { return m_dirty || pixels_per_point != m_built_scale; }

void Fonts::build(ImFontAtlas& atlas, float pixels_per_point) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    m_built.clear();
    for (const Key& key : m_wanted) {
        const auto& names = m_definitions.families.find(key.first)->second;
        ImFont* made = nullptr;
        for (const std::string& name : names) {
            const FontData* data = m_definitions.font(name);
            if (data == nullptr || data->bytes.empty()) continue;
            ImFontConfig config;
            config.FontDataOwnedByAtlas = false;
            config.MergeMode = made != nullptr;
            std::snprintf(config.Name, sizeof(config.Name), "%s %.1f", name.c_str(), double(key.second));
            ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data->bytes.data()),
                                                      int(data->bytes.size()), key.second * pixels_per_point,
                                                      &config, GLYPH_RANGES);
            if (made == nullptr) made = font;
        }
        if (made != nullptr) m_built.emplace(key, made);
    }
    if (m_built.empty() || !atlas.Build()) {
        // Our own font files failed to load: the toolkit's built-in font
        // keeps the window readable.
        diag::log("window: the fonts could not be built; using the built-in font");
        atlas.Clear();
        m_built.clear();
        ImFontConfig config;
        config.SizePixels = DEFAULT_SIZE * pixels_per_point;
        ImFont* font = atlas.AddFontDefault(&config);
        atlas.Build();
        for (const Key& key : m_wanted) m_built.emplace(key, font);
    }
    for (auto& [key, font] : m_built) add_stand_ins(*font);
    m_built_scale = pixels_per_point;
    m_dirty = false;
}

std::vector<std::pair<std::string, float>> Fonts::baked() const {
    std::vector<std::pair<std::string, float>> out;
    for (const auto& [key, font] : m_built) out.push_back(key);
    return out;
}

}  // namespace window
