// The wire format's readers (on the line reader of reader.hpp) and writers.
#include "window_link/wire.hpp"

#include <fmt/format.h>

#include "window_link/reader.hpp"

namespace window_link {

namespace {

using Json = nlohmann::json;
using namespace json_reader;

constexpr std::string_view VARIANTS = "one of `State`, `Edit`, `Open`, `Select`";

// The readers of a command line and of an answer line.
class LineReader : public Reader {
public:
    using Reader::Reader;

    // Accepts `"State"`, `{"State":null}` and, for the other kinds, an object whose single key
    // names the kind and whose value is the payload. The caller has to run end afterwards, as
    // nothing behind the command is looked at here.
    Command command() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == '"') {
            eat();
            const Command::Kind kind = variant(string_body(false));
            // A bare name is enough for State, which has no payload. variant has already run, so
            // an unknown name is reported as such first.
            if (kind == Command::Kind::State) return Command::state();
            throw Fault{"invalid type: unit variant, expected struct variant", m_at};
        }
        if (*c == '{') {
            // Counts the tag object towards the depth limit, though it is opened and closed by
            // hand and not through container.
            enter();
            eat();
            const Command::Kind kind = variant(text_value("variant identifier"));
            colon();
            Command out;
            if (kind == Command::Kind::State) unit();
            else out = payload(kind);
            leave();
            close_tagged();
            return out;
        }
        throw peek_error(EXPECTED_VALUE);
    }

    Reply answer() {
        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == '"') {
            eat();
            // Called for its fault on an unknown name. A known name fails on the next line, as
            // both kinds of answer need a payload.
            answer_variant(string_body(false));
            throw Fault{"invalid type: unit variant, expected newtype variant", m_at};
        }
        if (*c != '{') throw peek_error(EXPECTED_VALUE);
        enter();
        eat();
        const bool ok = answer_variant(text_value("variant identifier"));
        colon();
        // Ok may hold any JSON value; Err has to hold a string, which becomes the error of the
        // Reply.
        Reply reply = ok ? Reply(value()) : Reply(util::fail(text_value("a string")));
        leave();
        close_tagged();
        return reply;
    }

private:
    Command::Kind variant(const std::string& name) const {
        if (name == "State") return Command::Kind::State;
        if (name == "Edit") return Command::Kind::Edit;
        if (name == "Open") return Command::Kind::Open;
        if (name == "Select") return Command::Kind::Select;
        throw Fault{fmt::format("unknown variant `{}`, expected {}", name, VARIANTS), m_at};
    }

    bool answer_variant(const std::string& name) const {
        if (name == "Ok") return true;
        if (name == "Err") return false;
        throw Fault{fmt::format("unknown variant `{}`, expected `Ok` or `Err`", name), m_at};
    }

    // The payload of Edit, Open or Select, as an object or as an array of its
    // fields in order.
    Command payload(Command::Kind kind) {
        // command deals with State before coming here, so the default cases below mean Select.
        std::string_view name, length;
        switch (kind) {
            case Command::Kind::Edit: name = "Edit"; length = "3 elements"; break;
            case Command::Kind::Open: name = "Open"; length = "1 element"; break;
            default: name = "Select"; length = "1 element"; break;
        }
        const std::string expected = fmt::format("struct variant Command::{}", name);
        Command out;
        out.kind = kind;
        // These three append to `out` through a reference and differ in how they read an element;
        // both payload forms use them.
        auto settings = [&] { list_of("a sequence", [&] { out.settings.push_back(pair()); }); };
        auto paths = [&] { list_of("a sequence", [&] { out.paths.push_back(text_value("a string")); }); };
        auto places = [&] { list_of("a sequence", [&] { out.places.push_back(place()); }); };

        const auto c = white();
        if (!c) throw peek_error(EOF_VALUE);
        if (*c == '[') {
            container(true, [&] {
                bool first = true;
                std::size_t index = 0;
                auto field = [&] {
                    // index is the number of fields found so far: for Edit, `["a",null]` fails at
                    // the third call with invalid length 2.
                    if (!next_element(first))
                        throw unplaced(fmt::format("invalid length {}, expected {} with {}", index, expected, length));
                    ++index;
                };
                switch (kind) {
                    case Command::Kind::Edit:
                        field();
                        // In the array form a null has to hold the place of an absent stock or
                        // style.
                        out.stock = optional_text();
                        field();
                        out.style = optional_text();
                        field();
                        settings();
                        break;
                    case Command::Kind::Open: field(); paths(); break;
                    default: field(); places(); break;
                }
            });
            return out;
        }
        if (*c != '{') refuse_type(expected);
        container(false, [&] {
            bool first = true;
            bool seen_stock = false, seen_style = false, seen_list = false;
            const std::string_view list_key = kind == Command::Kind::Edit   ? "settings"
                                              : kind == Command::Kind::Open ? "paths"
                                                                            : "places";
            auto once = [&](bool& seen, std::string_view key) {
                // Thrown before the colon is read, so closing the object fails as well. container
                // keeps the first fault, this one, and places it where the reader stands, in front
                // of the colon.
                if (seen) throw unplaced(fmt::format("duplicate field `{}`", key));
                seen = true;
                colon();
            };
            while (auto key = next_key(first)) {
                // The kind is tested along with the name, so `stock` in an Open payload counts as
                // unknown and is skipped.
                if (kind == Command::Kind::Edit && *key == "stock") {
                    once(seen_stock, "stock");
                    out.stock = optional_text();
                } else if (kind == Command::Kind::Edit && *key == "style") {
                    once(seen_style, "style");
                    out.style = optional_text();
                } else if (*key == list_key) {
                    once(seen_list, list_key);
                    switch (kind) {
                        case Command::Kind::Edit: settings(); break;
                        case Command::Kind::Open: paths(); break;
                        default: places(); break;
                    }
                } else {
                    colon();
                    // Unknown keys may repeat and hold any value skip_value accepts, so a line
                    // with extra fields still reads.
                    skip_value();
                }
            }
            // Checked once the keys have run out, with the reader on the closing brace.
            // `{"Open":{}}` reports `paths` as missing at column 10, since container takes the
            // inner brace before it sets the index.
            if (!seen_list) throw unplaced(fmt::format("missing field `{}`", list_key));
        });
        return out;
    }
};

