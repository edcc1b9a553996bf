// The command and answer lines: every form a command may take, the reader's
// texts for the lines it refuses, and the lines the writer makes.
#include "window_link/wire.hpp"

#include <gtest/gtest.h>

namespace {

using window_link::Command;
using Json = nlohmann::json;

// One accepted input line with the command it must produce. Several lines may share one command,
// which is how equivalent spellings are pinned to the same meaning.
struct Accepted {
    const char* line;
    Command command;
};

// Checks the reader's result by value, so EXPECT_EQ relies on Command comparing its contents. A
// field left out and a field given as null must both come back as nullopt: the first Edit line
// names neither stock nor style, while the next one gives style as null.
TEST(Wire, EveryFormOfACommandIsRead) {
    // The largest place listed, 18446744073709551615, is 2^64 - 1. It has to be read as an
    // unsigned integer, because going through a double would round it and the comparison would
    // fail.
    const Accepted cases[] = {
        {"\"State\"", Command::state()},
        {"{\"State\":null}", Command::state()},
        {" \t{ \"State\" : null }\r\n", Command::state()},
        {"\"State\"\n", Command::state()},
        {"{\"Edit\":{\"settings\":[]}}", Command::edit(std::nullopt, std::nullopt, {})},
        {"{\"Edit\":{\"stock\":\"trix400\",\"style\":null,\"settings\":[[\"grain\",\"40\"],[\"push\",\"1\"]]}}",
         Command::edit("trix400", std::nullopt, {{"grain", "40"}, {"push", "1"}})},
        // Unknown keys are skipped, whatever they hold.
        {"{\"Edit\":{\"note\":{\"a\":[1,-2.5e3,true,null,\"\\u00e9\\ud83d\\ude00\"]},\"settings\":[],\"style\":\"Soft\"}}",
         Command::edit(std::nullopt, "Soft", {})},
        // A payload as an array of its fields in order.
        {"{\"Edit\":[null,\"Soft\",[[\"amount\",\"70\"]]]}", Command::edit(std::nullopt, "Soft", {{"amount", "70"}})},
        {"{\"Open\":{\"paths\":[\"/p/a.jpg\",\"/p/\\\"b\\\".jpg\"]}}", Command::open({"/p/a.jpg", "/p/\"b\".jpg"})},
        {"{\"Open\":[[]]}", Command::open({})},
        {"{\"Select\":{\"places\":[]}}", Command::select({})},
        {"{\"Select\":{\"places\":[0,2,18446744073709551615]}}", Command::select({0, 2, 18446744073709551615u})},
    };
    // ASSERT guards the dereference of the result below it, so the first line that cannot be read
    // ends the test. A wrong command only fails its own case and the loop goes on.
    for (const Accepted& c : cases) {
        auto read = window_link::read_command(c.line);
        ASSERT_TRUE(read) << c.line << ": " << read.error();
        EXPECT_EQ(*read, c.command) << c.line;
    }
}

// An input line with the exact error text expected for it. Both the command and the answer tests
// use it.
struct Refused {
    const char* line;
    const char* text;
};

TEST(Wire, RefusedLinesGetTheReadersTextWithLineAndColumn) {
    // A number or string of the wrong kind is reported at its last character: in the places list
    // -1 fills columns 22 and 23, giving 23. A missing field is known only when its object closes,
    // so the Edit without settings gives 29, its inner closing brace. A repeated key is refused at
    // its own closing quote, also 29, before its value is read.
    const Refused cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\n", "EOF while parsing a value at line 2 column 0"},
        {"\"state\"", "unknown variant `state`, expected one of `State`, `Edit`, `Open`, `Select` at line 1 column 7"},
        {"{\"state\":null}",
         "unknown variant `state`, expected one of `State`, `Edit`, `Open`, `Select` at line 1 column 8"},
        {"{\"Edit\":{\"stock\":\"portra400\"}}", "missing field `settings` at line 1 column 29"},
        {"{\"Open\":{}}", "missing field `paths` at line 1 column 10"},
        {"{\"Edit\":{\"stock\":null,\"stock\":null,\"settings\":[]}}", "duplicate field `stock` at line 1 column 29"},
        {"{\"Edit\":[null,null]}", "invalid length 2, expected struct variant Command::Edit with 3 elements at line 1 column 19"},
        {"{\"Open\":[]}", "invalid length 0, expected struct variant Command::Open with 1 element at line 1 column 10"},
        {"{\"Select\":[]}", "invalid length 0, expected struct variant Command::Select with 1 element at line 1 column 12"},
        {"{\"Select\":{\"places\":[-1]}}", "invalid value: integer `-1`, expected usize at line 1 column 23"},
        {"{\"Select\":{\"places\":[1.5]}}", "invalid type: floating point `1.5`, expected usize at line 1 column 24"},
        {"{\"Select\":{\"places\":[2.0]}}", "invalid type: floating point `2.0`, expected usize at line 1 column 24"},
        {"{\"Select\":{\"places\":[-0]}}", "invalid type: floating point `-0.0`, expected usize at line 1 column 23"},
        {"{\"Select\":{\"places\":[1e20]}}", "invalid type: floating point `1e20`, expected usize at line 1 column 25"},
        {"{\"Select\":{\"places\":[\"1\"]}}", "invalid type: string \"1\", expected usize at line 1 column 24"},
        {"\"Edit\"", "invalid type: unit variant, expected struct variant at line 1 column 6"},
        {"{\"Edit\":null}", "invalid type: null, expected struct variant Command::Edit at line 1 column 12"},
        {"{\"Open\":\"a.jpg\"}", "invalid type: string \"a.jpg\", expected struct variant Command::Open at line 1 column 15"},
        {"{\"State\":1}", "invalid type: integer `1`, expected unit at line 1 column 10"},
        {"{\"Edit\":{\"stock\":5,\"settings\":[]}}", "invalid type: integer `5`, expected a string at line 1 column 18"},
        {"{\"Edit\":{\"settings\":[[\"a\"]]}}", "invalid length 1, expected a tuple of size 2 at line 1 column 26"},
        {"{\"Edit\":{\"settings\":[[\"a\",\"b\",\"c\"]]}}", "trailing characters at line 1 column 31"},
        {"{\"Edit\":{\"settings\":{}}}", "invalid type: map, expected a sequence at line 1 column 20"},
        {"{\"Open\":{\"paths\":[3]}}", "invalid type: integer `3`, expected a string at line 1 column 19"},
        {"\"State\" x", "trailing characters at line 1 column 9"},
        {"{\"State\":null,\"Edit\":null}", "expected value at line 1 column 13"},
        {"{\"State\":null", "EOF while parsing an object at line 1 column 13"},
        {"5", "expected value at line 1 column 1"},
        {"{5:1}", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
        {"{\"Open\" 1}", "expected `:` at line 1 column 9"},
        {"{\"Open\":{\"paths\":[\"a\",]}}", "trailing comma at line 1 column 23"},
        {"{\"Open\":{\"paths\":[\"a\" \"b\"]}}", "expected `,` or `]` at line 1 column 23"},
        {"{\"Open\":{\"paths\":[\"a\\q\"]}}", "invalid escape at line 1 column 22"},
        {"{\"Open\":{\"paths\":[\"a\tb\"]}}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"},
        {"{\"Open\":{\"paths\":[\"\\ud800\"]}}", "unexpected end of hex escape at line 1 column 26"},
        {"{\"Open\":{\"paths\":[\"a", "EOF while parsing a string at line 1 column 20"},
        {"{\"Edit\":{\"settings\":[],\"x\":tru}}", "expected ident at line 1 column 31"},
        {"{\"Select\":{\"places\":[01]}}", "invalid number at line 1 column 23"},
        {"{\"Select\":{\"places\":[1e999]}}", "number out of range at line 1 column 26"},
        {"\"State\"\n\"State\"", "trailing characters at line 2 column 1"},
    };
    for (const Refused& c : cases) {
        auto read = window_link::read_command(c.line);
        ASSERT_FALSE(read) << c.line;
        EXPECT_EQ(read.error(), c.text) << c.line;
    }
}

// Skipped values may nest to any depth tried here, while values kept in an answer have a limit.
// Skipping must therefore not use one stack frame per bracket, or a million of them could exhaust
// the stack.
TEST(Wire, NestingIsBoundedWhereValuesAreBuiltAndFreeWhereTheyAreSkipped) {
    // A million brackets under an unknown key are checked, not built.
    const std::string deep(1'000'000, '[');
    auto skipped = window_link::read_command("{\"Edit\":{\"x\":" + deep + std::string(1'000'000, ']') +
                                             ",\"settings\":[]}}");
    ASSERT_TRUE(skipped) << skipped.error();
    // Skipped text must still be well formed. The prefix is 13 characters long, so the input ends
    // at column 13 + 1000000 = 1000013.
    auto unclosed = window_link::read_command("{\"Edit\":{\"x\":" + deep);
    ASSERT_FALSE(unclosed);
    EXPECT_EQ(unclosed.error(), "EOF while parsing a list at line 1 column 1000013");

    // The payload of an answer is built as a JSON value, so depth matters even though these
    // brackets balance. The prefix takes 6 columns, so column 133 is the 127th bracket, or the
    // 128th open level counting the outer object.
    auto answer = window_link::read_answer("{\"Ok\":" + std::string(200, '[') + std::string(200, ']') + "}");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "recursion limit exceeded at line 1 column 133");
}

