/*
 * Checks how a session becomes TOML text and back, and how a saver keeps that text on disk. The
 * SessionText tests stay in memory, passing sessions and hand-written texts through to_text and
 * from_text. The SessionSaver tests call open_at, which hands back a saver together with the
 * session it read, then change the session and let save, with times given by hand, or write bring
 * it to the file. They judge the result by reading the file, the saver's own state and the
 * captured log. The last test kills a child process that rewrites the file without pause.
 */
#include "app/document/session_saver.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/document/session/file.hpp"
#include "app/document/session/session.hpp"
#include "diag/diag.hpp"
#include "style/style.hpp"
#include "support/kill_loop.hpp"
#include "support/sandbox.hpp"

namespace {

using app::session::Photo;
using app::session::PhotoId;
using app::session::Session;
using app::session_saver::SessionSaver;
using film::params::FilmParams;
using film::stock::Stock;
namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;
namespace kill = testing_support::kill;

// Follows s.list(), not the order of adding, and keeps each path's raw bytes, so names that are
// not UTF-8 compare exactly.
std::vector<std::string> paths_of(const Session& s) {
    std::vector<std::string> out;
    for (const Photo* p : s.list()) out.push_back(p->path.native());
    return out;
}

// Catches the log lines written while it lives.
class LogCapture {
public:
    // Create it before the call whose log lines are checked; the fresh folder keeps lines of other
    // tests out.
    LogCapture() : m_path(testing_support::fresh_dir("log") / "Kavrik.log") { diag::open_log(m_path); }
    ~LogCapture() { diag::close_log(); }
    bool has(std::string_view line) const { return read_file(m_path).find(line) != std::string::npos; }
    std::string text() const { return read_file(m_path); }

private:
    fs::path m_path;
};

TEST(SessionText, RoundTrip) {
    Session s;
    std::vector<fs::path> paths = {"/photos/b.jpg", "/photos/caf\xE9.jpg", "/photos/a.tif"};
    s.add_all(paths);
    s.seeds["/photos/b.jpg"] = 7;
    // Ids start at 1 in the order of adding: b.jpg is 1, the \xE9 name 2 and a.tif 3. The index
    // turns an id into a place in photos.
    Photo& odd = s.photos[s.index.at(2)];
    odd.params = FilmParams::defaults_for(Stock::Portra400);
    odd.params.amount = 73;
    odd.params.toning = film::params::Toning::Sepia;
    odd.style = fs::path("/styles/\xFFwarm.kvstyle");
    Photo& copy = s.photos[s.index.at(3)];
    copy.host = app::session::HandOver{fs::path("/opt/Editor"), app::host::Host::RapidRaw};
    s.selected = {2, 3};
    s.primary_id = 2;

    auto text = s.to_text();
    ASSERT_TRUE(text);
    // The text holds places in list order, not ids. The list runs a.tif, b.jpg, caf\xE9.jpg, so
    // ids 2 and 3 become places 2 and 0, written in rising order, and primary id 2 becomes 2.
    EXPECT_EQ(text->find("selected = [ 0, 2 ]\nprimary = 2\n"), 0u) << *text;
    // A lone \xE9 is not UTF-8 and cannot stand in a TOML string, so this path is written as byte
    // numbers; 47 is its leading slash.
    EXPECT_NE(text->find("path_bytes = [ 47,"), std::string::npos);
    EXPECT_NE(text->find("style_bytes"), std::string::npos);
    EXPECT_LT(text->find("path = \"/photos/a.tif\"\nstock"), text->find("host = \"rapidraw\"\nhost_app"));

    Session back = Session::from_text(*text);
    EXPECT_EQ(paths_of(back), paths_of(s));
    for (const Photo* p : s.list()) {
        // Ids are given anew on reading, so photos are matched by path; each file has one photo
        // here, the first of its family.
        const Photo& q = back.photos[back.family(p->path).begin];
        EXPECT_EQ(q.params, p->params) << p->path;
        EXPECT_EQ(q.start_params, p->params);
        EXPECT_EQ(q.style, p->style);
        EXPECT_EQ(q.host, p->host);
        EXPECT_EQ(back.seed_of(p->path), s.seed_of(p->path));
    }
    EXPECT_EQ(back.selection().size(), 2u);
    EXPECT_EQ(back.primary()->path, fs::path("/photos/caf\xE9.jpg"));
    EXPECT_EQ(back.anchor, back.primary_id);
    // Reading and writing again must give the same bytes, as the saver tells by the text whether
    // there is anything to write.
    EXPECT_EQ(*back.to_text(), *text);
}

TEST(SessionText, LenientReading) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> photos;  // visible paths in list order
        std::vector<std::string> selected;
    };
    // Places in selected count the elements of the file, skipped ones too: with the second stock
    // unknown, place 2 still means 3.jpg. Byte paths fail on 256, on a string element and on a
    // zero byte; where both keys are present, path wins over path_bytes. Without a usable
    // selection the first photo in list order is selected.
    const Case cases[] = {
        {"unknown stock skipped, positions kept",
         "selected = [0, 2]\n"
         "[[photos]]\npath = \"/p/1.jpg\"\nstock = \"trix400\"\n"
         "[[photos]]\npath = \"/p/2.jpg\"\nstock = \"portra\"\n"
         "[[photos]]\npath = \"/p/3.jpg\"\nstock = \"ravev\"\n",
         {"/p/1.jpg", "/p/3.jpg"}, {"/p/1.jpg", "/p/3.jpg"}},
        {"bad byte paths",
         "[[photos]]\npath_bytes = [47, 256]\nstock = \"ravev\"\n"
         "[[photos]]\npath_bytes = [47, \"x\"]\nstock = \"ravev\"\n"
         "[[photos]]\npath_bytes = [47, 0, 120]\nstock = \"ravev\"\n"
         "[[photos]]\npath = 5\nstock = \"ravev\"\n"
         "[[photos]]\npath_bytes = [47, 120]\npath = \"/won.jpg\"\nstock = \"ravev\"\n",
         {"/won.jpg"}, {"/won.jpg"}},
        {"empty selection selects the first in list order",
         "selected = []\n"
         "[[photos]]\npath = \"/p/z.jpg\"\nstock = \"ravev\"\n"
         "[[photos]]\npath = \"/p/a.jpg\"\nstock = \"ravev\"\n",
         {"/p/a.jpg", "/p/z.jpg"}, {"/p/a.jpg"}},
        {"paths as selection, junk ignored",
         "selected = [\"/p/z.jpg\", 9, -1, 1.5, true]\nprimary = \"/p/z.jpg\"\n"
         "[[photos]]\npath = \"/p/z.jpg\"\nstock = \"ravev\"\n"
         "[[photos]]\npath = \"/p/a.jpg\"\nstock = \"ravev\"\n",
         {"/p/a.jpg", "/p/z.jpg"}, {"/p/z.jpg"}},
        {"photos of another type", "photos = 3\n", {}, {}},
        {"not toml", "[[photos]\npath=", {}, {}},
        {"not a table element", "photos = [1, \"x\"]\n", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = Session::from_text(c.text);
        EXPECT_EQ(paths_of(s), c.photos);
        std::vector<std::string> chosen;
        for (const Photo* p : s.selection()) chosen.push_back(p->path.native());
        EXPECT_EQ(chosen, c.selected);
        // With no photos there is no primary to look at.
        if (!c.selected.empty()) {
            ASSERT_NE(s.primary(), nullptr);
            EXPECT_TRUE(s.is_selected(s.primary()->id));
        }
    }
}

