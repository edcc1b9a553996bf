// The stored text form of ExportOptions: one parenthesised record of
// "name: value" pairs in the window's persisted-state notation, e.g.
//
//   ExportOptions(format: Jpeg, quality: 95, long_side: Some(2048), ...)
//
// The notation's reader (util/notation) parses any value generically, so
// unknown fields can be skipped whole; the known fields are read strictly.
#include <fmt/format.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "export/options.hpp"
#include "util/notation.hpp"

namespace export_::options {

namespace {

using util::notation::Value;
using util::notation::quote;
using util::notation::float_text;

// Every message gets the same prefix and the field name, so read_field can pass errors from the
// helpers on unchanged.
util::Failure<std::string> bad(std::string_view field, std::string_view why) {
    return util::fail(fmt::format("export options: {} {}", field, why));
}

// Reads digits with optional "_" between them, so "2_048" is 2048, while a sign, a decimal point
// or an exponent is refused. `max` must fit the type the caller casts to.
util::Result<std::uint64_t, std::string> unsigned_of(const Value& v, std::string_view field, std::uint64_t max) {
    if (v.kind != Value::Kind::Number) return bad(field, "must be a whole number");
    std::string digits;
    for (char c : v.text)
        if (c != '_') digits += c;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return bad(field, "must be a whole number");
    if (digits.size() > 20) return bad(field, "is too large");
    // A 20-digit number can still overflow, but strtoull then returns its largest value, which is
    // above the limits passed in this file and so is refused below.
    const unsigned long long n = std::strtoull(digits.c_str(), nullptr, 10);
    if (n > max) return bad(field, "is too large");
    return static_cast<std::uint64_t>(n);
}

util::Result<bool, std::string> bool_of(const Value& v, std::string_view field) {
    if (v.kind == Value::Kind::Ident && !v.has_args && v.text == "true") return true;
    if (v.kind == Value::Kind::Ident && !v.has_args && v.text == "false") return false;
    return bad(field, "must be true or false");
}

// An identifier without arguments, exactly as written.
util::Result<std::string, std::string> ident_of(const Value& v, std::string_view field) {
    if (v.kind != Value::Kind::Ident || v.has_args) return bad(field, "must be a bare identifier");
    return v.text;
}

// None, or Some with one argument.
util::Result<const Value*, std::string> option_of(const Value& v, std::string_view field) {
    // Success with a null pointer means None, which differs from a failure. Callers therefore test
    // the result first and the pointer second.
    if (v.kind == Value::Kind::Ident && !v.has_args && v.text == "None") return static_cast<const Value*>(nullptr);
    // item_names runs parallel to items, and a named argument such as Some(x: 1) is refused. The
    // returned pointer points into `v`, so it is valid only as long as `v` is.
    if (v.kind == Value::Kind::Ident && v.has_args && v.text == "Some" && v.items.size() == 1 &&
        v.item_names[0].empty())
        return &v.items[0];
    return bad(field, "must be None or Some(...)");
}

// Stores one field into `o`, and only once its value has been read in full. Ranges are limited by
// the field's type alone; the narrower ones come from migrated().
util::Result<void, std::string> read_field(ExportOptions& o, std::string_view name, const Value& v) {
    if (name == "format") {
        auto id = ident_of(v, name);
        if (!id) return util::fail(id.error());
        if (*id == "Jpeg") o.format = ExportFormat::Jpeg;
        else if (*id == "Tiff16") o.format = ExportFormat::Tiff16;
        else return bad(name, "must be Jpeg or Tiff16");
    } else if (name == "quality") {
        // The limit is what the 8-bit field can hold, so 300 fails here, while 20 is accepted and
        // is raised to 60 only by migrated().
        auto n = unsigned_of(v, name, 255);
        if (!n) return util::fail(n.error());
        o.quality = static_cast<std::uint8_t>(*n);
    } else if (name == "long_side") {
        auto opt = option_of(v, name);
        if (!opt) return util::fail(opt.error());
        // An explicit None has to clear the field, since `o` starts from the defaults and a
        // default may hold a value, as color_space does.
        if (!*opt) {
            o.long_side.reset();
        } else {
            auto n = unsigned_of(**opt, name, 0xFFFFFFFFu);
            if (!n) return util::fail(n.error());
            o.long_side = static_cast<std::uint32_t>(*n);
        }
    } else if (name == "template") {
        if (v.kind != Value::Kind::String) return bad(name, "must be a quoted string");
        o.template_ = v.text;
    } else if (name == "folder") {
        auto opt = option_of(v, name);
        if (!opt) return util::fail(opt.error());
        if (!*opt) {
            o.folder.reset();
        } else {
            if ((*opt)->kind != Value::Kind::String) return bad(name, "must be Some with a quoted string");
            o.folder = (*opt)->text;
        }
    } else if (name == "clean_exif" || name == "instagram") {
        auto b = bool_of(v, name);
        // `!b` asks whether reading failed, not whether the value is false; the value itself is
        // `*b`.
        if (!b) return util::fail(b.error());
        (name == "clean_exif" ? o.clean_exif : o.instagram) = *b;
    } else if (name == "color_space") {
        auto opt = option_of(v, name);
        if (!opt) return util::fail(opt.error());
        if (!*opt) {
            o.color_space.reset();
        } else {
            auto id = ident_of(**opt, name);
            if (!id) return util::fail(id.error());
            // The name is looked up exactly as written, because ident_of does not change its
            // letter case.
            auto space = color_space::from_text(*id);
            if (!space) return bad(name, "must be one of Srgb, DisplayP3, AdobeRgb, ProPhoto, Original");
            o.color_space = *space;
        }
    } else if (name == "dpi") {
        auto n = unsigned_of(v, name, 0xFFFFFFFFu);
        if (!n) return util::fail(n.error());
        o.dpi = static_cast<std::uint32_t>(*n);
    } else if (name == "canvas") {
        auto id = ident_of(v, name);
        if (!id) return util::fail(id.error());
        auto c = instagram::canvas_from_text(*id);
        if (!c) return bad(name, "must be portrait3x4 or portrait4x5");
        o.canvas = *c;
    } else if (name == "background") {
        auto id = ident_of(v, name);
        if (!id) return util::fail(id.error());
        auto b = instagram::background_from_text(*id);
        if (!b) return bad(name, "must be white or black");
        o.background = *b;
    } else if (name == "border") {
        if (v.kind != Value::Kind::Number) return bad(name, "must be a number");
        std::string t = v.text;
        std::erase(t, '_');
        // Handled by name before the number parsing, so a stored NaN is read back as NaN.
        if (t == "NaN") {
            o.border = std::numeric_limits<float>::quiet_NaN();
        } else {
            char* end = nullptr;
            const float f = std::strtof(t.c_str(), &end);
            // `*end` catches leftover characters, as in "4.0x". The empty text needs its own test
            // because strtof would stop at its terminator and the result would pass as 0.
            if (t.empty() || *end) return bad(name, "must be a number");
            o.border = f;
        }
    }
    // A name that matched no branch also ends here as a success, which is how unknown fields are
    // skipped.
    return {};
}

}  // namespace

// Each field of the record is written, including those still at their default. The names here must
// stay the ones read_field compares with, or a renamed field would be skipped on reading and fall
// back to its default without an error.
std::string to_text(const ExportOptions& o) {
    std::string long_side = o.long_side ? fmt::format("Some({})", *o.long_side) : "None";
    std::string folder = o.folder ? fmt::format("Some({})", quote(*o.folder)) : "None";
    std::string space = o.color_space ? fmt::format("Some({})", color_space::to_text(*o.color_space)) : "None";
    return fmt::format(
        "ExportOptions(format: {}, quality: {}, long_side: {}, template: {}, folder: {}, clean_exif: {}, "
        "color_space: {}, dpi: {}, instagram: {}, canvas: {}, background: {}, border: {})",
        o.format == ExportFormat::Tiff16 ? "Tiff16" : "Jpeg", o.quality, long_side, quote(o.template_), folder,
        o.clean_exif, space, o.dpi, o.instagram, instagram::to_text(o.canvas), instagram::to_text(o.background),
        float_text(o.border));
}

// Text that does not parse gets the same prefix as the field errors; from_value does the rest.
util::Result<ExportOptions, std::string> from_text(std::string_view text) {
    auto v = util::notation::parse(text);
    if (!v) return util::fail("export options: " + v.error());
    return from_value(*v);
}

util::Result<ExportOptions, std::string> from_value(const util::notation::Value& value) {
    const Value* record = util::notation::record_of(value, "ExportOptions");
    if (!record) return util::fail(std::string("export options: not a record"));
    // Starting from the defaults is what fills in missing fields: a record without color_space
    // gets Srgb, while "color_space: None" leaves it unset.
    ExportOptions o;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < record->items.size(); ++i) {
        const std::string& name = record->item_names[i];
        if (name.empty()) return util::fail(std::string("export options: a field has no name"));
        // The check comes before read_field, so an unknown field given twice fails too, although
        // one given once is skipped.
        if (!seen.insert(name).second) return util::fail(fmt::format("export options: {} is given twice", name));
        // The first bad field ends the reading, and the partly filled record is dropped with it.
        if (auto r = read_field(o, name, record->items[i]); !r) return util::fail(r.error());
    }
    return o;
}

}  // namespace export_::options