// Fixes the exact output first, then checks that reading undoes writing. Stock, style, settings is
// not alphabetical order, so dumping a default nlohmann::json object, which sorts its keys, would
// not give this text.
TEST(Wire, TheWriterPutsEditsKeysInOrderAndReadsBack) {
    EXPECT_EQ(window_link::command_text(Command::state()), "\"State\"");
    // Absent options are written as null, not left out.
    EXPECT_EQ(window_link::command_text(Command::edit(std::nullopt, std::nullopt, {})),
              "{\"Edit\":{\"stock\":null,\"style\":null,\"settings\":[]}}");
    // Repeated places are kept as given, not merged.
    EXPECT_EQ(window_link::command_text(Command::select({0, 0})), "{\"Select\":{\"places\":[0,0]}}");
    // These values need escaping: quotes, a newline, a backslash before a zero digit, and the
    // control character 0x01, which the reader refuses when it is raw inside a string. The
    // unsorted places 3, 1, 2 show that order survives.
    const Command commands[] = {
        Command::state(),
        Command::edit("portra400", "My \"look\"\n", {{"grain", "4\\0"}, {"toning", "é"}}),
        Command::open({"/a b/c.jpg", std::string("/x\x01y", 4)}),
        Command::select({3, 1, 2}),
    };
    for (const Command& command : commands) {
        // The writer's text has no line ending, so one is added to form a full line.
        auto back = window_link::read_command(window_link::command_text(command) + "\n");
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, command) << window_link::command_text(command);
    }
}

