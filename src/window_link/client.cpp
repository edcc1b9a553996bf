/*
 * Runs one command and one answer over a fresh connection: connect, check who serves the socket,
 * send the line, gather bytes up to a line feed, then parse them. A failure on the way becomes the
 * client's own error text. An error the window reports travels inside the Reply.
 */
#include "window_link/client.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "util/text.hpp"
#include "window_link/socket.hpp"

namespace window_link {

namespace {

constexpr std::size_t READ_BUFFER = 8192;

std::string unreachable(std::string_view why) { return fmt::format("cannot reach the Kavrik window: {}", why); }
std::string no_answer(std::string_view why) { return fmt::format("the Kavrik window did not answer: {}", why); }

}  // namespace

util::Result<Reply, std::string> ask(const Command& command, const Timings& timings) {
    return ask_at(socket_path(), command, timings);
}

util::Result<Reply, std::string> ask_at(const std::filesystem::path& path, const Command& command,
                                        const Timings& timings) {
    const bool open = command.kind == Command::Kind::Open;
    // By default 600 s for Open and 15 s otherwise. The limit applies to each blocking socket call
    // separately, so a slow exchange can last longer in total.
    const std::chrono::milliseconds wait = open ? timings.open_answer : timings.answer;
    auto address = socket::address(path);
    if (!address) return util::fail(unreachable(address.error()));

    socket::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return util::fail(unreachable(socket::system_text(errno)));
    // Bounds the connect too, should the window's queue be full.
    if (auto set = socket::send_timeout(fd.get(), wait); !set) return util::fail(unreachable(set.error()));
    int connected = 0;
    do {
        connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        // A missing socket file gives ENOENT, one left behind with no listener ECONNREFUSED.
        if (errno == ENOENT || errno == ECONNREFUSED) return util::fail(std::string(NO_WINDOW));
        return util::fail(unreachable(socket::system_text(errno)));
    }
    // Nothing goes to a socket that another user serves.
    auto uid = socket::peer_uid(fd.get());
    if (!uid) return util::fail(unreachable(uid.error()));
    if (*uid != ::geteuid())
        return util::fail(unreachable(fmt::format("the socket {} is served by another user (uid {})", path.string(), *uid)));

    if (auto set = socket::receive_timeout(fd.get(), wait); !set) return util::fail(unreachable(set.error()));
    // A window that refuses the command (busy, too long) may answer and
    // close before it has all of it: the answer is then already here.
    auto sent = socket::send_all(fd.get(), command_text(command) + "\n");
    // After a failed send only bytes already queued are of use; a blocking read could sit out the
    // whole timeout.
    const int flags = sent ? 0 : MSG_DONTWAIT;

    std::string line;
    char buffer[READ_BUFFER];
    bool ended = false;
    while (!ended && line.size() < MAX_ANSWER) {
        // Asking for no more than the room left keeps the line within MAX_ANSWER: with 100 bytes
        // to go, recv gets 100, not 8192.
        const ssize_t n = ::recv(fd.get(), buffer, std::min(READ_BUFFER, MAX_ANSWER - line.size()), flags);
        // With no early answer to be had, the send error is the one worth reporting.
        if (!sent && (n == 0 || (n < 0 && errno != EINTR))) return util::fail(unreachable(sent.error()));
        if (n < 0) {
            if (errno == EINTR) continue;
            // A timeout here does not mean that Open failed, so the text points to window_state.
            if (open && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
                return util::fail(fmt::format(
                    "the Kavrik window is still adding the photos after {} s; window_state shows them once they are in",
                    seconds));
            }
            return util::fail(no_answer(socket::system_text(errno)));
        }
        // An answer that ends with the stream needs no line feed; what has arrived goes on to the
        // parser.
        if (n == 0) break;
        const std::size_t before = line.size();
        line.append(buffer, static_cast<std::size_t>(n));
        // Earlier bytes are known to hold no line feed, so the search starts at the new ones.
        if (const auto end = line.find('\n', before); end != std::string::npos) {
            line.resize(end + 1);
            ended = true;
        }
    }
    // A line feed as the very last permitted byte (67,108,864) sets ended, so that answer still
    // passes.
    if (!ended && line.size() >= MAX_ANSWER)
        return util::fail(no_answer(fmt::format("the answer is longer than {} bytes", MAX_ANSWER)));
    if (util::text::utf8_fault(line)) return util::fail(no_answer("stream did not contain valid UTF-8"));
    auto answer = read_answer(line);
    if (!answer) return util::fail(fmt::format("the Kavrik window gave an unreadable answer: {}", answer.error()));
    // Success here means only that an answer was read; it may hold the window's error.
    return std::move(*answer);
}

}  // namespace window_link
