/*
 * Drives the window's agent commands against a posed app::State and checks the JSON reply, the
 * refusal text and what the session holds afterwards. Most tests go through ask(), which hands a
 * command straight to carry_out and expects the reply in the channel on return; ok() and refused()
 * wrap it for the two outcomes. Two tests instead feed Incoming records into agent.link and call
 * pass(), where a command can wait or be skipped. The fixture's additions record the paths asked
 * for and report idle as the test sets it. A test on the fixture calls open() first, since that
 * fills the session, the undo history and the style library.
 */
#include "app/shell/agent_commands.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/fixtures.hpp"
#include "app/shell/state.hpp"
#include "diag/diag.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using app::agent::Agent;
using film::stock::Stock;
using nlohmann::json;
using window_link::Command;
using window_link::Reply;

// A window of `n` photos /p/1000.jpg ... with a style library of one style
// "Warm" (grain amount 20).
struct AgentWindow : ::testing::Test {
    app::State state;
    Agent agent;
    // One entry per call of additions.add, so a test sees both how many additions were asked for
    // and with which paths.
    std::vector<std::vector<fs::path>> added;
    // The lambdas capture this and read idle at the time of the call, so a test changes the answer
    // by setting the member. idle is declared further down and has no value yet while additions is
    // being built; the lambdas must not run before the fixture is complete.
    app::agent::Additions additions{[this] { return idle; }, [this](std::vector<fs::path> p) { added.push_back(p); }};
    bool idle = true;
    // The clock handed to carry_out, pass and history.follow. It stands still unless a test adds
    // to it.
    double now = 100.0;

    // The history is constructed from the session, so the session has to be assigned first; the
    // other way round it would start from the previous list.
    void open(std::size_t n) {
        state.session = app_fixtures::with_count(n);
        state.history = app::history::History(state.session);
        fs::path styles = testing_support::fresh_dir("agent-styles");
        testing_support::write_file(styles / "Warm.kvstyle", "version = 1\nname = \"Warm\"\n[grain]\namount = 20\n");
        agent.styles = style::library::Library::open(styles);
    }

    // Runs one command to its end. carry_out gets the sending end of a new channel, and the reply
    // is taken with try_recv, which does not wait: a command that puts off its answer fails the
    // expectation and comes back as the error "no answer" instead of hanging the test.
    Reply ask(Command command) {
        auto [tx, rx] = util::channel<Reply>();
        app::agent::carry_out(agent, state, {std::move(command), tx}, now, additions);
        auto reply = rx.try_recv();
        EXPECT_TRUE(reply) << "answered at once";
        return reply ? std::move(*reply) : Reply(util::fail(std::string("no answer")));
    }
    // r.error() is evaluated only when the expectation fails, because gtest builds the message
    // only then. After a failure the caller gets a null json.
    json ok(Command command) {
        Reply r = ask(std::move(command));
        EXPECT_TRUE(r) << r.error();
        return r ? *r : json();
    }
    // The mirror of ok(). An unexpected success puts the JSON in the failure message and returns
    // an empty string, so an empty result means that the command went through.
    std::string refused(Command command) {
        Reply r = ask(std::move(command));
        EXPECT_FALSE(r) << r->dump();
        return r ? std::string() : r.error();
    }
    // The stock of each photo in list order, copied out as values, so that one comparison covers
    // the photos that should change and those that should not.
    std::vector<Stock> stocks() {
        std::vector<Stock> out;
        for (auto* p : state.session.list()) out.push_back(p->params.stock);
        return out;
    }
};