// An answer has two layers of result: the outer one tells whether the line could be read, the
// inner one is the reply it carried.
TEST(Wire, AnswersCarryAValueOrAnErrorText) {
    const Json value = {{"b", 1}, {"a", Json::array({1.5, "x", nullptr})}};
    // The value was given with b before a, but nlohmann::json sorts object keys, so a comes first.
    // Unlike the command text, this line already ends in a newline.
    EXPECT_EQ(window_link::answer_line(window_link::Reply(value)), "{\"Ok\":{\"a\":[1.5,\"x\",null],\"b\":1}}\n");
    EXPECT_EQ(window_link::answer_line(window_link::Reply(util::fail(std::string("no \"photo\"")))),
              "{\"Err\":\"no \\\"photo\\\"\"}\n");

    auto ok = window_link::read_answer(window_link::answer_line(window_link::Reply(value)));
    // Both layers must hold before the double dereference below.
    ASSERT_TRUE(ok && *ok);
    EXPECT_EQ(**ok, value);
    auto err = window_link::read_answer("{\"Err\":\"busy\"}\n");
    // A well-formed error answer is a successful read of a failed reply, so the text is taken from
    // the inner result.
    ASSERT_TRUE(err && !*err);
    EXPECT_EQ(err->error(), "busy");

    // These fail in the outer layer, so a caller can tell a garbled line from an error the other
    // end reported. Variant names are case-sensitive here too.
    const Refused unreadable[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"ok\":1}", "unknown variant `ok`, expected `Ok` or `Err` at line 1 column 5"},
        {"{\"Err\":1}", "invalid type: integer `1`, expected a string at line 1 column 8"},
        {"{\"Ok\":1} 2", "trailing characters at line 1 column 10"},
    };
    for (const Refused& c : unreadable) {
        auto read = window_link::read_answer(c.line);
        ASSERT_FALSE(read) << c.line;
        EXPECT_EQ(read.error(), c.text) << c.line;
    }
}

}  // namespace
