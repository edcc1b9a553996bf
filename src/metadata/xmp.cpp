// The XMP text toolkit and the packet an export writes. Every operation
// works on substrings by fixed rules; nothing is parsed as XML, so whatever
// other software wrote passes through untouched.
#include "metadata/xmp.hpp"

#include <fmt/format.h>

#include "export/writer.hpp"
#include "metadata/metadata.hpp"
#include "style/style.hpp"

namespace metadata::xmp {

namespace {

// Edits XMP packets as text and builds the one written into an export. Metadata::xmp takes the
// stored packet or builds a minimal one; in a stored packet it drops an earlier kavrik block with
// strip_namespace, updates image facts with set_xmp_property and inserts a new block before the
// closing RDF tag. The removal functions share one route: prefixes_of finds the prefixes bound to
// a URI, strip_namespace removes what carries them, and a URI left over means failure. No mutable
// state is shared, and byte offsets hold just for the packet they were taken from.
constexpr std::string_view DQ = "\"";
constexpr std::string_view RDF_END = "</rdf:RDF>";
// The explicit length 29 keeps the closing NUL, which belongs to the signature: 28 characters of
// text and one zero byte. Without it the view would end before the NUL.
constexpr std::string_view JPEG_SIGNATURE{"http://ns.adobe.com/xap/1.0/\0", 29};

// Scans of a property's local name stop at the first character outside this set, so a hyphen ends
// the name although a prefix may hold one.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool is_prefix_char(char c) { return is_name_char(c) || c == '-'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

bool is_space_cp(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// The start of the character that ends just before `pos`, and its code point.
std::pair<std::size_t, std::uint32_t> char_before(std::string_view s, std::size_t pos) {
    // Needs pos > 0. Steps back over continuation bytes, at most to pos - 4, the longest UTF-8
    // sequence.
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && pos - start < 4) --start;
    const auto b0 = static_cast<unsigned char>(s[start]);
    std::uint32_t cp = b0;
    if (b0 >= 0xC0) {
        const std::size_t len = pos - start;
        // The mask keeps the payload bits of the lead byte. For C2 A0, len is 2 and the mask 0x1F,
        // which leaves 2; adding the low six bits of A0 (0x20) gives 0xA0, the no-break space.
        cp = b0 & (0xFF >> (len + 1));
        for (std::size_t k = start + 1; k < pos; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    } else if (b0 >= 0x80) {
        // A continuation byte with no lead byte counts as one character, U+FFFD. That is not white
        // space, so a backward run stops here.
        return {pos - 1, 0xFFFD};
    }
    return {start, cp};
}

// The start of the run of white space that ends at `pos` (pos itself when none).
std::size_t space_run_start(std::string_view s, std::size_t pos) {
    while (pos > 0) {
        auto [start, cp] = char_before(s, pos);
        if (!is_space_cp(cp)) break;
        pos = start;
    }
    return pos;
}

bool space_before(std::string_view s, std::size_t pos) {
    if (pos == 0) return false;
    return is_space_cp(char_before(s, pos).second);
}

// Whether `pos` lies inside a tag: the nearest "<" before it is later than
// the nearest ">" before it.
bool inside_tag(std::string_view s, std::size_t pos) {
    const auto lt = s.rfind('<', pos == 0 ? 0 : pos - 1);
    const auto gt = s.rfind('>', pos == 0 ? 0 : pos - 1);
    // The two searches above clamp pos to 0 so that pos - 1 cannot wrap; the result for pos 0 is
    // settled here.
    if (pos == 0 || lt == std::string_view::npos) return false;
    return gt == std::string_view::npos || lt > gt;
}

// Despite the name this also skips the wider spaces of is_space_cp, such as U+00A0 and U+3000, by
// decoding forward. The result is at most s.size(), so callers can pass it to compare without an
// exception.
std::size_t skip_ascii_space(std::string_view s, std::size_t at) {
    while (at < s.size()) {
        const auto [cp, len] = [&]() -> std::pair<std::uint32_t, std::size_t> {
            const auto b0 = static_cast<unsigned char>(s[at]);
            if (b0 < 0x80) return {b0, 1};
            std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
            // A sequence cut off by the end of the text reads as U+FFFD, which ends the run and
            // avoids reading past the end.
            if (at + n > s.size()) return {0xFFFD, 1};
            std::uint32_t c = b0 & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
            return {c, n};
        }();
        if (!is_space_cp(cp)) break;
        at += len;
    }
    return at;
}

// Empty text counts as blank too.
bool is_blank(std::string_view s) { return skip_ascii_space(s, 0) == s.size(); }

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string strip_all(std::string packet, std::string_view uri) {
    // The prefix list is taken once, before the first removal, and owns its strings, so
    // reassigning packet inside the loop is harmless.
    for (const auto& prefix : prefixes_of(packet, uri)) packet = strip_namespace(packet, prefix);
    return packet;
}

}  // namespace

bool is_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        std::uint32_t cp = 0;
        // The lead byte gives the sequence length and the first payload bits; a stray continuation
        // byte or a byte from F8 up matches no branch and fails.
        if ((b0 & 0xE0) == 0xC0) n = 2, cp = b0 & 0x1F;
        else if ((b0 & 0xF0) == 0xE0) n = 3, cp = b0 & 0x0F;
        else if ((b0 & 0xF8) == 0xF0) n = 4, cp = b0 & 0x07;
        else return false;
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms, surrogates and values beyond U+10FFFF. C0 80, for instance,
        // decodes to 0 in two bytes, below 0x80, and so fails.
        if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += n;
    }
    return true;
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersands of inserted entities are not escaped again.
    // Escaping ">" also matters to inside_tag: a raw one in an attribute value would make the
    // attributes after it look as if they stood outside the tag.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescape(std::string_view text) {
    std::string out(text);
    // Searching resumes after each hit in the old text, so a replacement is not scanned again for
    // the same entity.
    auto replace = [&](std::string_view from, std::string_view to) {
        std::string next;
        std::size_t at = 0;
        for (auto hit = out.find(from); hit != std::string::npos; hit = out.find(from, at)) {
            next.append(out, at, hit - at);
            next.append(to);
            at = hit + from.size();
        }
        next.append(out, at);
        out = std::move(next);
    };
    replace("&lt;", "<");
    replace("&gt;", ">");
    replace("&quot;", "\"");
    replace("&apos;", "'");
    // Last, so that text escaped twice loses one level only: "&amp;lt;" becomes "&lt;" and not
    // "<".
    replace("&amp;", "&");
    return out;
}

