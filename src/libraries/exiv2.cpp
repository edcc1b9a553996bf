// Exiv2 (and expat): a photo's EXIF and XMP, and the EXIF block of an export.
#include "libraries/stubs.hpp"

// C++ calls, by their linker names: Exiv2 Value::create, ExifParser::decode
// and ::encode, ExifData::add, ExifKey, ImageFactory::open, LogMsg, XmpParser.

#define KAVRIK_EXIV2_CALLS(X) \
    X(_ZN5Exiv210ExifParser6decodeERNS_8ExifDataEPKhj) \
    X(_ZN5Exiv210ExifParser6encodeERSt6vectorIhSaIhEEPKhjNS_9ByteOrderERKNS_8ExifDataE) \
    X(_ZN5Exiv210enableBMFFEb) \
    X(_ZN5Exiv212ImageFactory4openERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEb) \
    X(_ZN5Exiv25Value6createENS_6TypeIdE) \
    X(_ZN5Exiv26LogMsg10setHandlerEPFviPKcE) \
    X(_ZN5Exiv26LogMsg8setLevelENS0_5LevelE) \
    X(_ZN5Exiv27ExifKeyC1EtRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE) \
    X(_ZN5Exiv27ExifKeyD1Ev) \
    X(_ZN5Exiv28ExifData3addERKNS_7ExifKeyEPKNS_5ValueE) \
    X(_ZN5Exiv29XmpParser10initializeEPFvPvbES1_) \
    X(_ZNK5Exiv25Image9byteOrderEv)

#define KAVRIK_EXIV2_STUB(name) KAVRIK_LIBRARY_STUB(exiv2, name)
KAVRIK_LIBRARY_TABLE(exiv2, "libexiv2.so.27", KAVRIK_EXIV2_CALLS, KAVRIK_EXIV2_STUB)
