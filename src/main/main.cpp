// The executable is only this: everything else lives in the libraries.
#include "main/entry.hpp"

int main(int argc, char** argv) { return entry::run(argc, argv); }