TEST_F(AgentWindow, StateDescribesPhotosAndSelection) {
    open(3);
    state.session.set_problem(state.session.visible_ids()[1], "cannot read it");
    json s = ok(Command::state());
    EXPECT_EQ(s["selection"], nullptr) << "nothing selected";
    EXPECT_EQ(s["app"]["version"], "0.8.0");
    EXPECT_EQ(s["app"]["pid"], ::getpid());
    ASSERT_EQ(s["photos"].size(), 3u);
    EXPECT_EQ(s["photos"][1]["path"], "/p/1001.jpg");
    // Places count from 0: /p/1001.jpg is second in the list and has place 1.
    EXPECT_EQ(s["photos"][1]["place"], 1);
    EXPECT_EQ(s["photos"][1]["problem"], "cannot read it");
    // A photo without a problem has no such key at all, while a missing style is an explicit null;
    // a client has to test for the two differently.
    EXPECT_FALSE(s["photos"][0].contains("problem"));
    EXPECT_EQ(s["photos"][0]["edited"], false);
    EXPECT_EQ(s["photos"][0]["style"], nullptr);
    // Keys in byte order, as written on the wire.
    EXPECT_EQ(s["photos"][0].dump().substr(0, 12), "{\"edited\":fa");
}

TEST_F(AgentWindow, SelectTakesEachPlaceAtItsLastOccurrence) {
    open(4);
    // Of 2, 0, 2 the first 2 is dropped and the last one kept, which leaves 0, 2. The place named
    // last is the primary, so the path is that of place 2. Keeping the first occurrence instead
    // would give 2, 0 and end on place 0.
    json s = ok(Command::select({2, 0, 2}));
    EXPECT_EQ(s["selection"]["places"], json::array({0, 2}));
    EXPECT_EQ(s["selection"]["primary"], 2);
    EXPECT_EQ(s["selection"]["path"], "/p/1002.jpg");
    EXPECT_EQ(s["photos"][2]["selected"], true);
    EXPECT_EQ(s["photos"][1]["selected"], false);

    // A refused select leaves the selection whole. In {1, 4} a valid place stands before the bad
    // one, so all places have to be checked before the first is taken; with 4 photos the last
    // place is 3.
    const auto before = state.session.selected;
    EXPECT_EQ(refused(Command::select({1, 4})), "place 4: the list has 4 photos");
    EXPECT_EQ(refused(Command::select({})), "places: expected at least one place in the list");
    EXPECT_EQ(state.session.selected, before);
}

