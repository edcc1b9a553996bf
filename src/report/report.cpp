/*
 * Builds a problem report from what the user typed, the log and a description of the computer, and
 * posts it. send() gathers the parts in turn: log_tail() reads and cleans the log, system_text()
 * names the system, message_json() packs them, and https::post() delivers the result. Its outcome
 * is then reduced to a Problem, with the detail kept in the log. The helpers that read files
 * answer a failure with empty text, so an unreadable source leaves a blank field instead of
 * stopping the report.
 */
#include "report/report.hpp"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "diag/diag.hpp"
#include "folders/folders.hpp"
#include "i18n/i18n.hpp"
#include "report/https.hpp"
#include "util/text.hpp"

#ifndef KAVRIK_REPORT_BASE
#define KAVRIK_REPORT_BASE ""
#endif

namespace report {

namespace {

constexpr std::size_t LOG_TAIL_BYTES = 300'000;
constexpr std::size_t LOGGED_BODY_BYTES = 1024;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Reads at most the first 4096 bytes. A shorter file ends the read early and sets the stream's
// fail state, yet gcount() still tells how many bytes came, and the buffer is shrunk to that.
std::string read_small(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// One os-release value: quotes removed, backslash escapes undone.
std::string os_release_value(std::string_view raw) {
    raw = trimmed(raw);
    // The size check keeps a lone quote from being taken as both the opening and the closing one.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        raw = raw.substr(1, raw.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Skipping the backslash copies the character after it as it is, so a\"b becomes a"b. A
        // backslash at the very end has nothing to escape and is kept.
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
    }
    return out;
}

// Lines without an equals sign are passed over, and when a key is repeated its last value wins.
// Without a pretty name, the version is used only together with a name: it is not returned alone.
std::string distribution(const std::filesystem::path& os_release) {
    std::istringstream lines(read_small(os_release));
    std::string pretty, name, version;
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view key = trimmed(std::string_view(line).substr(0, eq));
        const std::string value = os_release_value(std::string_view(line).substr(eq + 1));
        if (key == "PRETTY_NAME") pretty = value;
        if (key == "NAME") name = value;
        if (key == "VERSION_ID") version = value;
    }
    if (!pretty.empty()) return pretty;
    if (!name.empty() && !version.empty()) return name + " " + version;
    return name;
}

std::string model(const std::filesystem::path& dmi) {
    const std::string vendor(trimmed(read_small(dmi / "sys_vendor")));
    const std::string product(trimmed(read_small(dmi / "product_name")));
    // A product name that already begins with the vendor is not given it twice: "Acme" and "Acme
    // 5" give "Acme 5", while "Acme" and "Five" give "Acme Five".
    if (vendor.empty() || product.rfind(vendor, 0) == 0) return product;
    if (product.empty()) return vendor;
    return vendor + " " + product;
}

// The first `max` bytes of a text, not cutting a character in two.
std::string_view cut(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text;
    // text[end] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the
    // cut would fall inside a character, so it moves back to that character's first byte. For a
    // two-byte character and max 1, end goes from 1 to 0 and the result is empty.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string_view problem_key(Problem problem) {
    switch (problem) {
        case Problem::Offline: return "report.problem.offline";
        case Problem::TooMany: return "report.problem.too_many";
        case Problem::Server: return "report.problem.server";
    }
    // Reached only by a value that is none of the enumerators.
    return "report.problem.server";
}

std::string_view configured_base() { return KAVRIK_REPORT_BASE; }

std::string new_id() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The widths are minimums padded with zeros, 24 + 8 = 32 digits. A clock set before 1970
    // counts as 0, since a negative number would turn into a huge one in the unsigned cast.
    return fmt::format("{:024x}{:08x}", static_cast<unsigned long long>(ns < 0 ? 0 : ns),
                       static_cast<unsigned>(::getpid()));
}