TEST(SessionText, SeedsHostsAndSettings) {
    // 4294967295 is the largest 32-bit seed and is kept; -1 and 4294967296 fall just outside the
    // range. The second a.jpg element brings another seed, 12, which must not replace the first.
    Session s = Session::from_text(
        "[[photos]]\npath = \"/p/a.jpg\"\nstock = \"ravev\"\nseed = 4294967295\n"
        "[[photos]]\npath = \"/p/a.jpg\"\nstock = \"trix400\"\nseed = 12\n"
        "[[photos]]\npath = \"/p/b.jpg\"\nstock = \"ravev\"\nseed = -1\nhost = \"photoshop\"\nhost_app = \"/x\"\n"
        "[[photos]]\npath = \"/p/c.jpg\"\nstock = \"velvia50\"\nseed = 4294967296\nhost = 3\n"
        "settings = \"not a style\"\n"
        "[[photos]]\npath = \"/p/d.jpg\"\nstock = \"portra400\"\nhost = \"lightroom_classic\"\n"
        "settings = \"version = 1\\nname = \\\"s\\\"\\n[grain]\\namount = 12\\n\"\n");
    ASSERT_EQ(s.photos.size(), 5u);
    EXPECT_EQ(s.seed_of("/p/a.jpg"), 4294967295u) << "the first element of a file sets its seed";
    EXPECT_EQ(s.label(s.photos[1]), "a.jpg (2)");
    EXPECT_TRUE(s.seeds.count("/p/b.jpg") && s.seeds.count("/p/c.jpg")) << "bad seeds give fresh ones";
    const Photo& b = s.photos[s.family("/p/b.jpg").begin];
    // An unknown host drops the whole hand-over, including the host_app that came with it.
    EXPECT_EQ(b.host, std::nullopt);
    const Photo& c = s.photos[s.family("/p/c.jpg").begin];
    EXPECT_EQ(c.host, std::nullopt);
    // Settings that do not parse leave the defaults of the element's stock.
    EXPECT_EQ(c.params, FilmParams::defaults_for(Stock::Velvia50));
    const Photo& d = s.photos[s.family("/p/d.jpg").begin];
    ASSERT_TRUE(d.host);
    EXPECT_EQ(d.host->kind, app::host::Host::LightroomClassic);
    EXPECT_EQ(d.host->app, std::nullopt);
    EXPECT_EQ(d.params.amount, 12);
    // The settings text names no stock, so the element's own stays while the grain amount changes
    // to 12.
    EXPECT_EQ(d.params.stock, Stock::Portra400);
}