TEST_F(AgentWindow, EditRefusalsChangeNothing) {
    open(2);
    // trix400 is a stock that edits accept elsewhere, so the empty selection is what gets this
    // command refused.
    EXPECT_EQ(refused(Command::edit("trix400", std::nullopt, {})),
              "no photo is selected in the window (window_open, window_select)");
    ok(Command::select({0, 1}));
    // Read after the select, so the comparison at the end covers the refused edits alone.
    const std::uint64_t revision = state.session.revision;
    struct Case {
        Command command;
        std::string error;  // empty: any refusal
    };
    // The third case names a stock both as its own argument and among the settings, and the two
    // disagree: the edit is refused rather than choosing one. The amount case has a known key with
    // a value that is not a number, the one after it an unknown key.
    const Case cases[] = {
        {Command::edit(std::nullopt, std::nullopt, {}), "nothing to change: give stock, style or settings"},
        {Command::edit(std::nullopt, std::nullopt, {{"grain_seed", "7"}}),
         "grain_seed: the window keeps one grain pattern per file; it is a setting of render"},
        {Command::edit("trix400", std::nullopt, {{"stock", "portra400"}}), ""},
        {Command::edit("nosuchfilm", std::nullopt, {}), ""},
        {Command::edit(std::nullopt, std::nullopt, {{"amount", "lots"}}), ""},
        {Command::edit(std::nullopt, std::nullopt, {{"no_such_key", "1"}}), ""},
        {Command::edit(std::nullopt, "Cold", {}), "no style named \"Cold\" (list_styles, or `kavrik --styles`)"},
    };
    for (const Case& c : cases) {
        std::string error = refused(c.command);
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
        // Also covers the cases without an expected text, as refused() returns an empty string for
        // a command that went through.
        EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(state.session.revision, revision);
    EXPECT_EQ(stocks(), (std::vector<Stock>{Stock::None, Stock::None}));
}

TEST_F(AgentWindow, EditIsOneUndoStep) {
    open(3);
    ok(Command::select({0, 2}));
    // The history sees the unedited session at two moments, 5 apart on the clock, so that the undo
    // below has that state to come back to.
    state.history.follow(state.session, now);
    now += 5;
    state.history.follow(state.session, now);

    // Only a stock pair, no stock text: the selection switches.
    json done = ok(Command::edit(std::nullopt, std::nullopt, {{"stock", "trix400"}, {"amount", "70"}}));
    EXPECT_EQ(done["changed"], 2);
    // Place 1 lies between the selected places and keeps Stock::None: the edit follows the
    // selection, not a range.
    EXPECT_EQ(stocks(), (std::vector<Stock>{Stock::TriX400, Stock::None, Stock::TriX400}));
    EXPECT_EQ(done["window"]["photos"][0]["stock"], "trix400");
    EXPECT_EQ(done["window"]["photos"][0]["edited"], true);
    EXPECT_FALSE(done.contains("not_applicable"));
    EXPECT_EQ(state.session.list()[0]->params.amount, 70);

    // Right after it, with no pause: still its own step.
    ASSERT_TRUE(state.history.undo(state.session));
    EXPECT_EQ(stocks(), (std::vector<Stock>{Stock::None, Stock::None, Stock::None}));
    // One undo took both photos back together, and one redo brings both again.
    ASSERT_TRUE(state.history.redo(state.session));
    EXPECT_EQ(stocks(), (std::vector<Stock>{Stock::TriX400, Stock::None, Stock::TriX400}));
}

TEST_F(AgentWindow, EditSkipsSettingsThatDoNotApply) {
    open(2);
    // Only place 0 gets the black-and-white stock, so the later edit of both places meets one
    // photo where grain_color applies and one where it does not.
    ok(Command::select({0}));
    ok(Command::edit("trix400", std::nullopt, {}));
    ok(Command::select({0, 1}));
    // grain_color has no meaning on a black-and-white film.
    json done = ok(Command::edit(std::nullopt, std::nullopt, {{"grain_color", "80"}}));
    // changed is 2 for a single setting, so it counts selected photos, and place 0 is among them
    // although the setting was skipped there.
    EXPECT_EQ(done["changed"], 2);
    // Each entry pairs a place with the setting skipped on it. Place 1 is absent because it took
    // the value 80.
    EXPECT_EQ(done["not_applicable"], json::array({{{"place", 0}, {"setting", "grain_color"}}}));
    EXPECT_EQ(state.session.list()[1]->params.grain_color, 80);
    // The two photos differ at least in stock and in grain_color, so the list cannot be empty;
    // which names it holds is left open.
    EXPECT_EQ(done["window"]["selection"]["differs_between_photos"].size() > 0, true);
}

TEST_F(AgentWindow, EditFindsTheStyleByItsNameInAnyCase) {
    open(1);
    ok(Command::select({0}));
    // Blanks around the name are dropped and case is ignored, so this finds Warm, whose amount of
    // 20 then lands in the photo's params.
    json done = ok(Command::edit(std::nullopt, "  wARM ", {}));
    const auto* photo = state.session.list()[0];
    ASSERT_TRUE(photo->style);
    EXPECT_EQ(photo->style->filename(), "Warm.kvstyle");
    EXPECT_EQ(photo->params.amount, 20);
    EXPECT_EQ(done["window"]["photos"][0]["style"], "Warm");
    EXPECT_EQ(done["window"]["selection"]["style"], json({{"modified", false}, {"name", "Warm"}}));
    // 35 in place of the style's 20 turns modified to true, while the photo keeps its tie to the
    // style.
    ok(Command::edit(std::nullopt, std::nullopt, {{"amount", "35"}}));
    EXPECT_EQ(ok(Command::state())["selection"]["style"]["modified"], true);
}

TEST_F(AgentWindow, OpenChecksPathsAndAnswersOnceThePhotosAreIn) {
    open(0);
    EXPECT_EQ(refused(Command::open({})), "paths: expected at least one photo or folder");
    EXPECT_EQ(refused(Command::open({"photos/a.jpg"})), "photos/a.jpg: expected an absolute path");
    EXPECT_NE(refused(Command::open({"/nonexistent/a.jpg"})).find("no such file"), std::string::npos);
    // None of the refused commands above reached additions.add.
    EXPECT_TRUE(added.empty());

    // Through the pass, as the link hands commands over.
    auto [tx, rx] = util::channel<window_link::Incoming>();
    // From here pass() reads commands from the receiving end, and the test keeps tx to send them.
    agent.link = std::move(rx);
    // Returns the receiving end of the reply, so a test can look at it between passes. The
    // record's last member is a shared flag that starts as Waiting.
    auto send = [&tx = tx](Command c) {  // by name: clang 14 captures no structured binding
        auto [reply_tx, reply_rx] = util::channel<Reply>();
        tx.send({std::move(c), reply_tx,
                 std::make_shared<std::atomic<std::uint8_t>>(window_link::Incoming::Waiting)});
        return std::move(reply_rx);
    };
    const std::string folder = std::string(KAVRIK_TEST_DATA) + "/sample";
    // The addition it queues runs on a thread.
    additions.add = [&](std::vector<fs::path> p) {
        added.push_back(p);
        idle = false;
    };
    auto open_reply = send(Command::open({folder}));
    app::agent::pass(agent, state, now, additions);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], std::vector<fs::path>{folder});
    EXPECT_FALSE(open_reply.try_recv()) << "waits for the photos";

    auto state_reply = send(Command::state());
    app::agent::pass(agent, state, now, additions);
    EXPECT_FALSE(state_reply.try_recv()) << "no command while photos are added";

    // The test does the thread's part: first the photo goes into the session, then idle is set.
    // The reply describes the list as the pass finds it, so the photo must be there before that
    // pass.
    state.session.add_all(std::vector<fs::path>{folder + "/storm.jpg"});
    idle = true;
    // One pass settles both commands: the open is answered with its one photo, and the state
    // command held back behind it follows.
    app::agent::pass(agent, state, now, additions);
    auto opened = open_reply.try_recv();
    // Two checks, because try_recv may have nothing and the Reply inside may be an error; hence
    // also the double star below.
    ASSERT_TRUE(opened && *opened);
    EXPECT_EQ((**opened)["photos"].size(), 1u);
    auto later = state_reply.try_recv();
    ASSERT_TRUE(later && *later);
}

