// FreeType: the interface toolkit's glyphs, when the window builds its fonts.
#include "libraries/stubs.hpp"

// FT_New_Library makes a library object without any modules, so FT_Add_Default_Modules has to
// follow it before a face can be opened. FT_Done_Library is the release that pairs with it.
#define KAVRIK_FREETYPE_CALLS(X) \
    X(FT_Add_Default_Modules) \
    X(FT_Done_Face) \
    X(FT_Done_Library) \
    X(FT_Get_Char_Index) \
    X(FT_GlyphSlot_Embolden) \
    X(FT_GlyphSlot_Oblique) \
    X(FT_Load_Glyph) \
    X(FT_New_Library) \
    X(FT_New_Memory_Face) \
    X(FT_Render_Glyph) \
    X(FT_Request_Size) \
    X(FT_Select_Charmap)

#define KAVRIK_FREETYPE_STUB(name) KAVRIK_LIBRARY_STUB(freetype, name)
KAVRIK_LIBRARY_TABLE(freetype, "libfreetype.so.6", KAVRIK_FREETYPE_CALLS, KAVRIK_FREETYPE_STUB)