std::string json_text(const std::string& text) {
    // An indent of -1 adds no line breaks, and those inside the text are escaped, so the result
    // stays on one line. Invalid UTF-8 is replaced, where the default handler would throw.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Command Command::state() { return Command{}; }

Command Command::edit(std::optional<std::string> stock, std::optional<std::string> style, Pairs settings) {
    Command out;
    out.kind = Kind::Edit;
    out.stock = std::move(stock);
    out.style = std::move(style);
    out.settings = std::move(settings);
    return out;
}

Command Command::open(std::vector<std::string> paths) {
    Command out;
    out.kind = Kind::Open;
    out.paths = std::move(paths);
    return out;
}

Command Command::select(std::vector<std::size_t> places) {
    Command out;
    out.kind = Kind::Select;
    out.places = std::move(places);
    return out;
}

// Writes forms that LineReader::command reads back: the bare name for State, the object payload
// for the rest. No newline is added, unlike in answer_line.
std::string command_text(const Command& command) {
    std::string out;
    out.reserve(128);
    // An absent text is written as null and not left out; optional_text reads it back as absent.
    auto optional = [](const std::optional<std::string>& text) { return text ? json_text(*text) : std::string("null"); };
    switch (command.kind) {
        case Command::Kind::State: return "\"State\"";
        case Command::Kind::Edit:
            out += "{\"Edit\":{\"stock\":";
            out += optional(command.stock);
            out += ",\"style\":";
            out += optional(command.style);
            out += ",\"settings\":[";
            for (std::size_t i = 0; i < command.settings.size(); ++i) {
                if (i > 0) out += ',';
                out += '[';
                out += json_text(command.settings[i].first);
                out += ',';
                out += json_text(command.settings[i].second);
                out += ']';
            }
            return out + "]}}";
        case Command::Kind::Open:
            out += "{\"Open\":{\"paths\":[";
            for (std::size_t i = 0; i < command.paths.size(); ++i) {
                if (i > 0) out += ',';
                out += json_text(command.paths[i]);
            }
            return out + "]}}";
        case Command::Kind::Select:
            out += "{\"Select\":{\"places\":[";
            for (std::size_t i = 0; i < command.places.size(); ++i) {
                if (i > 0) out += ',';
                out += std::to_string(command.places[i]);
            }
            return out + "]}}";
    }
    return out;
}

util::Result<Command, std::string> read_command(std::string_view line) {
    // Built outside the try so that the handler can still ask it for the line and column.
    LineReader reader(line);
    try {
        Command command = reader.command();
        // Refuses anything but white space after the command, so a line may keep its newline.
        reader.end();
        return command;
    } catch (const Fault& fault) {
        return util::fail(reader.describe(fault));
    }
}

std::string answer_line(const Reply& reply) {
    if (reply) return "{\"Ok\":" + reply->dump(-1, ' ', false, Json::error_handler_t::replace) + "}\n";
    return "{\"Err\":" + json_text(reply.error()) + "}\n";
}

// Two failures are kept apart: the outer error means the line could not be read, the error inside
// the Reply is what an `Err` answer said. Reading `{"Err":"no"}` therefore succeeds.
util::Result<Reply, std::string> read_answer(std::string_view line) {
    LineReader reader(line);
    try {
        Reply reply = reader.answer();
        reader.end();
        return reply;
    } catch (const Fault& fault) {
        return util::fail(reader.describe(fault));
    }
}

}  // namespace window_link