std::string message_json(const Report& report, std::string_view log_tail, std::string_view system) {
    nlohmann::json body = {
        {"email", trimmed(report.email)},
        {"id", report.id},
        {"language", i18n::language() == i18n::Lang::Spanish ? "es" : "en"},
        {"log", log_tail},
        {"message", trimmed(report.message)},
        {"system", system},
        {"version", diag::VERSION},
    };
    // Typed texts are UTF-8; anything else is replaced rather than refused.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string tail(const std::filesystem::path& path, std::size_t max) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) size = 0;
    // Example: in the 8 bytes "ab\ncdef\n" with max 5, start is 3 and reading begins at byte 2,
    // the line feed, so all of "cdef\n" is returned. Had reading begun at byte 3, the search for a
    // line feed would have thrown that whole line away.
    const std::uintmax_t start = size > max ? size - max : 0;
    // One byte before the start tells whether the start begins a line.
    in.seekg(static_cast<std::streamoff>(start == 0 ? 0 : start - 1));
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    if (start == 0) return bytes;
    const auto feed = bytes.find('\n');
    if (feed == std::string::npos) return {};
    return bytes.substr(feed + 1);
}

std::string log_tail(const std::optional<std::filesystem::path>& log, const std::optional<std::filesystem::path>& home) {
    if (!log) return {};
    std::string bytes = tail(*log, LOG_TAIL_BYTES);
    // Both files share one budget: if the current log gives 100,000 bytes, the older one may add
    // up to 200,000. The older text is put in front so that the lines stay in time order.
    if (bytes.size() < LOG_TAIL_BYTES) {
        std::filesystem::path older = *log;
        // += extends the file name itself ("x.log" becomes "x.log.1"), where /= would name
        // something inside a folder.
        older += ".1";
        bytes = tail(older, LOG_TAIL_BYTES - bytes.size()) + bytes;
    }
    std::string text = util::text::lossy_utf8(bytes);
    if (home) {
        // Without its closing slashes the folder matches with the separator left over, so
        // "/home/u/a" becomes "~/a". A home of "/" is not replaced at all, or each slash in the
        // log would turn into "~".
        std::string folder = home->string();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // The log text is valid UTF-8 by now, so a folder name that is not could not be found in
        // it.
        if (util::text::valid_utf8(folder) && folder.size() > 1) {
            std::string out;
            std::size_t from = 0;
            // The search goes on behind each match and the result is built apart from text, so
            // what was already replaced is not searched again.
            for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, from)) {
                out.append(text, from, at - from);
                out += '~';
                from = at + folder.size();
            }
            out.append(text, from);
            text = std::move(out);
        }
    }
    return text;
}

std::string system_text(const std::filesystem::path& os_release, const std::filesystem::path& dmi) {
    const std::string os = distribution(os_release);
    const std::string computer = model(dmi);
    if (os.empty()) return computer;
    if (computer.empty()) return os;
    return os + ", " + computer;
}

util::Result<void, Problem> send(const Report& report, std::string_view base,
                                 const std::optional<std::filesystem::path>& ca_file) {
    if (base.empty()) {
        diag::log("report: this build has no report server");
        return util::fail(Problem::Offline);
    }
    // The log is read before the request is made, so the line about this attempt's own outcome is
    // not in what is sent.
    const std::string log = report.include_log ? log_tail(diag::log_path(), folders::home()) : std::string();
    https::Post request;
    request.url = fmt::format("{}/v1/report", base);
    request.body = message_json(report, log, system_text());
    request.ca_file = ca_file;
    auto answer = https::post(request);
    // An error here means that no usable HTTP answer came. Answers with an error status go on to
    // the checks below.
    if (!answer) {
        diag::log(fmt::format("report: {}", answer.error()));
        return util::fail(Problem::Offline);
    }
    // Any other status counts as refused, even another 2xx or a redirect, which post() does not
    // follow.
    if (answer->status == 200) {
        diag::log("report sent");
        return {};
    }
    // The server's words go into our log: short, and never a line of their own.
    const std::string escaped = util::text::escape_controls(cut(answer->body, LOGGED_BODY_BYTES));
    // Cut a second time because escaping can make the text longer than the limit it was first cut
    // to.
    diag::log(fmt::format("report refused: {} {}", answer->status, cut(escaped, LOGGED_BODY_BYTES)));
    return util::fail(answer->status == 429 ? Problem::TooMany : Problem::Server);
}

util::Result<void, Problem> send(const Report& report) { return send(report, configured_base()); }

}  // namespace report