TEST_F(AgentWindow, ACommandGivenUpIsSkipped) {
    open(1);
    auto [tx, rx] = util::channel<window_link::Incoming>();
    agent.link = std::move(rx);
    // Both ends are moved out of the pair, the sending one into the record, so the test keeps no
    // sender of its own.
    auto ends = util::channel<Reply>();
    auto reply_rx = std::move(ends.second);
    tx.send({Command::select({0}), std::move(ends.first),
             std::make_shared<std::atomic<std::uint8_t>>(window_link::Incoming::GivenUp)});
    app::agent::pass(agent, state, now, additions);
    // A skipped command leaves neither an effect nor a reply: had the select run, selected would
    // hold the photo.
    EXPECT_TRUE(state.session.selected.empty());
    EXPECT_FALSE(reply_rx.try_recv());
}

TEST_F(AgentWindow, PathsThatAreNotUtf8AreReplacedAndSaySo) {
    open(0);
    // The byte E9 opens a three-byte UTF-8 sequence, and the full stop after it is no continuation
    // byte, so this path is not valid UTF-8.
    state.session.add_all(std::vector<fs::path>{fs::path("/p/caf\xe9.jpg")});
    ok(Command::select({0}));
    json s = ok(Command::state());
    // EF BF BD is U+FFFD, the replacement character, put in once for the one bad byte.
    EXPECT_EQ(s["photos"][0]["path"], "/p/caf\xEF\xBF\xBD.jpg");
    EXPECT_EQ(s["photos"][0]["path_not_utf8"], true);
    EXPECT_EQ(s["selection"]["path_not_utf8"], true);
    // By default dump() throws on a string that is not valid UTF-8, so the replacement has to be
    // made before the path enters the JSON.
    EXPECT_NO_THROW((void)s.dump());
    open(1);
    // For an ordinary path the flag is left out, not set to false.
    EXPECT_FALSE(ok(Command::state())["photos"][0].contains("path_not_utf8"));
}