std::vector<std::string> prefixes_of(std::string_view packet, std::string_view uri) {
    std::vector<std::string> found;
    // An empty string would be found at every position.
    if (uri.empty()) return found;
    for (auto at = packet.find(uri); at != std::string_view::npos; at = packet.find(uri, at + 1)) {
        std::size_t q = at;
        while (q > 0 && is_quote(packet[q - 1])) --q;
        // Only a URI that is an attribute's value counts; the same address in running text has no
        // "=" before its quote.
        if (q == 0 || packet[q - 1] != '=') continue;
        const std::size_t eq = q - 1;
        const auto xmlns = packet.rfind("xmlns:", eq);
        if (xmlns == std::string_view::npos) continue;
        const std::string_view prefix = packet.substr(xmlns + 6, eq - (xmlns + 6));
        if (prefix.empty()) continue;
        bool ok = true;
        // The nearest "xmlns:" may belong to an earlier attribute. In xmlns:a="x" b="uri" the
        // candidate would be a="x" b, and its quotes and space rule it out.
        for (char c : prefix) ok = ok && is_prefix_char(c);
        if (!ok) continue;
        if (std::find(found.begin(), found.end(), prefix) == found.end()) found.emplace_back(prefix);
    }
    return found;
}

// Three passes whose order matters: declarations and properties go first, because a description
// counts as empty only once they are gone. An item whose end cannot be found stays in place, which
// is why without_development and without_exif look for leftovers afterwards.
std::string strip_namespace(std::string_view input, std::string_view prefix) {
    std::string s(input);
    if (prefix.empty()) return s;

    // Declarations.
    {
        const std::string decl = fmt::format("xmlns:{}=", prefix);
        std::size_t at = 0;
        while ((at = s.find(decl, at)) != std::string::npos) {
            const std::size_t q = at + decl.size();
            if (!space_before(s, at) || q >= s.size() || !is_quote(s[q])) {
                at += decl.size();
                continue;
            }
            const auto close = s.find(s[q], q + 1);
            if (close == std::string::npos) {
                at += decl.size();
                continue;
            }
            // The white space before the declaration goes with it, so <x xmlns:p="u" a="1">
            // becomes <x a="1"> without a double gap.
            const std::size_t from = space_run_start(s, at);
            s.erase(from, close + 1 - from);
            at = from;
        }
    }

    // Properties: attributes and elements.
    {
        const std::string head = fmt::format("{}:", prefix);
        std::size_t at = 0;
        while ((at = s.find(head, at)) != std::string::npos) {
            std::size_t end = at + head.size();
            while (end < s.size() && is_name_char(s[end])) ++end;
            const std::string_view local = std::string_view(s).substr(at + head.size(), end - at - head.size());
            // A match at offset 0 has no character before it to tell an element from an attribute,
            // and the tests below read s[at - 1].
            if (local.empty() || at == 0) {
                at = end;
                continue;
            }
            if (s[at - 1] == '<') {
                const std::size_t lt = at - 1;
                if (s.compare(end, 2, "/>") == 0) {
                    s.erase(lt, end + 2 - lt);
                    at = lt;
                    continue;
                }
                // Built before the erase, since local is a view into s and the erase would
                // invalidate it.
                const std::string closing = fmt::format("</{}:{}>", prefix, local);
                const auto close = s.find(closing, end);
                if (close == std::string::npos) {
                    at = end;
                    continue;
                }
                // Everything up to the first matching closing tag goes, nested elements of other
                // namespaces included.
                s.erase(lt, close + closing.size() - lt);
                at = lt;
                continue;
            }
            // An attribute must follow white space inside a tag and have its quote straight after
            // "=". The same name in element text fails inside_tag and stays.
            if (space_before(s, at) && inside_tag(s, at) && end + 1 < s.size() && s[end] == '=' &&
                is_quote(s[end + 1])) {
                const auto close = s.find(s[end + 1], end + 2);
                if (close == std::string::npos) {
                    at = end;
                    continue;
                }
                const std::size_t from = space_run_start(s, at);
                s.erase(from, close + 1 - from);
                at = from;
                continue;
            }
            at = end;
        }
    }

    // Descriptions left empty.
    {
        // Matched by this exact spelling, which is also how kavrik_block begins. A block with
        // neither creator tool nor dc:description shrinks to this text and "/>" once its kavrik
        // parts are gone, and is then removed whole.
        const std::string open = "<rdf:Description rdf:about=\"\"";
        std::size_t at = 0;
        while ((at = s.find(open, at)) != std::string::npos) {
            std::size_t p = skip_ascii_space(s, at + open.size());
            std::size_t end = std::string::npos;
            if (s.compare(p, 2, "/>") == 0) {
                end = p + 2;
            } else if (p < s.size() && s[p] == '>') {
                const std::size_t q = skip_ascii_space(s, p + 1);
                constexpr std::string_view close = "</rdf:Description>";
                if (s.compare(q, close.size(), close) == 0) end = q + close.size();
            }
            if (end == std::string::npos) {
                at += open.size();
                continue;
            }
            // Takes the indentation on the same line but leaves the line break before it.
            std::size_t from = at;
            while (from > 0 && (s[from - 1] == ' ' || s[from - 1] == '\t')) --from;
            s.erase(from, end - from);
            at = from;
        }
    }
    return s;
}

