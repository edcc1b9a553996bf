#pragma once
// Fonts of the window: font files compiled into the program, grouped into
// named families (a family is a list of fonts: a character missing from the
// first comes from the next). Text is rasterised by FreeType at exact
// physical sizes, so the toolkit bakes each (family, size) pair it is asked
// for: a size asked for the first time is drawn this frame with the nearest
// baked one, and baked exactly before the next frame.
//
//   ImGui::PushFont(ctx.fonts().get("bold", 13.0f));   // 13 points
//   ImGui::TextUnformatted("Film");
//   ImGui::PopFont();
//
// The ImFont pointers are valid for the frame in which get() returned them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace window {

// The two families every definition has.
inline constexpr std::string_view PROPORTIONAL = "proportional";
inline constexpr std::string_view MONOSPACE = "monospace";

// One font file held by the program for its whole run (not copied).
struct FontData {
    std::string name;
    std::span<const std::uint8_t> bytes;
};

struct FontDefinitions {
    std::vector<FontData> fonts;
    std::map<std::string, std::vector<std::string>, std::less<>> families;

    // DejaVu Sans for the proportional family, DejaVu Sans Mono for the
    // monospace one.
    static FontDefinitions defaults();
    const FontData* font(std::string_view name) const;
};

class Fonts {
public:
    explicit Fonts(FontDefinitions definitions = FontDefinitions::defaults());

    // New definitions, in force from the next frame.
    void set_definitions(FontDefinitions definitions);
    const FontDefinitions& definitions() const { return m_definitions; }

    // The font of `family` (the proportional one for an unknown name) at
    // `size` points, rounded to half points within 4 to 256. Null only
    // before the shell built the fonts for the first time.
    ImFont* get(std::string_view family, float size);

    // The font and size of text that names none.
    static constexpr float DEFAULT_SIZE = 13.0f;

    // Shell side: whether the atlas must be built again for `pixels_per_point`
    // (new sizes asked, new definitions, another scale), and the build. A
    // build replaces every font, so earlier pointers are invalid after it.
    bool needs_build(float pixels_per_point) const;
    void build(ImFontAtlas& atlas, float pixels_per_point);

    // The (family, size) pairs baked by the last build.
    std::vector<std::pair<std::string, float>> baked() const;

private:
    using Key = std::pair<std::string, float>;
    static float quantise(float size);

    FontDefinitions m_definitions;
    std::set<Key> m_wanted;
    std::map<Key, ImFont*> m_built;
    float m_built_scale = 0.0f;
    bool m_dirty = true;
};

}  // namespace window
