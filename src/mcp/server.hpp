#pragma once
// `kavrik --mcp`: the Model Context Protocol server on standard input and
// output. Messages are handled one at a time, in order, on the calling
// thread; each answer is written whole before the next line is read.
#include <span>
#include <string>
#include <vector>

namespace mcp {

struct Tool;

// Serves the twelve tools on standard input and output until the input ends
// or cannot be read, or an answer cannot be written. Writes nothing on
// standard error. Ignores SIGPIPE, so that a client that went away ends the
// server through the failed write.
void serve();

// The same loop on two descriptors with the given tools (tests, the fuzzer).
void serve_on(int in, int out, std::span<const Tool> tools);

// The mode-table entry of --mcp: serve(), then status 0.
int serve_mode(const std::vector<std::string>& argv);

}  // namespace mcp
