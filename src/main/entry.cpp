#include "main/entry.hpp"

namespace entry {
int run(int, char**) { return 0; }
}
