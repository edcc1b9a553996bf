#pragma once
// Problem reports: what the user wrote in the Report a Problem window, sent
// as one JSON object to the report server over HTTPS, optionally with the
// tail of the log, always with a short description of the computer. Runs
// on the window's "report" thread; every failure is one Problem and one log
// line, nothing is retried.
//
//   auto outcome = report::send(report::Report{.message = text, .id = report::new_id()});
//   if (!outcome) show(i18n::text(report::problem_key(outcome.error())));
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace report {

struct Report {
    std::string message;       // what happened, as typed
    std::string email;         // for an answer, may be empty
    std::string id;            // 32 lowercase hex digits, kept when the same report is sent again
    bool include_log = false;  // the log's tail goes with it
};

enum class Problem {
    Offline,  // no server configured, or no answer (connection, name lookup, TLS, time-out)
    TooMany,  // the server answered 429
    Server,   // the server answered anything else but 200
};

// The catalog key of the window's text for a problem ("report.problem.offline" ...).
std::string_view problem_key(Problem problem);

// The report server's base address this program was built with (the CMake
// setting KAVRIK_REPORT_BASE); empty when none, which makes every send Offline.
std::string_view configured_base();

// A fresh report id: the nanoseconds since 1970 in 24 hex digits and the
// process id in 8.
std::string new_id();

// Sends the report to "{base}/v1/report" and waits for the answer (30 s at
// most). An empty base is Offline (logged "report: this build has no report
// server"); a base that is not https:// is refused
// (logged, Offline). `ca_file` replaces the system's certificate store
// (tests). Logs "report sent", "report refused: {status} {body}" (the body
// cut to 1 KiB) or "report: {client error}".
util::Result<void, Problem> send(const Report& report, std::string_view base,
                                 const std::optional<std::filesystem::path>& ca_file = std::nullopt);

// send() to the configured base with the system's certificates.
util::Result<void, Problem> send(const Report& report);

// The JSON text sent: "email", "id", "language", "log", "message",
// "system", "version", keys sorted, email and message trimmed.
std::string message_json(const Report& report, std::string_view log_tail, std::string_view system);

// At most the last `max` bytes of a file, starting at a whole line; empty
// on any failure or when the part holds no line feed.
std::string tail(const std::filesystem::path& path, std::size_t max);

// The log sent with a report: the last 300,000 bytes of the log and the
// older generation before it, decoded as UTF-8 (invalid bytes replaced),
// the home folder written "~". Empty without a log path.
std::string log_tail(const std::optional<std::filesystem::path>& log, const std::optional<std::filesystem::path>& home);

// The computer in a few words: the distribution's name and version from
// `os_release` (PRETTY_NAME, else NAME and VERSION_ID) and the model from
// `dmi` (sys_vendor and product_name), joined with ", "; "" when neither.
std::string system_text(const std::filesystem::path& os_release = "/etc/os-release",
                        const std::filesystem::path& dmi = "/sys/class/dmi/id");

}  // namespace report
