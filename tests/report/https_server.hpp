#pragma once
// A small HTTPS server for the report tests: a self-signed certificate for
// "localhost" made with the openssl tool, one thread answering each request
// with a fixed status and body, and the last request it read.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace report_testing {

struct Seen {
    std::string head;  // request line and headers
    std::string body;
};

class HttpsServer {
public:
    // Makes the certificate in `folder` and listens on 127.0.0.1 at a free port.
    explicit HttpsServer(const std::filesystem::path& folder);
    ~HttpsServer();

    // What every following request is answered with.
    void answer(int status, std::string body, std::string extra_headers = "");

    std::string base() const;  // "https://localhost:{port}"
    const std::filesystem::path& certificate() const { return m_cert; }
    Seen last();
    int requests() const { return m_requests.load(); }

private:
    void serve();

    std::filesystem::path m_cert, m_key;
    int m_listener = -1;
    int m_port = 0;
    void* m_ctx = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;
    int m_status = 200;
    std::string m_body, m_extra;
    Seen m_last;
    std::thread m_thread;
};

}  // namespace report_testing
