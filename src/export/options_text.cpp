// The stored text form of ExportOptions: one parenthesised record of
// "name: value" pairs in the window's persisted-state notation, e.g.
//
//   ExportOptions(format: Jpeg, quality: 95, long_side: Some(2048), ...)
//
// The reader parses any value of the notation generically (so unknown
// fields can be skipped whole), then reads the known fields strictly.
#include <fmt/format.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "export/options.hpp"

namespace export_::options {

namespace {

// A value of the notation.
struct Value {
    enum class Kind : std::uint8_t {
        Ident,   // a bare identifier, maybe with arguments: Some(3), Jpeg, true
        Number,  // an integer or floating-point number, as written
        String,  // a quoted string, unescaped
        Group,   // ( ... ) or [ ... ] without a name before it
    };
    Kind kind = Kind::Ident;
    std::string text;                     // identifier, number text or string
    bool has_args = false;                // Ident followed by "(...)"
    std::vector<Value> items;             // arguments or group items (values)
    std::vector<std::string> item_names;  // field names for "name: value" items ("" when none)
};

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    util::Result<Value, std::string> value() {
        skip_space();
        if (at_end()) return fail("a value is missing");
        const char c = m_text[m_at];
        if (c == '"') return string();
        if (c == '(' || c == '[') {
            Value v;
            v.kind = Value::Kind::Group;
            if (auto r = items(v); !r) return util::fail(r.error());
            return v;
        }
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) return number();
        if (is_ident_start(c)) {
            Value v;
            v.kind = Value::Kind::Ident;
            while (!at_end() && is_ident_char(m_text[m_at])) v.text += m_text[m_at++];
            if (v.text == "inf" || v.text == "NaN") {
                v.kind = Value::Kind::Number;
                return v;
            }
            skip_space();
            if (!at_end() && m_text[m_at] == '(') {
                v.has_args = true;
                if (auto r = items(v); !r) return util::fail(r.error());
            }
            return v;
        }
        return fail(fmt::format("unexpected character '{}'", c));
    }

    void skip_space() {
        while (!at_end()) {
            const char c = m_text[m_at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++m_at;
            } else if (c == '/' && m_at + 1 < m_text.size() && m_text[m_at + 1] == '/') {
                while (!at_end() && m_text[m_at] != '\n') ++m_at;
            } else {
                break;
            }
        }
    }
    bool at_end() const { return m_at >= m_text.size(); }

private:
    static bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

    util::Failure<std::string> fail(std::string why) const {
        return util::fail(fmt::format("{} at offset {}", why, m_at));
    }

    // "(" or "[", then items separated by commas (a trailing comma allowed),
    // each a value or "name: value", then the matching closer.
    util::Result<void, std::string> items(Value& into) {
        const char closer = m_text[m_at] == '(' ? ')' : ']';
        ++m_at;
        for (;;) {
            skip_space();
            if (at_end()) return fail("a closing bracket is missing");
            if (m_text[m_at] == closer) {
                ++m_at;
                return {};
            }
            std::string name;
            const std::size_t mark = m_at;
            while (!at_end() && is_ident_char(m_text[m_at])) name += m_text[m_at++];
            skip_space();
            if (!name.empty() && !at_end() && m_text[m_at] == ':') {
                ++m_at;
            } else {
                name.clear();
                m_at = mark;
            }
            auto v = value();
            if (!v) return util::fail(v.error());
            into.items.push_back(std::move(*v));
            into.item_names.push_back(std::move(name));
            skip_space();
            if (!at_end() && m_text[m_at] == ',') {
                ++m_at;
                continue;
            }
            skip_space();
            if (at_end() || m_text[m_at] != closer) return fail("a comma or closing bracket is missing");
        }
    }

