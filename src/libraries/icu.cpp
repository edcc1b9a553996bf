// ICU: case mapping, character classes and UTF-16 to UTF-8 for style names, search and the camera line.
#include "libraries/stubs.hpp"

// ICU 72 names its calls with its version (u_toupper_72, icu_72::UnicodeString),
// as its file name does; the C++ ones by their linker names.

#define KAVRIK_ICU_CALLS(X) \
    X(_ZN6icu_7213UnicodeString7toLowerERKNS_6LocaleE) \
    X(_ZN6icu_7213UnicodeString7toLowerEv) \
    X(_ZN6icu_7213UnicodeString7toUpperERKNS_6LocaleE) \
    X(_ZN6icu_7213UnicodeString8fromUTF8ENS_11StringPieceE) \
    X(_ZN6icu_7213UnicodeStringD1Ev) \
    X(_ZN6icu_726Locale7getRootEv) \
    X(_ZNK6icu_7213UnicodeString11moveIndex32Eii) \
    X(_ZNK6icu_7213UnicodeString8char32AtEi) \
    X(u_charType_72) \
    X(u_hasBinaryProperty_72) \
    X(u_isUWhiteSpace_72) \
    X(u_strToUTF8WithSub_72) \
    X(u_toupper_72) \
    X(utf8_prevCharSafeBody_72)

#define KAVRIK_ICU_STUB(name) KAVRIK_LIBRARY_STUB(icu, name)
KAVRIK_LIBRARY_TABLE(icu, "libicuuc.so.72", KAVRIK_ICU_CALLS, KAVRIK_ICU_STUB)
