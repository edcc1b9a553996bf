/*
 * Runs the loop that reads a line, builds its reply and writes it; the reader's status decides
 * between an answer, the too-long error and leaving the loop.
 */
#include "mcp/server.hpp"

#include <csignal>
#include <string>

#include "file/file.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/registry.hpp"
#include "mcp/rpc.hpp"

namespace mcp {

void serve_on(int in, int out, std::span<const Tool> tools) {
    LineReader reader(in);
    std::string line;
    for (;;) {
        std::optional<std::string> reply;
        switch (reader.next(line)) {
            case LineReader::Status::End:
            case LineReader::Status::Error: return;
            case LineReader::Status::TooLong: reply = too_long(MAX_LINE); break;
            case LineReader::Status::Line: reply = answer(line, tools); break;
        }
        // A line without a reply writes nothing and reading goes on; only a failed write ends the
        // loop here.
        if (reply && !file::write_all(out, *reply)) return;
    }
}

void serve() {
    // Set before the first write, because the default action of SIGPIPE would kill the process
    // before write_all could report the failure.
    std::signal(SIGPIPE, SIG_IGN);
    serve_on(0, 1, all_tools());
}

int serve_mode(const std::vector<std::string>&) {
    serve();
    return 0;
}

}  // namespace mcp
