/*
 * Sends problem reports to a local HTTPS server and checks the outcome, the request that arrived
 * and the line left in the log, then checks on their own the parts a report is made of: JSON, id,
 * log tail and system text. Tests on Served share one server, so each sets the answer it wants
 * before it sends, and request counts are compared with a count taken just before. The log is
 * opened anew for each ReportLog test. The language is process-wide, so tests that change it put
 * English back.
 */
#include "report/report.hpp"

#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diag/diag.hpp"
#include "folders/folders.hpp"
#include "i18n/i18n.hpp"
#include "report/https_server.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using report::Problem;
using testing_support::fresh_dir;
using testing_support::read_file;
using testing_support::write_file;

// Each test gets a log of its own to read what send() wrote.
struct ReportLog : ::testing::Test {
    // Set before SetUp runs, so the path is ready when the log is opened.
    fs::path log = fresh_dir("report-log") / "Kavrik.log";
    void SetUp() override { diag::open_log(log); }
    void TearDown() override { diag::close_log(); }
    std::string logged() { return read_file(log); }
};

report::Report sample() { return {.message = "  the export froze \n", .email = "  pat@example.com ", .id = "0123"}; }

struct Served : ReportLog {
    // Made once for the suite, so one certificate serves all its tests. Its answer and its request
    // count carry over from test to test.
    static inline std::unique_ptr<report_testing::HttpsServer> server;
    static void SetUpTestSuite() { server = std::make_unique<report_testing::HttpsServer>(fresh_dir("https")); }
    // Ends the server with the suite instead of leaving it to static destruction at exit.
    static void TearDownTestSuite() { server.reset(); }
    // Hands over the server's own certificate as the one to trust, which lets the handshake
    // succeed. Tests that want the handshake to fail call report::send directly.
    util::Result<void, Problem> send(const report::Report& r = sample()) {
        return report::send(r, server->base(), server->certificate());
    }
};

TEST_F(Served, StatusesBecomeOutcomes) {
    struct Case {
        int status;
        std::optional<Problem> problem;  // none: sent
        std::string line;
    };
    // Of these four only 200 counts as sent. 201 is a success in HTTP, yet it must end as
    // Problem::Server just like 500, while 429 has a Problem of its own.
    const Case cases[] = {
        {200, std::nullopt, "report sent"},
        {429, Problem::TooMany, "report refused: 429 slow down"},
        {500, Problem::Server, "report refused: 500 slow down"},
        {201, Problem::Server, "report refused: 201 slow down"},
    };
    for (const Case& c : cases) {
        server->answer(c.status, "slow down");
        auto outcome = send();
        if (c.problem) {
            ASSERT_FALSE(outcome) << c.status;
            EXPECT_EQ(outcome.error(), *c.problem) << c.status;
        } else {
            EXPECT_TRUE(outcome) << c.status;
        }
        // The log is not emptied between cases, so lines pile up. The status number in each line
        // keeps an earlier case from satisfying a later one.
        EXPECT_NE(logged().find(c.line), std::string::npos) << c.status << "\n" << logged();
    }
}

TEST_F(Served, PostsTheSortedJsonToTheReportAddress) {
    server->answer(200, "");
    ASSERT_TRUE(send());
    // Read after send() has returned, so this is the request just posted.
    report_testing::Seen seen = server->last();
    EXPECT_EQ(seen.head.substr(0, seen.head.find("\r\n")), "POST /v1/report HTTP/1.1");
    EXPECT_NE(seen.head.find("Content-Type: application/json"), std::string::npos);
    auto json = nlohmann::json::parse(seen.body);
    std::vector<std::string> keys;
    for (auto& [key, value] : json.items()) keys.push_back(key);
    // The whole list is compared, so a key added to the report or dropped from it fails here too.
    EXPECT_EQ(keys, (std::vector<std::string>{"email", "id", "language", "log", "message", "system", "version"}));
    EXPECT_EQ(json["email"], "pat@example.com");
    EXPECT_EQ(json["message"], "the export froze");
    EXPECT_EQ(json["log"], "") << "no log unless asked for";
    EXPECT_EQ(json["version"], "0.8.0");
    EXPECT_EQ(json["system"], report::system_text());
}

// The body is 10 MiB and 100 bytes long, with a line feed and an escape byte written over two of
// its x bytes near the front, where the shortened log line still shows them.
TEST_F(Served, HugeAnswerIsLoggedShortOnOneLine) {
    std::string body(10 * 1024 * 1024 + 100, 'x');
    body.replace(10, 2, "\n\x1b");
    server->answer(500, body);
    auto outcome = send();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), Problem::Server);
    std::string text = logged();
    auto at = text.find("report refused: 500 ");
    ASSERT_NE(at, std::string::npos);
    // Cuts at the next line feed. Had the body's own line feed reached the log raw, the line would
    // end after ten x bytes and the search for the escaped text would fail.
    std::string line = text.substr(at, text.find('\n', at) - at);
    // At most 1024 bytes may follow the prefix, counted after escaping.
    EXPECT_LE(line.size(), std::string("report refused: 500 ").size() + 1024);
    EXPECT_NE(line.find("xx\\n\\x1bxx"), std::string::npos) << "escaped, not split: " << line.substr(0, 60);
}

