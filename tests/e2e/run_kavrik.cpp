/*
 * Test helpers that start the KAVRIK_EXE binary with a caller's arguments and options, and turn
 * files and captured output into strings and back.
 */
#include "e2e/run_kavrik.hpp"

#include <fstream>
#include <iterator>
#include <sstream>


namespace e2e {

Run kavrik(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv = {KAVRIK_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    testing_support::ChildOptions child;
    child.cwd = options.cwd;
    child.env = options.env;
    child.timeout = options.timeout;
    return testing_support::run_child(argv, child);
}

std::filesystem::path sample_photo() { return std::filesystem::path(KAVRIK_TEST_DATA) / "sample" / "storm.jpg"; }

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes untouched. A stream that did not open yields no characters,
    // which is where the empty text comes from.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // A final newline adds no empty line: "a\nb\n" gives two lines, "a\n\nb" three.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace e2e