TEST(SessionText, RemovedPhotosAreNotWritten) {
    Session s;
    s.add("/p/a.jpg");
    s.selected = {1};
    s.make_variants(false);
    s.make_variants(false);
    // Removing only marks a photo, so to_text has to leave it out; the two that remain are
    // numbered 1 and 2 with no gap after reading.
    s.remove_one(2);
    Session back = Session::from_text(*s.to_text());
    ASSERT_EQ(back.photos.size(), 2u);
    EXPECT_EQ(back.label(back.photos[0]), "a.jpg (1)");
    EXPECT_EQ(back.label(back.photos[1]), "a.jpg (2)");
}

TEST(SessionText, PathKeys) {
    style::Table t;
    // \xC3 opens a two-byte UTF-8 sequence that \x28 cannot continue, so put_path switches to the
    // _bytes key.
    app::session::file::put_path(t, "path", "/p/\xC3\x28.jpg");
    ASSERT_TRUE(t.contains("path_bytes"));
    const auto doc = toml::parse("path_bytes = [47, 195, 40]\nstyle = \"/s\"\n");
    // Callers pass the plain key; get_path finds path_bytes by itself. 195 and 40 are \xC3 and
    // \x28 in decimal.
    EXPECT_EQ(app::session::file::get_path(doc, "path"), fs::path("/\xC3\x28"));
    EXPECT_EQ(app::session::file::get_path(doc, "style"), fs::path("/s"));
    EXPECT_EQ(app::session::file::get_path(doc, "host_app"), std::nullopt);
}

// A saver on a fresh folder of its own.
struct Place {
    // Must stay above file, whose initializer uses it: members are initialized in order of
    // declaration.
    fs::path dir = testing_support::fresh_dir("session");
    fs::path file = dir / "session.toml";
};