    util::Result<Value, std::string> number() {
        Value v;
        v.kind = Value::Kind::Number;
        while (!at_end()) {
            const char c = m_text[m_at];
            const bool sign_after_e =
                (c == '-' || c == '+') && !v.text.empty() && (v.text.back() == 'e' || v.text.back() == 'E');
            if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '_' || sign_after_e ||
                ((c == '-' || c == '+') && v.text.empty())) {
                v.text += c;
                ++m_at;
            } else if (is_ident_char(c) && (v.text == "-" || v.text == "+")) {
                // -inf, +inf
                while (!at_end() && is_ident_char(m_text[m_at])) v.text += m_text[m_at++];
                break;
            } else {
                break;
            }
        }
        return v;
    }

    util::Result<Value, std::string> string() {
        Value v;
        v.kind = Value::Kind::String;
        ++m_at;
        while (!at_end()) {
            const char c = m_text[m_at++];
            if (c == '"') return v;
            if (c != '\\') {
                v.text += c;
                continue;
            }
            if (at_end()) break;
            const char e = m_text[m_at++];
            switch (e) {
                case 'n': v.text += '\n'; break;
                case 't': v.text += '\t'; break;
                case 'r': v.text += '\r'; break;
                case '0': v.text += '\0'; break;
                case '\\': v.text += '\\'; break;
                case '"': v.text += '"'; break;
                case '\'': v.text += '\''; break;
                case 'u': {
                    if (at_end() || m_text[m_at] != '{') return fail("a bad \\u escape");
                    const auto close = m_text.find('}', m_at);
                    if (close == std::string_view::npos) return fail("a bad \\u escape");
                    const std::string hex(m_text.substr(m_at + 1, close - m_at - 1));
                    m_at = close + 1;
                    char* end = nullptr;
                    const unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
                    if (hex.empty() || *end || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
                        return fail("a bad \\u escape");
                    append_utf8(v.text, static_cast<std::uint32_t>(cp));
                    break;
                }
                default: return fail(fmt::format("an unknown escape \\{}", e));
            }
        }
        return fail("a string is not closed");
    }

    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::string quote_text(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string float_text(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    std::string s = fmt::format("{}", v);
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

util::Failure<std::string> bad(std::string_view field, std::string_view why) {
    return util::fail(fmt::format("export options: {} {}", field, why));
}

util::Result<std::uint64_t, std::string> unsigned_of(const Value& v, std::string_view field, std::uint64_t max) {
    if (v.kind != Value::Kind::Number) return bad(field, "must be a whole number");
    std::string digits;
    for (char c : v.text)
        if (c != '_') digits += c;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return bad(field, "must be a whole number");
    if (digits.size() > 20) return bad(field, "is too large");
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
    if (v.kind == Value::Kind::Ident && !v.has_args && v.text == "None") return static_cast<const Value*>(nullptr);
    if (v.kind == Value::Kind::Ident && v.has_args && v.text == "Some" && v.items.size() == 1 &&
        v.item_names[0].empty())
        return &v.items[0];
    return bad(field, "must be None or Some(...)");
}

util::Result<void, std::string> read_field(ExportOptions& o, std::string_view name, const Value& v) {
    if (name == "format") {
        auto id = ident_of(v, name);
        if (!id) return util::fail(id.error());
        if (*id == "Jpeg") o.format = ExportFormat::Jpeg;
        else if (*id == "Tiff16") o.format = ExportFormat::Tiff16;
        else return bad(name, "must be Jpeg or Tiff16");
    } else if (name == "quality") {
        auto n = unsigned_of(v, name, 255);
        if (!n) return util::fail(n.error());
        o.quality = static_cast<std::uint8_t>(*n);
    } else if (name == "long_side") {
        auto opt = option_of(v, name);
        if (!opt) return util::fail(opt.error());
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
        if (t == "NaN") {
            o.border = std::numeric_limits<float>::quiet_NaN();
        } else {
            char* end = nullptr;
            const float f = std::strtof(t.c_str(), &end);
            if (t.empty() || *end) return bad(name, "must be a number");
            o.border = f;
        }
    }
    return {};
}

}  // namespace

std::string to_text(const ExportOptions& o) {
    std::string long_side = o.long_side ? fmt::format("Some({})", *o.long_side) : "None";
    std::string folder = o.folder ? fmt::format("Some({})", quote_text(*o.folder)) : "None";
    std::string space = o.color_space ? fmt::format("Some({})", color_space::to_text(*o.color_space)) : "None";
    return fmt::format(
        "ExportOptions(format: {}, quality: {}, long_side: {}, template: {}, folder: {}, clean_exif: {}, "
        "color_space: {}, dpi: {}, instagram: {}, canvas: {}, background: {}, border: {})",
        o.format == ExportFormat::Tiff16 ? "Tiff16" : "Jpeg", o.quality, long_side, quote_text(o.template_), folder,
        o.clean_exif, space, o.dpi, o.instagram, instagram::to_text(o.canvas), instagram::to_text(o.background),
        float_text(o.border));
}

util::Result<ExportOptions, std::string> from_text(std::string_view text) {
    Reader reader(text);
    auto v = reader.value();
    if (!v) return util::fail("export options: " + v.error());
    reader.skip_space();
    if (!reader.at_end()) return util::fail(std::string("export options: text after the record"));
    const Value* record = &*v;
    if (record->kind == Value::Kind::Ident && record->has_args && record->text == "ExportOptions") {
        // named record: its arguments are the fields
    } else if (record->kind == Value::Kind::Group) {
        // unnamed record
    } else {
        return util::fail(std::string("export options: not a record"));
    }
    ExportOptions o;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < record->items.size(); ++i) {
        const std::string& name = record->item_names[i];
        if (name.empty()) return util::fail(std::string("export options: a field has no name"));
        if (!seen.insert(name).second) return util::fail(fmt::format("export options: {} is given twice", name));
        if (auto r = read_field(o, name, record->items[i]); !r) return util::fail(r.error());
    }
    return o;
}

}  // namespace export_::options
