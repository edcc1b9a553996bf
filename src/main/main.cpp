// The executable is only this: everything else lives in the libraries (and
// the allocator tuning in src/memory, linked in as objects).
#include "main/entry.hpp"

int main(int argc, char** argv) { return entry::run(argc, argv); }
