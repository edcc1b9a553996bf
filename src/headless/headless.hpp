#pragma once
// The command-line modes that develop photos, write look-up tables or
// measure: each takes the whole argument vector ([0] the executable, [1] the
// mode's flag, its own arguments from [2] on), prints its reports on
// standard error in English and returns the exit status: 0 when done, 1
// (args::fail) for a failure, 2 (args::usage) for a wrong use. Everything
// that can be refused before a photo is read is refused before it is read.
// The listing modes are in headless/listings.hpp.
#include <string>
#include <vector>

namespace headless {

// --render <in> <out.jpg|.tif> [slug] [options] [key=value ...]
int render(const std::vector<std::string>& argv);
// --lut <out.cube> [slug] [key=value ...]
int lut(const std::vector<std::string>& argv);
// --batch <photo or folder ...> --out <folder> [slug] [options] [key=value ...]
int batch(const std::vector<std::string>& argv);
// --bench <photo> [slug ...]
int bench(const std::vector<std::string>& argv);
// --gpu-check <photo> [slug[:key=value,...] ...]
int gpu_check(const std::vector<std::string>& argv);

}  // namespace headless