TEST_F(AgentWindow, CountersForTheWatchdog) {
    open(3);
    state.session.set_problem(state.session.visible_ids()[0], "gone");
    state.session.set_problem(state.session.visible_ids()[2], "gone too");
    // A pending path is enough for LOADING to be true. The counters are globals that outlive a
    // test, so the expectations come after a publish_counters of their own.
    state.in_view.pending = fs::path("/p/1001.jpg");
    app::agent::publish_counters(state);
    EXPECT_EQ(diag::PHOTOS_WITH_PROBLEM.load(), 2u);
    EXPECT_TRUE(diag::LOADING.load());
    EXPECT_EQ(diag::EXPORT_LEFT.load(), 0u);
    EXPECT_FALSE(diag::EXPORTING.load());
    state.in_view.pending.reset();
    // The counters are a snapshot: the reset of pending shows in LOADING only once they are
    // published again.
    app::agent::publish_counters(state);
    EXPECT_FALSE(diag::LOADING.load());
}

TEST(AgentPaths, FoldersAndPhotosPass) {
    const std::string data = KAVRIK_TEST_DATA;
    EXPECT_TRUE(app::agent::check_path(data + "/sample"));
    EXPECT_TRUE(app::agent::check_path(data + "/sample/storm.jpg"));
    EXPECT_FALSE(app::agent::check_path(""));
    // One unknown key fails the whole set, even beside a valid amount.
    EXPECT_FALSE(app::agent::check_settings({{"amount", "40"}, {"bogus", "1"}}));
    EXPECT_TRUE(app::agent::check_settings({{"amount", "40"}, {"character", "fine"}}));
}

}  // namespace

namespace {

TEST(AgentListen, ABadSocketPlaceLeavesTheWindowWithoutALink) {
    fs::path log = testing_support::fresh_dir("agent-listen") / "Kavrik.log";
    fs::path blocked = testing_support::fresh_dir("agent-listen-socket") / "file";
    // A plain file stands where the socket's folder would be, so no socket can be created below
    // it.
    testing_support::write_file(blocked, "not a folder");
    const char* saved = std::getenv("KAVRIK_SOCKET");
    // Copied at once, since the pointer from getenv may stop being valid after the setenv below.
    const std::string kept = saved != nullptr ? saved : "";
    ::setenv("KAVRIK_SOCKET", (blocked / "kavrik.sock").c_str(), 1);
    diag::open_log(log);
    // The log is already open, because the reason for the missing link is looked for there at the
    // end.
    auto link = app::agent::listen(window::Repainter());
    // A posed run (the tests' KAVRIK_STATE) opens no link unless asked by KAVRIK_SOCKET.
    ::unsetenv("KAVRIK_SOCKET");
    auto posed = app::agent::listen(window::Repainter());
    diag::close_log();
    ::setenv("KAVRIK_SOCKET", kept.c_str(), 1);
    EXPECT_FALSE(link);
    EXPECT_FALSE(posed);
    EXPECT_NE(testing_support::read_file(log).find("] agents cannot reach this window: "), std::string::npos);
}

}  // namespace