TEST(SessionSaver, WritesTwoSecondsAfterTheLastChange) {
    Place place;
    auto [saver, s] = SessionSaver::open_at(place.file);
    ASSERT_TRUE(saver.kept());
    std::vector<fs::path> paths = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"};
    s.add_all(paths);
    s.selected = {1, 2};
    s.primary_id = 1;

    // The second argument stands for the undo state and the third is the time in seconds, so no
    // test has to sleep.
    saver.save(s, 1, 10.0);
    EXPECT_TRUE(saver.pending());
    saver.save(s, 1, 11.9);
    EXPECT_FALSE(fs::exists(place.file));
    saver.save(s, 2, 11.95);  // the undo state moved: the wait starts again
    // 3.9 s after the first change but only 1.95 s after the last, which is the one that counts:
    // the write is due at 11.95 + 2 = 13.95.
    saver.save(s, 2, 13.9);
    EXPECT_FALSE(fs::exists(place.file));
    saver.save(s, 2, 13.95);
    ASSERT_TRUE(fs::exists(place.file));
    EXPECT_FALSE(saver.pending());
    EXPECT_EQ(saver.written(), s.revision);
    EXPECT_EQ(Session::from_text(read_file(place.file)).selection().size(), 2u);

    // Another photo selected instead, same count, same primary: no change seen.
    fs::remove(place.file);
    s.selected = {1, 3};
    // Ten seconds of calls, far past the 2 s wait, so a change that had been noticed would have
    // been written.
    for (double t = 20.0; t < 30.0; t += 0.5) saver.save(s, 2, t);
    EXPECT_FALSE(saver.pending());
    EXPECT_FALSE(fs::exists(place.file));

    // One more selected photo is a change, written 2 s later.
    s.selected = {1, 2, 3};
    saver.save(s, 2, 40.0);
    saver.save(s, 2, 41.9);
    EXPECT_FALSE(fs::exists(place.file));
    saver.save(s, 2, 42.0);
    ASSERT_TRUE(fs::exists(place.file));
    EXPECT_EQ(Session::from_text(read_file(place.file)).selection().size(), 3u);

    // Only a changed text is written.
    fs::remove(place.file);
    // The text is compared with the last one written, not with the disk, so the deleted file does
    // not come back.
    saver.write(s);
    EXPECT_FALSE(fs::exists(place.file));
}

TEST(SessionSaver, SecondWindowKeepsNoSession) {
    Place place;
    auto [first, s1] = SessionSaver::open_at(place.file);
    ASSERT_TRUE(first.kept());
    s1.add("/p/a.jpg");
    first.write(s1);
    const std::string kept = read_file(place.file);

    LogCapture log;
    // The first saver is still alive and holds the session, so this one gets an empty session
    // although the file has a photo, and even a direct write leaves the file alone.
    auto [second, s2] = SessionSaver::open_at(place.file);
    EXPECT_FALSE(second.kept());
    EXPECT_TRUE(s2.photos.empty());
    EXPECT_TRUE(log.has("another Kavrik is open: this one starts empty and keeps no session"));
    s2.add("/p/other.jpg");
    second.write(s2);
    EXPECT_EQ(read_file(place.file), kept);
    EXPECT_TRUE(fs::exists(place.dir / "session.lock"));
}

TEST(SessionSaver, UnreadableFilesAreKeptAside) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"not toml", "[[photos]\npath = 1"},
        {"not utf-8", "[[photos]]\npath = \"/\xFF\"\nstock = \"ravev\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        write_file(place.file, c.bytes);
        LogCapture log;
        auto [saver, s] = SessionSaver::open_at(place.file);
        // The copy beside the file succeeded, so the saver may go on and later replace the
        // original.
        EXPECT_TRUE(saver.kept());
        EXPECT_TRUE(s.photos.empty());
        EXPECT_EQ(read_file(place.dir / "session.toml.bad"), c.bytes);
        EXPECT_TRUE(log.has("session unreadable (")) << log.text();
        EXPECT_EQ(read_file(place.file), c.bytes) << "left in place until the next write";
        s.add("/p/a.jpg");
        saver.write(s);
        EXPECT_EQ(paths_of(Session::from_text(read_file(place.file))), std::vector<std::string>{"/p/a.jpg"});
    }
}

TEST(SessionSaver, NeverOverwritesWhatCouldNotBeKept) {
    Place place;
    fs::create_directories(place.file);  // a folder where the file should be
    // Shows at the end that the folder was neither replaced nor emptied.
    write_file(place.file / "inside", "x");
    LogCapture log;
    auto [saver, s] = SessionSaver::open_at(place.file);
    // No copy could be made, so the saver gives up the session and its writes do nothing.
    EXPECT_FALSE(saver.kept());
    EXPECT_TRUE(log.has("cannot keep a copy")) << log.text();
    s.add("/p/a.jpg");
    saver.write(s);
    EXPECT_TRUE(fs::is_directory(place.file));
    EXPECT_EQ(read_file(place.file / "inside"), "x");
}

