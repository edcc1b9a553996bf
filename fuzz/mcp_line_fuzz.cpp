// Feeds arbitrary bytes to the agent server's input side as standard input
// would bring them: the line reader (with a small bound, so that skipping
// over long lines runs too) and the JSON-RPC answer of each line, over a
// registry of stand-in tools that echo, refuse or throw. Beyond crashes and
// sanitizer reports, an answer that is not one line of valid UTF-8 JSON with
// "jsonrpc": "2.0" stops the run.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "file/file.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/rpc.hpp"
#include "util/text.hpp"

namespace {

using mcp::Json;

Json schema() { return Json{{"description", "stand-in"}, {"inputSchema", {{"type", "object"}}}}; }
mcp::Outcome echo(const Json& arguments) { return mcp::Content{Json{{"type", "text"}, {"text", mcp::compact(arguments)}}}; }
mcp::Outcome refuse(const Json& arguments) { return util::fail("refused: " + mcp::compact(arguments)); }
mcp::Outcome crash(const Json& arguments) {
    if (arguments.is_string()) throw std::runtime_error(arguments.get<std::string>());
    throw 0;
}
const mcp::Tool TOOLS[] = {{"echo", schema, echo}, {"refuse", schema, refuse}, {"crash", schema, crash}};

void check(const std::string& answer) {
    if (answer.empty() || answer.back() != '\n' || answer.find('\n') != answer.size() - 1) std::abort();
    if (!util::text::valid_utf8(answer)) std::abort();
    const Json parsed = Json::parse(answer);  // throws, and so aborts, on anything but JSON
    if (!parsed.is_object() || parsed.value("jsonrpc", "") != "2.0" || !parsed.contains("id")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("mcp-line-fuzz", 0);
    if (fd < 0) return 0;
    if (size > 0 && !file::write_all(fd, std::string_view(reinterpret_cast<const char*>(data), size))) {
        ::close(fd);
        return 0;
    }
    ::lseek(fd, 0, SEEK_SET);
    mcp::LineReader reader(fd, 4096);
    std::string line;
    for (bool more = true; more;) {
        switch (reader.next(line)) {
            case mcp::LineReader::Status::Line:
                if (auto answer = mcp::answer(line, TOOLS)) check(*answer);
                break;
            case mcp::LineReader::Status::TooLong: check(mcp::too_long(4096)); break;
            case mcp::LineReader::Status::End:
            case mcp::LineReader::Status::Error: more = false; break;
        }
    }
    ::close(fd);
    return 0;
}
