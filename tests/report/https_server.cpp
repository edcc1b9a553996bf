/*
 * A small HTTPS server on the loopback address that gives tests a canned reply and remembers the
 * last request. The constructor makes a self-signed certificate, listens and starts a thread,
 * which serves one connection at a time until the destructor sets m_stop. answer() and last() are
 * called from the test's thread, so the reply and the stored request are shared under m_mutex.
 */
#include "report/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "support/child.hpp"

namespace report_testing {

HttpsServer::HttpsServer(const std::filesystem::path& folder)
    : m_cert(folder / "server.crt"), m_key(folder / "server.key") {
    std::signal(SIGPIPE, SIG_IGN);  // a client that stops reading must not end the test
    auto made = testing_support::run_child({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                            m_key.string(), "-out", m_cert.string(), "-days", "2", "-subj",
                                            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    if (made.status != 0) throw std::runtime_error("openssl req failed: " + made.err);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_file(ctx, m_cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, m_key.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("the test certificate does not load");
    }
    m_ctx = ctx;

    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so the system picks a free one; getsockname reads it back for
    // base().
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0) {
        throw std::runtime_error("the test server cannot listen");
    }
    socklen_t size = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, because the thread uses the context and the listener at once.
    m_thread = std::thread([this] { serve(); });
}

HttpsServer::~HttpsServer() {
    // The thread must have ended before the listener and the context it uses are released. It
    // notices the flag within about 100 ms when idle.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

// The reply stays in force until the next call. Each line in extra_headers must end with CRLF,
// since the blank line that ends the headers follows directly.
void HttpsServer::answer(int status, std::string body, std::string extra_headers) {
    std::lock_guard lock(m_mutex);
    m_status = status;
    m_body = std::move(body);
    m_extra = std::move(extra_headers);
}

// The host name must be localhost, the name the certificate was issued for.
std::string HttpsServer::base() const { return fmt::format("https://localhost:{}", m_port); }

Seen HttpsServer::last() {
    std::lock_guard lock(m_mutex);
    return m_last;
}

void HttpsServer::serve() {
    while (!m_stop) {
        pollfd wait{m_listener, POLLIN, 0};
        // The timeout lets the loop look at m_stop again even when no client connects.
        if (::poll(&wait, 1, 100) <= 0) continue;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_ctx));
        SSL_set_fd(ssl, fd);
        // A client that refuses the certificate fails here, and is neither counted nor remembered.
        if (SSL_accept(ssl) == 1) {
            std::string data;
            char buf[16384];
            std::size_t header_end = std::string::npos;
            std::size_t length = 0;
            while (true) {
                if (header_end == std::string::npos) {
                    header_end = data.find("\r\n\r\n");
                    if (header_end != std::string::npos) {
                        auto at = data.find("Content-Length: ");
                        // The 16 is the length of "Content-Length: ", matched in exactly this
                        // spelling. Without it the length stays 0 and the request ends with its
                        // headers.
                        if (at != std::string::npos && at < header_end) length = std::stoul(data.substr(at + 16));
                    }
                }
                // With headers ending at offset 60 and a length of 5, reading stops once 60 + 4 +
                // 5 = 69 bytes are there.
                if (header_end != std::string::npos && data.size() >= header_end + 4 + length) break;
                int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                data.append(buf, static_cast<std::size_t>(n));
            }
            std::string reply;
            {
                // The reply is put together under the lock but sent after it, so a slow client
                // does not hold up answer() or last().
                std::lock_guard lock(m_mutex);
                if (header_end != std::string::npos) {
                    m_last = Seen{data.substr(0, header_end), data.substr(header_end + 4)};
                }
                reply = fmt::format("HTTP/1.1 {} Answer\r\nContent-Length: {}\r\nConnection: close\r\n{}\r\n{}",
                                    m_status, m_body.size(), m_extra, m_body);
            }
            // Counted after the request is stored and before the reply goes out, so a client that
            // has its reply finds both up to date.
            ++m_requests;
            for (std::size_t sent = 0; sent < reply.size();) {
                // SSL_write may take less than it is offered, so the loop goes on from what was
                // sent.
                int n = SSL_write(ssl, reply.data() + sent, static_cast<int>(std::min<std::size_t>(reply.size() - sent, 65536)));
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

}  // namespace report_testing