std::string set_xmp_property(std::string_view packet, std::string_view name, std::string_view value) {
    std::string s(packet);
    if (name.empty()) return s;
    const std::string attr = fmt::format("{}=", name);
    const std::string open = fmt::format("<{}>", name);
    const std::string close = fmt::format("</{}>", name);
    std::size_t at = 0;
    for (;;) {
        const auto a = s.find(attr, at);
        const auto e = s.find(open, at);
        if (a == std::string::npos && e == std::string::npos) break;
        // The attribute and element forms may both occur; whichever comes first is handled first,
        // so the position only moves forward.
        if (a != std::string::npos && (e == std::string::npos || a < e)) {
            const std::size_t q = a + attr.size();
            if (q >= s.size() || !is_quote(s[q])) {
                at = q;
                continue;
            }
            const auto end = s.find(s[q], q + 1);
            // Without a closing quote there is no range to replace; the changes made so far are
            // kept and the rest stays as it is.
            if (end == std::string::npos) break;
            s.replace(q + 1, end - q - 1, value);
            // Resumes after the new value and its closing quote, so a value that contains the
            // property name is not matched. For tiff:Orientation="6" set to "1", q is 17 and at
            // becomes 20.
            at = q + 1 + value.size() + 1;
        } else {
            const std::size_t from = e + open.size();
            const auto end = s.find(close, from);
            if (end == std::string::npos) break;
            s.replace(from, end - from, value);
            at = from + value.size() + close.size();
        }
    }
    return s;
}

