#pragma once
// Entry point of every run (placeholder until the dispatcher lands).
namespace entry {
int run(int argc, char** argv);
}