TEST_F(Served, RedirectsAreNotFollowed) {
    server->answer(302, "", "Location: https://localhost:1/elsewhere\r\n");
    const int before = server->requests();
    auto outcome = send();
    ASSERT_FALSE(outcome);
    // The 302 itself is the outcome. Following it would lead to port 1, where no answer is
    // expected, and so to Offline.
    EXPECT_EQ(outcome.error(), Problem::Server);
    EXPECT_EQ(server->requests(), before + 1);
}

TEST_F(Served, AnUntrustedCertificateIsOffline) {
    server->answer(200, "");
    // A certificate file that does not exist leaves nothing to verify the server with, so this
    // counts as not reaching it.
    auto outcome = report::send(sample(), server->base(), fs::path("/nonexistent/ca.pem"));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), Problem::Offline);
    // "report: " with the colon right after the word does not match "report refused: ", so this
    // finds a failure to connect and not a refused answer.
    EXPECT_NE(logged().find("report: "), std::string::npos);
}

// The test server's certificate is its own: with the system's store, as
// the window sends, the handshake fails and nothing is posted.
TEST_F(Served, ACertificateTheSystemDoesNotTrustIsNeverSentTo) {
    server->answer(200, "");
    // Earlier tests have raised the count already, so only the difference from here tells whether
    // this send got through.
    const int before = server->requests();
    auto outcome = report::send(sample(), server->base());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), Problem::Offline);
    EXPECT_EQ(server->requests(), before) << "no report reached an unverified server";
}

