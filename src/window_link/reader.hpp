#pragma once
// The JSON reader of the window link's lines: recursive descent over one
// line's bytes, with the texts and positions of a reader of tagged records
// ("missing field `settings` at line 1 column 29"). Internal to window_link:
// wire.cpp builds the command and answer readers on it.
//
// A fault is thrown as a `Fault` and caught by the public entries of
// wire.cpp, which turn it into the error text. A fault carries the byte index
// its position is reported at; a fault raised by a record's own rules (a
// missing or repeated key, a wrong length) gets the index where the reader
// stands once it has closed that record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace window_link::json_reader {

// Containers nested deeper than this are refused (commands and answers are
// shallow; skipped unknown values are not counted, as they are not built).
inline constexpr int MAX_DEPTH = 128;

inline constexpr std::string_view EOF_VALUE = "EOF while parsing a value";
inline constexpr std::string_view EOF_STRING = "EOF while parsing a string";
inline constexpr std::string_view EOF_LIST = "EOF while parsing a list";
inline constexpr std::string_view EOF_OBJECT = "EOF while parsing an object";
inline constexpr std::string_view EXPECTED_VALUE = "expected value";
inline constexpr std::string_view EXPECTED_IDENT = "expected ident";
inline constexpr std::string_view EXPECTED_COLON = "expected `:`";
inline constexpr std::string_view LIST_COMMA_OR_END = "expected `,` or `]`";
inline constexpr std::string_view OBJECT_COMMA_OR_END = "expected `,` or `}`";
inline constexpr std::string_view KEY_NOT_STRING = "key must be a string";
inline constexpr std::string_view TRAILING_COMMA = "trailing comma";
inline constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
inline constexpr std::string_view INVALID_NUMBER = "invalid number";
inline constexpr std::string_view OUT_OF_RANGE = "number out of range";
inline constexpr std::string_view INVALID_ESCAPE = "invalid escape";
inline constexpr std::string_view CONTROL_CHARACTER = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view LONE_SURROGATE = "lone leading surrogate in hex escape";
inline constexpr std::string_view END_OF_HEX_ESCAPE = "unexpected end of hex escape";
inline constexpr std::string_view RECURSION_LIMIT = "recursion limit exceeded";

struct Fault {
    std::string message;
    std::optional<std::size_t> at;  // byte index of the reported position
};

// A number as read: a non-negative whole number, a negative one, or a float.
struct Number {
    enum class Kind : std::uint8_t {
        Unsigned,  // `unsigned_value`
        Negative,  // `negative_value`
        Float,     // `float_value`
    };
    Kind kind = Kind::Unsigned;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double float_value = 0.0;

    // As the reader's messages write it: "integer `5`", "floating point `1.5`".
    std::string shown() const;
    nlohmann::json json() const;
};

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    std::string describe(const Fault& fault) const;

    // Nothing but white space may follow the value.
    void end();

protected:
    // The byte about to be read; take it; read it and take it.
    std::optional<char> peek() const;
    void eat() { ++m_at; }
    std::optional<char> next();

    // The next byte that is no white space, not taken.
    std::optional<char> white();

    // Faults at the byte just read, and at the byte about to be read.
    Fault error(std::string_view message) const { return Fault{std::string(message), m_at}; }

    Fault peek_error(std::string_view message) const;
    static Fault unplaced(std::string message) { return Fault{std::move(message), std::nullopt}; }

    // Into and out of a list or an object, within MAX_DEPTH.
    void enter();
    void leave() { ++m_depth; }

    // The "}" after a tagged value's payload.
    void close_tagged();

    // The rest of a literal whose first byte was taken.
    void ident(std::string_view rest);

    // The four hex digits of a \u escape.
    std::uint16_t hex4();

    // One escape after its backslash. A skipped text only checks the form.
    void escape(std::string& out, bool skipping);

    // A text after its opening quote, up to and with its closing quote.
    std::string string_body(bool skipping);

    // A number whose sign (if any) was taken; `start` is where it began. A
    // skipped number (`value` false) only has its form checked, not its range.
    Number number(bool positive, std::size_t start, bool value = true);

    // The expected-type fault for the value that starts here (read past it
    // first, so that a fault inside it is reported instead).
    [[noreturn]] void refuse_type(std::string_view expected);

    // The ":" after a key.
    void colon();

    // Whether another element follows in a list (then the reader stands on it).
    bool next_element(bool& first);
    // The start of the next item of a list or an object (after its comma), or
    // none at the closing bracket.
    std::optional<char> next_item(bool& first, char close, std::string_view comma_or_end, std::string_view eof);

    // The next key of an object, or none at its end.
    std::optional<std::string> next_key(bool& first);

    // The closing bracket of a list or an object whose items have been read.
    void end_list();
    void end_object();

    // Reads a list or an object with `visit` (the opening bracket not yet
    // taken), closes it, and places a fault of the visit where it closed.
    template <class Visit>
    void container(bool list, Visit&& visit) {
        enter();
        eat();
        std::optional<Fault> failure;
        try {
            visit();
        } catch (Fault& fault) {
            failure = std::move(fault);
        }
        try {
            list ? end_list() : end_object();
        } catch (Fault& fault) {
            if (!failure) failure = std::move(fault);
        }
        leave();
        if (failure) {
            if (!failure->at) failure->at = m_at;
            throw *failure;
        }
    }

    // A string; anything else is the expected-type fault naming `expected`.
    std::string text_value(std::string_view expected);

    // null, or a string.
    std::optional<std::string> optional_text();

    // null (the payload of a variant without one).
    void unit();

    // A non-negative whole number that fits a machine word.
    std::size_t place();

    // A list whose elements `element` reads.
    template <class Element>
    void list_of(std::string_view expected, Element&& element) {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c != '[') refuse_type(expected);
        container(true, [&] {
            bool first = true;
            while (next_element(first)) element();
        });
    }

    // An array of exactly two strings.
    std::pair<std::string, std::string> pair();

    // Any JSON value, built (an answer's value).
    nlohmann::json value();

    // Any JSON value, checked and dropped (an unknown key's). Iterative, with
    // its own stack of open brackets, so that no depth overflows the stack.
    void skip_value();

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_depth = MAX_DEPTH;
};

}  // namespace window_link::json_reader
