#pragma once
// One HTTPS POST through libcurl, for the problem report: https only, the
// server's certificate verified, no redirects followed, one deadline for
// the whole exchange. Error statuses are answers, not failures.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace report::https {

struct Answer {
    long status = 0;     // the HTTP status
    std::string body;    // at most Post::max_body bytes of the answer's body
};

struct Post {
    std::string url;                               // must start with "https://"
    std::string body;                              // sent as application/json
    std::optional<std::filesystem::path> ca_file;  // none: the system's certificate store
    std::chrono::seconds timeout{30};              // the whole exchange
    std::size_t max_body = 10 * 1024 * 1024;       // bytes of the answer kept; the rest is not read
};

// Sends the POST and waits for the answer. The error is the client's text
// (no connection, name lookup, TLS, time-out, a non-https address).
util::Result<Answer, std::string> post(const Post& request);

}  // namespace report::https
