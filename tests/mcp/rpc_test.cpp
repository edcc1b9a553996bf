/*
 * Feeds single lines to mcp::answer and compares the reply byte for byte, or parses it where just
 * some members matter. Three small tools replace the real registry except in the tools/list test,
 * so success, refusal and exceptions can be provoked at will. The answer helper turns a missing
 * reply into text, and parse_error builds on it to check the error code and hand back the message.
 * The cases share no changing state, so each line is judged alone and their order is free.
 */
#include "mcp/rpc.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mcp/registry.hpp"

namespace {

using mcp::Json;

// A registry of three tools whose calls show what the server does with
// arguments, failures and crashes.
Json plain_schema() { return Json{{"description", "d"}, {"inputSchema", {{"type", "object"}}}}; }
// Wraps the arguments under "got", so the reply shows exactly what the server handed to the tool,
// including null or an array.
mcp::Outcome echo(const Json& arguments) { return mcp::Content{Json{{"got", arguments}}}; }
mcp::Outcome refuse(const Json&) { return util::fail(std::string("no, thanks")); }
// The key alone decides, whatever its value. An int carries no what() text, so this path reaches
// the server's handling of exceptions that are not std::exception.
mcp::Outcome crash(const Json& arguments) {
    if (arguments.is_object() && arguments.contains("silent")) throw 42;
    throw std::runtime_error("boom");
}
// The order matters: the unknown-tool message lists these names as "echo, refuse, crash", and a
// test compares that text.
const mcp::Tool FAKE[] = {{"echo", plain_schema, echo}, {"refuse", plain_schema, refuse}, {"crash", plain_schema, crash}};

std::string answer(const std::string& line) { return mcp::answer(line, FAKE).value_or("<none>"); }

TEST(Rpc, LinesThatGetNoAnswer) {
    // The first four are blank, the fourth made of a no-break space and an ideographic space in
    // UTF-8. A request without an id is a notification even when its method is known. Arrays and
    // bare values get silence too, although the array holds a complete request.
    for (const char* line : {"", "\n", "   \t\r\n", "\xC2\xA0 \xE3\x80\x80\n", "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}\n",
                             "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]\n", "5\n", "\"id\"\n"}) {
        EXPECT_FALSE(mcp::answer(line, FAKE).has_value()) << line;
    }
}

// Keys come out sorted at every depth of the id, and the line feed is added even when the request
// had none. The request's own "jsonrpc" value is not checked, an id may be null or an object, and
// a missing or non-string method is reported as an empty name.
TEST(Rpc, AnswersAreCompactSortedLines) {
    struct Case {
        std::string line;
        std::string answer;
    } cases[] = {
        {"{\"id\":1,\"method\":\"ping\"}\n", "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
        {"{\"method\":\"ping\",\"jsonrpc\":\"1.0\",\"id\":\"a\",\"extra\":[1]}", "{\"id\":\"a\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
        {"  {\"id\":null,\"method\":\"ping\"}  \r\n", "{\"id\":null,\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
        {"{\"id\":{\"z\":[1,{\"b\":2,\"a\":1}],\"y\":\"\xC3\xB1\"},\"method\":\"ping\"}\n",
         "{\"id\":{\"y\":\"\xC3\xB1\",\"z\":[1,{\"a\":1,\"b\":2}]},\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
        {"{\"id\":2}\n", "{\"error\":{\"code\":-32601,\"message\":\"method not found: \"},\"id\":2,\"jsonrpc\":\"2.0\"}\n"},
        {"{\"id\":3,\"method\":\"Ping\"}\n",
         "{\"error\":{\"code\":-32601,\"message\":\"method not found: Ping\"},\"id\":3,\"jsonrpc\":\"2.0\"}\n"},
        {"{\"id\":4,\"method\":7}\n", "{\"error\":{\"code\":-32601,\"message\":\"method not found: \"},\"id\":4,\"jsonrpc\":\"2.0\"}\n"},
        {"{\"id\":5,\"method\":\"say \\\"\\u0001\\\"\"}\n",
         "{\"error\":{\"code\":-32601,\"message\":\"method not found: say \\\"\\u0001\\\"\"},\"id\":5,\"jsonrpc\":\"2.0\"}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(answer(c.line), c.answer) << c.line;
}

TEST(Rpc, InitializeEchoesOnlyTheKnownVersions) {
    // A well-formed but unknown version such as 2025-11-25 gets 2025-06-18, and so does a version
    // that is a number or params that are not an object. None of these is an error.
    struct Case {
        std::string params;
        std::string version;
    } cases[] = {
        {"{\"protocolVersion\":\"2024-11-05\"}", "2024-11-05"},
        {"{\"protocolVersion\":\"2025-03-26\"}", "2025-03-26"},
        {"{\"protocolVersion\":\"2025-06-18\"}", "2025-06-18"},
        {"{\"protocolVersion\":\"2025-11-25\"}", "2025-06-18"},
        {"{\"protocolVersion\":20241105}", "2025-06-18"},
        {"[]", "2025-06-18"},
        {"null", "2025-06-18"},
    };
    for (const Case& c : cases) {
        Json reply = Json::parse(answer("{\"id\":1,\"method\":\"initialize\",\"params\":" + c.params + "}"));
        EXPECT_EQ(reply["result"]["protocolVersion"], c.version) << c.params;
    }
    // Without any params the reply must still be complete, so the remaining members are checked on
    // this one.
    Json reply = Json::parse(answer("{\"id\":1,\"method\":\"initialize\"}"));
    const Json& result = reply["result"];
    EXPECT_EQ(result["capabilities"], Json::parse("{\"tools\":{}}"));
    EXPECT_EQ(result["serverInfo"], Json::parse("{\"name\":\"kavrik\",\"version\":\"0.8.0\"}"));
    // The four are protocolVersion, capabilities, serverInfo and instructions; a fifth member
    // added to the reply fails here.
    EXPECT_EQ(result.size(), 4u);
    // This is a length in bytes, written out apart from the constant. Changing the length of the
    // instructions means changing this number as well.
    EXPECT_EQ(result["instructions"].get<std::string>().size(), 1869u);
    EXPECT_EQ(result["instructions"], std::string(mcp::INSTRUCTIONS));
}

TEST(Rpc, ToolsListHasTheTwelveInRegistryOrder) {
    // The real registry is used here, since names, order and schemas are what is tested.
    Json reply = Json::parse(*mcp::answer("{\"id\":1,\"method\":\"tools/list\"}", mcp::all_tools()));
    const Json& tools = reply["result"]["tools"];
    ASSERT_EQ(reply["result"].size(), 1u);
    const char* order[] = {"list_stocks",   "list_controls",  "list_styles",  "save_style",
                           "render",        "render_batch",   "contact_sheet", "suggest_stocks",
                           "window_state",  "window_set",     "window_open",   "window_select"};
    // Must stop the test on a mismatch, because the loop indexes a const array, where reading past
    // the end is undefined.
    ASSERT_EQ(tools.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const Json& entry = tools[i];
        EXPECT_EQ(entry["name"], order[i]);
        EXPECT_TRUE(entry["description"].is_string()) << order[i];
        EXPECT_EQ(entry["inputSchema"]["type"], "object") << order[i];
        EXPECT_TRUE(entry["inputSchema"]["properties"].is_object()) << order[i];
        // render is the one tool listed without annotations, so its entry has three members (name,
        // description, inputSchema) and the others have four.
        EXPECT_EQ(entry.contains("annotations"), entry["name"] != "render") << order[i];
        EXPECT_EQ(entry.size(), entry["name"] == "render" ? 3u : 4u) << order[i];
    }
}

TEST(Rpc, ToolCallWithoutAKnownTool) {
    // Absent, null, array or empty params and a null name all count as no name given. A name of
    // another wrong type, such as 5, is instead looked up and reported as unknown.
    const std::string needs = "{\"error\":{\"code\":-32602,\"message\":\"tools/call needs a tool name\"},\"id\":1,\"jsonrpc\":\"2.0\"}\n";
    for (const char* params : {"", ",\"params\":null", ",\"params\":[]", ",\"params\":{}", ",\"params\":{\"name\":null}"})
        EXPECT_EQ(answer(std::string("{\"id\":1,\"method\":\"tools/call\"") + params + "}"), needs) << params;

    struct Case {
        // The name is shown as JSON and then escaped once more inside the message: the request's
        // "Echo" keeps its quotes, which become \"Echo\" in the reply. Lookup is exact, so a
        // capital or a leading space is enough to miss echo.
        std::string name;
        std::string shown;
    } cases[] = {{"\"Echo\"", "\\\"Echo\\\""}, {"\" echo\"", "\\\" echo\\\""}, {"5", "5"}, {"{\"a\":[1]}", "{\\\"a\\\":[1]}"}};
    for (const Case& c : cases) {
        EXPECT_EQ(answer("{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":" + c.name + "}}"),
                  "{\"error\":{\"code\":-32602,\"message\":\"unknown tool " + c.shown +
                      " (one of: echo, refuse, crash)\"},\"id\":1,\"jsonrpc\":\"2.0\"}\n")
            << c.name;
    }
}

TEST(Rpc, ToolCallPassesTheArgumentsAsGiven) {
    // Only a missing member is replaced by {}; an explicit null stays null. The array reaches the
    // tool although its schema says object, so a tool has to check the type of its arguments
    // itself.
    struct Case {
        std::string arguments;  // the member as written, or nothing
        std::string got;
    } cases[] = {{"", "{}"}, {",\"arguments\":null", "null"}, {",\"arguments\":[1,2]", "[1,2]"},
                 {",\"arguments\":{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}"}};
    for (const Case& c : cases) {
        EXPECT_EQ(answer("{\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"echo\"" + c.arguments + "}}"),
                  "{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"got\":" + c.got + "}],\"isError\":false}}\n")
            << c.arguments;
    }
}

TEST(Rpc, FailuresAndCrashesAreToolResults) {
    // Both a returned failure and a thrown exception become an ordinary result with isError true,
    // not a JSON-RPC error. The thrown 42 has no text of its own, so a fixed sentence takes its
    // place.
    struct Case {
        std::string call;
        std::string text;
    } cases[] = {{"{\"name\":\"refuse\"}", "no, thanks"},
                 {"{\"name\":\"crash\"}", "boom"},
                 {"{\"name\":\"crash\",\"arguments\":{\"silent\":true}}", "a panic with no message"}};
    for (const Case& c : cases) {
        EXPECT_EQ(answer("{\"id\":1,\"method\":\"tools/call\",\"params\":" + c.call + "}"),
                  "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"" + c.text +
                      "\",\"type\":\"text\"}],\"isError\":true}}\n")
            << c.call;
    }
    // The server goes on after a crash.
    EXPECT_EQ(answer("{\"id\":2,\"method\":\"ping\"}"), "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

// The checks are non-fatal, so the message is still returned and the caller's comparison also
// reports. The streamed line tells which case failed.
std::string parse_error(const std::string& line) {
    Json reply = Json::parse(answer(line));
    EXPECT_EQ(reply["id"], nullptr) << line;
    EXPECT_EQ(reply["error"]["code"], -32700) << line;
    return reply["error"]["message"];
}

TEST(Rpc, UnreadableLinesAreParseErrorsWithoutAnId) {
    // UTF-8 is judged before syntax, and its positions are byte indexes from 0: 29 bytes precede
    // \xFF in the first case. Syntax positions are columns from 1: in the fourth case eight
    // characters and a space precede the second '{', giving column 10. The NUL case needs the
    // explicit length 34, or the string would end at its NUL after 24 characters.
    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        {"{\"id\":1,\"method\":\"ping\",\"x\":\"\xFF\"}\n",
         "parse error: input is not UTF-8: invalid utf-8 sequence of 1 bytes from index 29"},
        {"{\"id\":1}\xE2\x82\n", "parse error: input is not UTF-8: invalid utf-8 sequence of 2 bytes from index 8"},
        {"{\"id\":1}\xF0\x9F", "parse error: input is not UTF-8: incomplete utf-8 byte sequence from index 8"},
        {"{\"id\":8} {\"id\":9}\n",
         "parse error: syntax error while parsing value - unexpected '{'; expected end of input at line 1 column 10"},
        {"  tru x\n", "parse error: syntax error while parsing value - invalid literal; last read: 'tru ' at line 1 column 6"},
        {"{\"id\":1,\"method\":\"ping\"\n",
         "parse error: syntax error while parsing object - unexpected end of input; expected '}' at line 1 column 24"},
        // The reader would stop at a NUL and skip a byte-order mark.
        {std::string("{\"id\":1,\"method\":\"ping\"}\0{\"id\":2}\n", 34),
         "parse error: syntax error while parsing value - unexpected '<U+0000>'; expected end of input at line 1 "
         "column 25"},
        {"\xEF\xBB\xBF{\"id\":1,\"method\":\"ping\"}\n",
         "parse error: syntax error while parsing value - unexpected byte-order mark U+FEFF; expected '[', '{', or a "
         "literal at line 1 column 1"},
        {" \t\xEF\xBB\xBF{\"id\":1}\n",
         "parse error: syntax error while parsing value - unexpected byte-order mark U+FEFF; expected '[', '{', or a "
         "literal at line 1 column 3"},
        // The reader's whole text, its own quotes included.
        {"\"\\u12\"\n", "parse error: syntax error while parsing value - invalid string: '\\u' must be followed by 4 "
                       "hex digits; last read: '\"\\u12\"' at line 1 column 6"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.line), c.message);
}

TEST(Rpc, ParseErrorsQuoteABoundedPieceOfTheLineEndingAtTheFault) {
    const std::string secret(5000, 's');
    // Thirteen characters come before the 5000 letters, so the control character stands at column
    // 5014. That column refers to the full line even though the quoted piece is cut at its front.
    std::string message = parse_error("{\"id\":1,\"x\":\"" + secret + "\x01\"}\n");
    EXPECT_LT(message.size(), 600u) << message;
    EXPECT_TRUE(message.starts_with("parse error: syntax error while parsing value - invalid string: control character "
                                    "U+0001 (SOH) must be escaped to \\u0001; last read: '…sss"))
        << message;
    EXPECT_TRUE(message.ends_with("sss<U+0001>' at line 1 column 5014")) << message;

    // Not even a piece of input that looks like the end of the reader's text.
    message = parse_error("{\"x\":\"'; expected end of input" + secret + "\x01\"}\n");
    // The size shows that the cut was made in the right place: had the quote inside the input been
    // taken for the closing one, the long run of letters could have stayed in the message.
    EXPECT_LT(message.size(), 600u) << message;

    // The exponent puts the number far beyond the range of a double. This message has no line and
    // column after the quote, so the cut has to work for that form too.
    message = parse_error("[1" + std::string(3000, '0') + "e999]\n");
    EXPECT_LT(message.size(), 600u) << message;
    EXPECT_TRUE(message.starts_with("parse error: number overflow parsing '…000")) << message;
    EXPECT_TRUE(message.ends_with("000e999'")) << message;
}

TEST(Rpc, ANumberIdComesBackAsItsOwnText) {
    // Beyond 64 bits the reader holds a whole number as a double.
    const std::string big = "123456789012345678901234567890";
    EXPECT_EQ(answer("{\"id\":" + big + ",\"method\":\"ping\"}"),
              "{\"id\":" + big + ",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    // The sign belongs to the text, and error replies keep the id just as results do.
    EXPECT_EQ(answer("{\"method\":\"x\",\"id\":-" + big + "}"),
              "{\"error\":{\"code\":-32601,\"message\":\"method not found: x\"},\"id\":-" + big +
                  ",\"jsonrpc\":\"2.0\"}\n");
    // Printed from a double this would not read 1e3, so the original spelling has to be carried
    // over.
    EXPECT_EQ(answer("{\"id\":1e3,\"method\":\"ping\"}"), "{\"id\":1e3,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    // The last of two ids counts, as when it is read; a nested one is not it.
    EXPECT_EQ(answer("{\"id\":" + big + ",\"id\":\"s\",\"method\":\"ping\"}"),
              "{\"id\":\"s\",\"jsonrpc\":\"2.0\",\"result\":{}}\n");
    // The big number sits inside params; picking up the first "id" in the line would return it
    // instead of 2.5.
    EXPECT_EQ(answer("{\"params\":{\"id\":" + big + "},\"id\":2.5,\"method\":\"ping\"}"),
              "{\"id\":2.5,\"jsonrpc\":\"2.0\",\"result\":{}}\n");
}

TEST(Rpc, NestingDeeperThanTheLimitIsRefusedWhereItStarts) {
    // The object itself is one level, so MAX_DEPTH - 1 arrays inside it reach the limit exactly
    // and must still be answered.
    const std::string ok = "{\"id\":" + std::string(mcp::MAX_DEPTH - 1, '[') + std::string(mcp::MAX_DEPTH - 1, ']') +
                           ",\"method\":\"ping\"}";
    EXPECT_EQ(Json::parse(answer(ok))["result"], Json::object());
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each bracket takes one column, so column 129 is the first bracket after 128 accepted ones.
    // The number is written out and has to follow any change of the limit.
    EXPECT_EQ(parse_error(deep), "parse error: recursion limit exceeded at line 1 column 129");
    // A syntax error before that depth is reported first.
    EXPECT_EQ(parse_error("[x" + deep), "parse error: syntax error while parsing value - invalid literal; last read: "
                                        "'[x' at line 1 column 2");
}

}  // namespace
