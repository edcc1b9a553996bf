/*
 * Sends one JSON body over HTTPS with libcurl and hands back the status and the start of the
 * answer. post() checks the address, opens the library, sets up a handle and blocks in
 * curl_easy_perform(), which feeds the answer to on_body() piece by piece. The Sink carries the
 * size limit in and the kept bytes out, and Easy frees the curl objects on whichever return is
 * taken.
 */
#include "report/https.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "libraries/libraries.hpp"

namespace report::https {

namespace {

struct Sink {
    std::string body;
    std::size_t max = 0;
    bool cut = false;  // the answer went on past max
};

// A return value other than n makes libcurl end the transfer with CURLE_WRITE_ERROR, which post()
// accepts when cut is set. With max 10 and 8 bytes held, a piece of 5 leaves 2 kept and the
// transfer stopped; a piece of exactly 2 still counts as whole.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    const std::size_t room = sink->max - sink->body.size();
    if (n > room) {
        sink->body.append(data, room);
        sink->cut = true;
        return 0;  // stops the transfer: the rest is not wanted
    }
    sink->body.append(data, n);
    return n;
}

struct Easy {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~Easy() {
        curl_slist_free_all(headers);
        if (handle != nullptr) curl_easy_cleanup(handle);
    }
};

}  // namespace

util::Result<Answer, std::string> post(const Post& request) {
    if (std::string_view(request.url).substr(0, 8) != "https://") {
        return util::fail(fmt::format("{} is not an https address", request.url));
    }
    if (auto curl = libraries::open(libraries::Library::curl); !curl) return util::fail(curl.error());
    static std::once_flag global;
    // The global set-up must happen once and before the first handle, which is why it comes after
    // the library is opened and before Easy.
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Easy easy;
    if (easy.handle == nullptr) return util::fail(std::string("the HTTPS client did not start"));
    CURL* c = easy.handle;
    Sink sink;
    sink.max = request.max_body;
    char error[CURL_ERROR_SIZE] = {};
    easy.headers = curl_slist_append(easy.headers, "Content-Type: application/json");

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // timeouts without SIGALRM: other threads run
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying the bytes, so request.body must stay unchanged
    // until curl_easy_perform() returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A body cut short still came with its status.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.cut && status != 0)) {
        return util::fail(std::string(error[0] != '\0' ? error : curl_easy_strerror(code)));
    }
    return Answer{status, std::move(sink.body)};
}

}  // namespace report::https