TEST(SessionSaver, FailedWritesAreRetriedAndLoggedOnce) {
    Place place;
    auto [saver, s] = SessionSaver::open_at(place.dir / "inner" / "session.toml");
    ASSERT_TRUE(saver.kept());
    LogCapture log;
    fs::remove_all(place.dir / "inner");
    // A plain file where the folder was makes every write below it fail, whatever the user's
    // permissions.
    write_file(place.dir / "inner", "a file in the folder's place");
    const auto written_before = saver.written();
    s.add("/p/a.jpg");
    saver.write(s);
    s.add("/p/b.jpg");
    saver.write(s);
    EXPECT_TRUE(saver.failing());
    EXPECT_EQ(saver.written(), written_before);
    const std::string text = log.text();
    // Equal first and last positions mean the second failure added no line of its own.
    EXPECT_EQ(text.find("cannot write "), text.rfind("cannot write ")) << text;

    fs::remove(place.dir / "inner");
    // The session has not changed since the failure, yet it is written: a failed text does not
    // count as written. The missing folder is made again.
    saver.write(s);
    EXPECT_FALSE(saver.failing());
    EXPECT_TRUE(log.has("session written again"));
    EXPECT_EQ(paths_of(Session::from_text(read_file(place.dir / "inner" / "session.toml"))).size(), 2u);
}

TEST(SessionSaver, LocationAndLockNames) {
    EXPECT_EQ(app::session_saver::lock_path("/d/session.toml"), fs::path("/d/session.lock"));
    // A name without an extension gets .lock added; otherwise .lock takes the extension's place.
    EXPECT_EQ(app::session_saver::lock_path("/d/mine"), fs::path("/d/mine.lock"));
    EXPECT_EQ(app::session_saver::location(), fs::path(std::getenv("KAVRIK_SESSION")));
}

// The two texts the writer child alternates between.
constexpr const char* KILL_A =
    "[[photos]]\npath = \"/p/a.jpg\"\nstock = \"portra400\"\nseed = 1\n";
// One photo more than KILL_A, so a cut-off text or a mix of the two matches neither.
constexpr const char* KILL_B =
    "selected = [1]\n[[photos]]\npath = \"/p/a.jpg\"\nstock = \"portra400\"\nseed = 1\n"
    "[[photos]]\npath = \"/p/b.jpg\"\nstock = \"trix400\"\nseed = 2\n";

// The child of the hard-kill test: rewrites the session file (args: its
// path) with the two texts in turn until killed.
KAVRIK_KILL_CHILD(session_rewrites) {
    auto [saver, ignored] = SessionSaver::open_at(fs::path(args.at(0)));
    // Each new child needs the lock of the one killed before it to be free; otherwise it exits and
    // the parent's tally shows it.
    if (!saver.kept()) return 3;
    Session a = Session::from_text(KILL_A);
    Session b = Session::from_text(KILL_B);
    // Told only once opening and parsing are done, so the kill falls among the writes.
    kill::ready();
    for (;;) {
        // The texts must alternate, since a text equal to the last one is not written.
        saver.write(a);
        saver.write(b);
        if (saver.failing()) return 1;
    }
}

TEST(SessionSaver, HardKillLeavesTheOldOrTheNewText) {
    Place place;
    // The saver writes to_text's layout, not the literal, so that is what the disk is compared
    // with.
    const std::string a = *Session::from_text(KILL_A).to_text();
    const std::string b = *Session::from_text(KILL_B).to_text();
    ASSERT_NE(a, b);
    kill::Loop loop;
    loop.command = kill::child_command("session_rewrites", {place.file.string()});
    loop.kills = 40;
    loop.wait_ready = true;
    // The child rewrites without a pause, so a kill at any moment is as
    // likely to land inside a write; the delays reach far enough past its
    // first two writes that both texts are seen on a slow, sanitized build.
    loop.longest_delay = std::chrono::milliseconds(120);
    int seen[2] = {0, 0};
    const kill::Tally tally = kill::run(loop, [&](int round) {
        const std::string on_disk = read_file(place.file);
        if (on_disk.empty()) return;  // killed before its first write
        // A failed ASSERT leaves only this lambda; the later rounds still run.
        ASSERT_TRUE(on_disk == a || on_disk == b) << "round " << round << ":\n" << on_disk;
        EXPECT_FALSE(Session::from_text(on_disk).photos.empty());
        ++seen[on_disk == a ? 0 : 1];
    });
    EXPECT_EQ(tally.exited, 0) << "the child stopped on its own";
    // Both texts must turn up, or the kills would not have covered both directions of the rewrite.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

}  // namespace
