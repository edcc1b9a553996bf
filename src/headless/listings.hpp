#pragma once
// The listing modes of the command line: --stocks, --controls [stock-slug]
// and --styles print pretty JSON on standard output. Each takes the whole
// argument vector (its own arguments from the third on) and answers the exit
// status; a refusal is printed on standard error.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace headless {

// Prints the value pretty-printed and a newline on standard output.
void print_json(const nlohmann::json& value);

int stocks(int argc, char** argv);    // ignores further arguments
int controls(int argc, char** argv);  // none: portra400; one slug; more: usage, status 2
int styles(int argc, char** argv);    // ignores further arguments

}  // namespace headless