TEST_F(Served, TheLogGoesOnlyWhenTicked) {
    // The log where the window keeps it, which is the one sent.
    const std::optional<fs::path> kept = diag::log_path();
    ASSERT_TRUE(kept);
    // SetUp opened a log in another folder. It is closed before the kept one is opened, and
    // TearDown then closes the kept one.
    diag::close_log();
    fs::create_directories(kept->parent_path());
    diag::open_log(*kept);
    diag::log("a line only the log holds");
    server->answer(200, "");
    // The ticked round comes first and proves that the line can be found, so the empty log of the
    // second round is due to the flag and not to a missing file.
    for (bool ticked : {true, false}) {
        report::Report r = sample();
        r.include_log = ticked;
        ASSERT_TRUE(send(r));
        const auto json = nlohmann::json::parse(server->last().body);
        const std::string log = json["log"];
        EXPECT_EQ(log.find("a line only the log holds") != std::string::npos, ticked) << log;
        if (!ticked) {
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(ReportLog, WithoutAServerItIsOffline) {
    struct Case {
        std::string base;
        bool logs;
    };
    // Port 1 on this computer: nobody listens.
    const Case cases[] = {{"", false}, {"https://127.0.0.1:1", true}, {"http://127.0.0.1:1", true}};
    // Three ways to have no server: no address at all, a refused connection, and an address that
    // is not https. The caller sees Offline for each, and the log tells the last one apart.
    for (const Case& c : cases) {
        auto outcome = report::send(sample(), c.base);
        ASSERT_FALSE(outcome) << c.base;
        EXPECT_EQ(outcome.error(), Problem::Offline) << c.base;
    }
    EXPECT_NE(logged().find("http://127.0.0.1:1/v1/report is not an https address"), std::string::npos) << logged();
    EXPECT_TRUE(report::configured_base().empty()) << "this build has no report server";
    // With no address given the outcome is the same as for the empty base above.
    auto outcome = report::send(sample());
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), Problem::Offline);
}

TEST(ReportJson, TrimsAndNamesTheLanguage) {
    i18n::set_language(i18n::Lang::Spanish);
    auto json = nlohmann::json::parse(report::message_json({.message = "x", .email = " \t ", .id = "7"}, "log", "sys"));
    // The language is read while the JSON is built, so English can return before the checks.
    i18n::set_language(i18n::Lang::English);
    EXPECT_EQ(json["email"], "");
    EXPECT_EQ(json["language"], "es");
    EXPECT_EQ(json["log"], "log");
    EXPECT_EQ(json["system"], "sys");
    EXPECT_EQ(nlohmann::json::parse(report::message_json({}, "", ""))["language"], "en");
    // Bytes that are not UTF-8 do not stop the report.
    EXPECT_NO_THROW(report::message_json({.message = "bad \xff byte", .email = "", .id = "", .include_log = false}, "", ""));
}

TEST(ReportId, IsThirtyTwoHexDigitsEndingInThePid) {
    std::string id = report::new_id();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
    // The last 8 of the 32 digits are the pid in hex, padded with zeros: pid 4660 gives 00001234.
    EXPECT_EQ(id.substr(24), fmt::format("{:08x}", ::getpid()));
}

TEST(ReportTail, StartsAtAWholeLine) {
    fs::path file = fresh_dir("tail") / "f.log";
    write_file(file, "one\ntwo\nthree\n");
    struct Case {
        std::size_t max;
        std::string tail;
    };
    // The file is 14 bytes long. A limit of 10 starts at offset 4, right at "two"; 9 starts at
    // offset 5, inside "two", and skips to "three"; 5 starts at offset 9, inside "three", and
    // nothing whole is left.
    const Case cases[] = {
        {100, "one\ntwo\nthree\n"}, {14, "one\ntwo\nthree\n"},
        {10, "two\nthree\n"},  // the byte before the start is a line feed
        {9, "three\n"},        // a cut line is dropped
        {5, ""},               // only a cut line
    };
    for (const Case& c : cases) EXPECT_EQ(report::tail(file, c.max), c.tail) << c.max;
    // A missing file gives empty text, not a failure.
    EXPECT_EQ(report::tail(file.parent_path() / "missing", 10), "");
}

TEST(ReportTail, JoinsTheOlderLogAndHidesHome) {
    fs::path folder = fresh_dir("tail-join");
    fs::path log = folder / "Kavrik.log";
    std::string current(100'000 - 1, 'c');
    current += '\n';
    std::string older;
    while (older.size() < 400'000) older += "older line\n";
    write_file(log, current);
    // The older log has 36,364 lines of 11 bytes, 400,004 in all. Starting 200,000 bytes from its
    // end falls 2 bytes into a line; the 9 bytes left of that line are dropped and 18,181 whole
    // lines remain, 199,991 bytes.
    write_file(folder / "Kavrik.log.1", older);
    std::string tail = report::log_tail(log, std::nullopt);
    EXPECT_EQ(tail.substr(tail.size() - current.size()), current);
    std::string front = tail.substr(0, tail.size() - current.size());
    EXPECT_LE(front.size(), 200'000u);
    EXPECT_GT(front.size(), 200'000u - 11);
    EXPECT_EQ(front.substr(0, 11), "older line\n") << "from its first whole line";

    write_file(log, "reading /home/pat/photos/a.jpg and /home/pat/b.jpg \xff\n");
    fs::remove(folder / "Kavrik.log.1");
    // The home is given with a slash at its end, yet the slash after ~ must stay. The 0xff byte
    // becomes the UTF-8 replacement character.
    EXPECT_EQ(report::log_tail(log, fs::path("/home/pat/")), "reading ~/photos/a.jpg and ~/b.jpg \xEF\xBF\xBD\n");
    // Replacing a home of "/" would turn each slash in the log into ~.
    EXPECT_EQ(report::log_tail(log, fs::path("/")).substr(0, 13), "reading /home") << "a root home is kept";
    EXPECT_EQ(report::log_tail(std::nullopt, std::nullopt), "");

    std::string one_line(400'000, 'z');
    write_file(log, one_line);
    EXPECT_EQ(report::log_tail(log, std::nullopt), "") << "no line feed: nothing";
}

TEST(ReportSystem, NamesTheDistributionAndTheModel) {
    fs::path folder = fresh_dir("system");
    struct Case {
        std::string os_release, vendor, product, text;
    };
    // PRETTY_NAME wins over NAME and VERSION_ID, which are joined when it is absent. A product
    // that already starts with the vendor does not get it twice, quotes and backslashes are
    // undone, and the comma appears only between two parts that both exist.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "LENOVO",
         "20XW", "Debian GNU/Linux 12 (bookworm), LENOVO 20XW"},
        {"NAME=Fedora\nVERSION_ID=40\n", "", "", "Fedora 40"},
        {"", "Dell Inc.", "Dell Inc. XPS 13", "Dell Inc. XPS 13"},
        {"PRETTY_NAME='Say \\\"hi\\\"'\n", "", "", "Say \"hi\""},
        {"", "", "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        fs::path dir = folder / std::to_string(n++);
        write_file(dir / "os-release", c.os_release);
        // An empty vendor or product means that the file is not there at all. Where it exists it
        // ends in a line feed, which must not reach the text.
        if (!c.vendor.empty()) write_file(dir / "dmi/sys_vendor", c.vendor + "\n");
        if (!c.product.empty()) write_file(dir / "dmi/product_name", c.product + "\n");
        EXPECT_EQ(report::system_text(dir / "os-release", dir / "dmi"), c.text);
    }
}

TEST(ReportProblem, EachHasItsTextInBothCatalogs) {
    for (Problem p : {Problem::Offline, Problem::TooMany, Problem::Server}) {
        for (auto lang : {i18n::Lang::Spanish, i18n::Lang::English}) {
            i18n::set_language(lang);
            // lookup() depends on the language set just before, so each key is looked for in both
            // catalogs.
            EXPECT_TRUE(i18n::lookup(report::problem_key(p))) << report::problem_key(p);
        }
    }
    i18n::set_language(i18n::Lang::English);
}

}  // namespace