std::optional<Description> dc_description(std::string_view packet) {
    const auto open = packet.find("<dc:description");
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = packet.find("</dc:description>", open);
    if (close == std::string_view::npos) return std::nullopt;
    for (auto li = packet.find("<rdf:li", open); li != std::string_view::npos && li < close;
         li = packet.find("<rdf:li", li + 1)) {
        const auto gt = packet.find('>', li);
        if (gt == std::string_view::npos || gt > close) return std::nullopt;
        if (!contains(packet.substr(li, gt - li), "x-default")) continue;
        // A self-closed item has no text range to replace, so it counts as no description.
        if (packet[gt - 1] == '/') return std::nullopt;
        const auto end = packet.find("</rdf:li>", gt + 1);
        if (end == std::string_view::npos) return std::nullopt;
        // begin and end delimit the text as it stands in the packet, still escaped, while text is
        // unescaped. The range is therefore usually longer than text, and any edit before it makes
        // it stale.
        return Description{gt + 1, end, unescape(packet.substr(gt + 1, end - gt - 1))};
    }
    return std::nullopt;
}

// Reads the attribute form with double quotes, as kavrik_block writes it; the first match wins.
// Keys without the "kavrik:" head give none.
std::optional<std::string> xmp_value(std::string_view packet, std::string_view key) {
    constexpr std::string_view head = "kavrik:";
    if (key.substr(0, head.size()) != head) return std::nullopt;
    const std::string_view wanted = key.substr(head.size());
    for (auto at = packet.find(head); at != std::string_view::npos; at = packet.find(head, at + 1)) {
        if (!space_before(packet, at) || !inside_tag(packet, at)) continue;
        std::size_t end = at + head.size();
        while (end < packet.size() && is_name_char(packet[end])) ++end;
        if (end == at + head.size() || end + 1 >= packet.size() || packet[end] != '=' || packet[end + 1] != '"')
            continue;
        const auto close = packet.find('"', end + 2);
        if (close == std::string_view::npos) continue;
        // The whole name is compared, so asking for "kavrik:Stock" does not stop at a longer name
        // that starts the same way.
        if (packet.substr(at + head.size(), end - at - head.size()) == wanted)
            return unescape(packet.substr(end + 2, close - end - 2));
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> without_development(const std::vector<std::uint8_t>& packet) {
    // The shared beginning of both URIs below, so one search covers the saved settings and the
    // plain settings.
    constexpr std::string_view mark = "ns.adobe.com/camera-raw-s";
    const std::string text = as_text(packet);
    // Tested before the UTF-8 check: a packet without such settings comes back byte for byte,
    // whatever its encoding.
    if (!contains(text, mark)) return packet;
    if (!is_utf8(text)) return std::nullopt;
    std::string out = strip_all(text, "http://ns.adobe.com/camera-raw-saved-settings/1.0/");
    out = strip_all(std::move(out), "http://ns.adobe.com/camera-raw-settings/1.0/");
    if (contains(out, mark)) return std::nullopt;
    return as_bytes(out);
}

std::optional<std::vector<std::uint8_t>> without_exif(const std::optional<std::vector<std::uint8_t>>& packet) {
    if (!packet) return std::nullopt;
    std::string text = as_text(*packet);
    if (!is_utf8(text)) return std::nullopt;
    for (std::string_view uri : {"http://ns.adobe.com/exif/1.0/", "http://ns.adobe.com/exif/1.0/aux/",
                                 "http://cipa.jp/exif/1.0/", "http://ns.adobe.com/tiff/1.0/"})
        text = strip_all(std::move(text), uri);
    // Wider than the four URIs above, as it ignores version numbers: a namespace of the same
    // family under another version also makes the result none.
    if (contains(text, "ns.adobe.com/exif/") || contains(text, "cipa.jp/exif") || contains(text, "ns.adobe.com/tiff/"))
        return std::nullopt;
    return as_bytes(text);
}

std::vector<std::uint8_t> insert_jpeg_xmp(const std::vector<std::uint8_t>& jpeg, std::string_view packet) {
    // The segment length is a 16-bit field that counts itself (2), the signature (29) and the
    // packet. The largest packet accepted, 65504 bytes, gives 65535, the most the field can hold.
    if (packet.size() >= 65'505 || jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return jpeg;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF) {
        // The stored length includes its own two bytes but not the marker, hence the extra 2. An
        // APP0 at offset 2 with length 16 leads to offset 20.
        at += 2 + ((static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    // A length that points past the end of the data would otherwise give iterators out of range.
    at = std::min(at, jpeg.size());
    const std::size_t length = packet.size() + 31;
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + length + 2);
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    out.push_back(0xFF);
    out.push_back(0xE1);
    // High byte first: a packet of 1000 bytes has length 1031, written as 04 07.
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), JPEG_SIGNATURE.begin(), JPEG_SIGNATURE.end());
    out.insert(out.end(), packet.begin(), packet.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
    return out;
}

}  // namespace metadata::xmp

namespace metadata {

using namespace std::string_view_literals;

// The block goes in unescaped, so it must be finished RDF. The result contains the closing RDF tag
// that Metadata::xmp requires of a stored packet.
std::string minimal_packet(std::string_view block) {
    return fmt::format(
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "{}</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>",
        block);
}

std::string kavrik_block(const film::params::FilmParams& params, bool creator_tool, bool description) {
    using xmp::escape;
    // Escaped once and used both as an attribute value and as element text; the escaped double
    // quote makes it fit the former.
    const std::string text = escape(describe(params));
    std::string out = fmt::format("<rdf:Description rdf:about=\"\" xmlns:kavrik=\"{}\"", xmp::KAVRIK_NS);
    // The xmp prefix is declared along with its attribute, so the block does not rely on
    // declarations elsewhere in the packet.
    if (creator_tool)
        out += fmt::format(" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"{}\"", SOFTWARE);
    out += fmt::format(" kavrik:Version=\"{}\" kavrik:Stock=\"{}\" kavrik:Description=\"{}\"", BLOCK_VERSION,
                       escape(film::stock::slug(params.stock)), text);
    // Keys must consist of letters, digits and underscores: strip_namespace and xmp_value end a
    // name at anything else and would then miss the attribute.
    for (const auto& [key, value] : style::changed_settings(params))
        out += fmt::format(" kavrik:{}=\"{}\"", key, escape(value));
    if (params.grain_seed.kind == film::params::GrainSeed::Kind::Number)
        out += fmt::format(" kavrik:grain_seed=\"{}\"", params.grain_seed.number);
    if (description) {
        out += fmt::format(
            "><dc:description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><rdf:Alt><rdf:li "
            "xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:description></rdf:Description>",
            text);
    } else {
        out += "/>";
    }
    return out;
}

std::optional<std::string> Metadata::xmp(const export_::SampleInfo& info) const {
    using namespace xmp;
    std::string packet;
    // A stored packet is used only if it is valid UTF-8, which the character decoding above relies
    // on, and has a closing RDF tag to put the block before. Otherwise it is replaced by a minimal
    // packet, or by none when there are no params.
    if (xmp_packet && is_utf8(std::string_view(reinterpret_cast<const char*>(xmp_packet->data()), xmp_packet->size())) &&
        contains(std::string_view(reinterpret_cast<const char*>(xmp_packet->data()), xmp_packet->size()), RDF_END)) {
        packet.assign(xmp_packet->begin(), xmp_packet->end());
    } else if (params) {
        return minimal_packet(kavrik_block(*params, true, true));
    } else {
        return std::nullopt;
    }

    // Removes the block of an earlier export, so that its settings do not stand beside the new
    // ones.
    if (params) packet = strip_namespace(packet, "kavrik");
    // The size, orientation and colour space properties are left alone when clean is set; the
    // profile name and creator tool below are updated either way, where present.
    if (!clean) {
        packet = set_xmp_property(packet, "tiff:Orientation", "1");
        packet = set_xmp_property(packet, "tiff:ImageWidth", std::to_string(info.width));
        packet = set_xmp_property(packet, "tiff:ImageLength", std::to_string(info.height));
        packet = set_xmp_property(packet, "exif:PixelXDimension", std::to_string(info.width));
        packet = set_xmp_property(packet, "exif:PixelYDimension", std::to_string(info.height));
    }
    if (info.srgb) {
        packet = set_xmp_property(packet, "photoshop:ICCProfile", SRGB_NAME);
        if (!clean) packet = set_xmp_property(packet, "exif:ColorSpace", "1");
    } else if (info.profile_name) {
        // The profile name may hold markup characters, and set_xmp_property inserts its value as
        // given.
        packet = set_xmp_property(packet, "photoshop:ICCProfile", escape(*info.profile_name));
        // 65535 is Exif's value for an uncalibrated colour space, meaning not sRGB.
        if (!clean) packet = set_xmp_property(packet, "exif:ColorSpace", "65535");
    }
    packet = set_xmp_property(packet, "xmp:CreatorTool", SOFTWARE);
    if (!params) return packet;

    // Looked up after the edits above, because they can shift the offsets that the replacement
    // below uses.
    const auto found = dc_description(packet);
    // Replaces a blank description or one equal to the known description; any other text is kept
    // as someone's own caption.
    if (found && (is_blank(found->text) || (description && found->text == *description))) {
        packet.replace(found->begin, found->end - found->begin, escape(describe(*params)));
    }
    // The block adds a creator tool and a dc:description only where the packet has none, which
    // avoids writing either twice.
    const std::string block = kavrik_block(*params, !contains(packet, "xmp:CreatorTool"), !found.has_value());
    // The last closing tag is used, and the end of the packet if there is none.
    const auto end = packet.rfind(RDF_END);
    packet.insert(end == std::string::npos ? packet.size() : end, block);
    return packet;
}

}  // namespace metadata
