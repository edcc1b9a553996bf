#pragma once
// The listing modes of the command line: --stocks, --controls [stock-slug]
// and --styles print pretty JSON on standard output. Each takes the whole
// argument vector (its own arguments from [2] on) and returns the exit
// status; a refusal is printed on standard error.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace headless {

// Prints the value pretty-printed and a newline on standard output: two
// spaces a level, one member a line, ": " after a key.
void print_json(const nlohmann::json& value);

// --stocks: ignores further arguments.
int stocks(const std::vector<std::string>& argv);
// --controls [stock-slug]: none lists portra400; more than one is a usage error.
int controls(const std::vector<std::string>& argv);
// --styles: ignores further arguments.
int styles(const std::vector<std::string>& argv);

}  // namespace headless
