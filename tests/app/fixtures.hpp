#pragma once
// Small sessions for the document tests.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/session/session.hpp"

namespace app_fixtures {

// A session of `n` files /p/1000.jpg, /p/1001.jpg ...: ids 1..n in list order,
// nothing selected.
inline app::session::Session with_count(std::size_t n) {
    app::session::Session s;
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < n; ++i) paths.emplace_back("/p/" + std::to_string(1000 + i) + ".jpg");
    s.add_all(paths);
    return s;
}

}  // namespace app_fixtures
