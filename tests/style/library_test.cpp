/*
 * Runs the style library against real folders and compares what it holds in memory with the files
 * and the `.order` file on disk. A test opens a `Library` on a fresh folder, changes it through
 * operations that return a `StyleId`, and passes that id on to the next one, because a rename or
 * replacement can change the path. `put` changes files behind the library's back, and `slurp`
 * reads them back. The Trash outlives a single test, so its contents are judged by the difference
 * in count before and after a step.
 */
#include "style/library.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "film/params.hpp"
#include "support/sandbox.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;
using namespace style;
using namespace style::library;

// Replaces the whole file and creates missing parent folders. The temporary stream closes at the
// end of its statement, so the text is written out before the library looks at it.
void put(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const fs::path& path) { return testing_support::read_file(path); }

// `name` is put between the quotes as it is, so it must not contain quotes or backslashes. `extra`
// follows the name line directly and can therefore start with top-level keys such as `notes`,
// before any section.
std::string style_text(std::string_view name, std::string_view extra = "") {
    return "name = \"" + std::string(name) + "\"\n" + std::string(extra);
}

std::vector<std::string> trashed() {
    std::vector<std::string> out;
    // XDG_DATA_HOME has to be set, since a path cannot be built from a null pointer.
    fs::path files = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
    // With an error code a Trash folder that does not exist yet gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (fs::directory_iterator it(files, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    // Directory iteration has no defined order.
    std::sort(out.begin(), out.end());
    return out;
}

// Captures the grain group alone, so `amount` decides whether two of these styles have the same
// content, whatever their names. The import test relies on that.
Style named(std::string_view name, float amount = 50) {
    FilmParams p = FilmParams::defaults_for(Stock::Portra400);
    p.amount = amount;
    return Style::capture(p, name, std::vector{Group::Grain});
}

TEST(StyleLibraryFolder, ListsStyleFilesOnlyInSortOrderWithProblems) {
    fs::path dir = testing_support::fresh_dir("lib-list");
    put(dir / "b.kvstyle", style_text("b"));
    // The extension is matched without regard to case.
    put(dir / "A.KVSTYLE", style_text("A"));
    put(dir / ".hidden.kvstyle", style_text("h"));
    put(dir / "notes.txt", style_text("t"));
    // A folder with a style's extension is passed over and is not reported as a problem either.
    fs::create_directories(dir / "folder.kvstyle");
    Library lib = Library::open(dir);
    EXPECT_EQ(lib.names(), (std::vector<std::string>{"A", "b"}));
    EXPECT_TRUE(lib.problems.empty());

    // Lines of the order file are matched without case or surrounding blanks, and empty lines are
    // skipped: "B" finds b and "  a " finds A, which turns the sorted order A, b around.
    put(dir / ".order", "B\n\n  a \n");
    put(dir / "broken.kvstyle", "name = \"x\"\n[grain\n");
    // Opening a pipe for reading normally waits for a writer, so a library that simply opened it
    // would hang here.
    ASSERT_EQ(::mkfifo((dir / "pipe.kvstyle").c_str(), 0600), 0);
    // The notes alone fill the size limit, and the rest of the text takes the file over it.
    put(dir / "huge.kvstyle", style_text("huge", "notes = \"" + std::string(MAX_STYLE_BYTES, 'x') + "\"\n"));
    lib.reload();
    EXPECT_EQ(lib.names(), (std::vector<std::string>{"b", "A"}));
    // Unreadable files are reported in name order and do not keep the good ones from being listed.
    // ASSERT protects the indexing below.
    ASSERT_EQ(lib.problems.size(), 3u);
    EXPECT_EQ(lib.problems[0].first.filename(), "broken.kvstyle");
    EXPECT_EQ(lib.problems[0].second.kind, Error::Kind::Syntax);
    EXPECT_TRUE(lib.problems[0].second.message().starts_with("not a readable style (line 2: "));
    EXPECT_EQ(lib.problems[1].second.kind, Error::Kind::Io);
    EXPECT_EQ(lib.problems[1].second.message(), "huge.kvstyle: the file is larger than 1 MiB, too large for a style");
    EXPECT_EQ(lib.problems[2].second.message(), "pipe.kvstyle: not a regular file");
}

TEST(StyleLibraryFolder, NamesComeFromTheFileAndSortFoldsAccents) {
    fs::path dir = testing_support::fresh_dir("lib-names");
    // The file name and the name inside disagree on purpose: the library goes by the file and
    // shows Warm.
    put(dir / "Warm.kvstyle", style_text("Cold", "[grain]\namount = 70\n"));
    put(dir / "emma.kvstyle", style_text("emma"));
    put(dir / "Émile.kvstyle", style_text("Émile"));
    put(dir / "zed.kvstyle", style_text("zed"));
    Library lib = Library::open(dir);
    // Sorting uses the folded key. "emile" comes before "emma" because i precedes m, whereas the
    // raw bytes of É would put Émile last.
    EXPECT_EQ(lib.names(), (std::vector<std::string>{"Émile", "emma", "Warm", "zed"}));
    // Accented letters are reduced to their base letter, while æ and ø count as letters of their
    // own and stay.
    EXPECT_EQ(sort_key("ÀÉÎÕÜçñ æø"), "aeioucn æø");
    const Entry* warm = lib.find("  warm ");
    ASSERT_NE(warm, nullptr);
    EXPECT_EQ(warm->style.name, "Warm");
    EXPECT_NE(lib.find("ÉMILE"), nullptr);
    // Text handed out carries the name the library shows, so the name line changes from Cold to
    // Warm and the settings stay as they were.
    auto text = lib.text_of(warm->path);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("name = \"Warm\"\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("amount = 70\n"), std::string::npos) << *text;
    auto zed = lib.text_of(dir / "zed.kvstyle");
    ASSERT_TRUE(zed);
    EXPECT_EQ(*zed, style_text("zed")) << "a matching file is exported unchanged";
    EXPECT_EQ(lib.text_of(dir / "other.kvstyle").error().kind, Error::Kind::Io);

    // Nothing has changed since opening, so there is no reload. After the change one call reloads
    // and takes the new state as its reference, which is why the call after it returns false
    // again.
    EXPECT_FALSE(lib.reload_if_changed());
    put(dir / "zed.kvstyle", style_text("zed", "notes = \"longer now\"\n"));
    EXPECT_TRUE(lib.reload_if_changed());
    EXPECT_FALSE(lib.reload_if_changed());
}

TEST(StyleLibraryNames, SafeStemsAndFileNames) {
    struct Case {
        std::string name;
        // No value means that nothing usable is left of the name.
        std::optional<std::string> stem;
    };
    // In the first row the outer blanks go, then the leading dots, and each separator or control
    // character becomes one dash: "..a/b:c\d" plus a control byte gives "a-b-c-d-". In the second,
    // "../a:b" loses its dots and the slash that remains becomes the leading dash.
    const Case cases[] = {
        {" ..a/b:c\\d\x01 ", "a-b-c-d-"},
        {" ../a:b ", "-a-b"},
        {"...", std::nullopt},
        {"  ", std::nullopt},
        {"Warm", "Warm"},
        // Bidirectional controls would show the file name reordered.
        {"Warm\u202Egpj.exe", "Warm-gpj.exe"},
        {"\u061Ca\u200Eb\u200Fc\u202Ad\u202Be\u202Cf\u202Dg\u2066h\u2067i\u2068j\u2069", "-a-b-c-d-e-f-g-h-i-j-"},
        {"a\u2065b\u206Ac\u202Fd\u200De\u0610f", "a\u2065b\u206Ac\u202Fd\u200De\u0610f"},  // neighbours, no controls
    };
    for (const Case& c : cases) EXPECT_EQ(safe_stem(c.name), c.stem) << c.name;
    // The limit is 200 bytes, not characters. The two bytes of é are the 200th and 201st, so a
    // plain cut would leave half of it, and the stem ends at 199 instead.
    std::string long_name(199, 'a');
    long_name += "é" + std::string(100, 'b');
    EXPECT_EQ(safe_stem(long_name), std::string(199, 'a')) << "the cut never splits a character";
    EXPECT_EQ(safe_stem(std::string(300, 'x'))->size(), 200u);
    // Unlike `safe_stem`, this always has to give a file name, so a name with nothing usable falls
    // back to Style.
    EXPECT_EQ(file_name_for("..."), "Style.kvstyle");
    EXPECT_EQ(file_name_for("A/B"), "A-B.kvstyle");

    // Whatever a file, the folder or an agent calls a style, its file lies
    // directly in the folder, visible, without separators or control bytes.
    const fs::path dir = "/lib/Styles";
    // The string with the zero byte needs an explicit length, as construction from a plain literal
    // would stop at that byte and leave only "a".
    const std::string hostile[] = {"../../etc/passwd", "..", "/", "a/../../b", std::string("a\0b/..", 7),
                                   "\x01\x1f\x7f", ".hidden", "C:\\x", "\xC2\x85next", std::string(5000, '/'),
                                   "..\u2044..", " . ", "\xFF\xFE/.."};
    for (const std::string& name : hostile) {
        const fs::path file = dir / file_name_for(name);
        // If a separator got through, the parent would be a folder other than `dir`.
        EXPECT_EQ(file.parent_path(), dir) << name;
        const std::string base = file.filename().string();
        // A leading dot would hide the file, and the library does not list hidden files.
        EXPECT_NE(base.front(), '.') << name;
        EXPECT_LE(base.size(), 200u + std::string(".kvstyle").size()) << name;
        // Unsigned, because the bytes of UTF-8 characters would be negative where char is signed
        // and would fail the comparison with 32.
        for (unsigned char c : base) EXPECT_TRUE(c >= 32 && c != 127 && c != '/' && c != '\\' && c != ':') << name;
    }
}

TEST(StyleLibraryNames, UniqueNamesCountUp) {
    fs::path dir = testing_support::fresh_dir("lib-unique");
    Library lib = Library::open(dir);
    ASSERT_TRUE(lib.save(named("Warm"), false));
    auto second = lib.save(named("Warm"), false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path.filename(), "Warm 2.kvstyle");
    // "Warm 2" is taken and Warm exists, so the 2 is read as a counter and counting goes on to
    // Warm 3 instead of Warm 2 2.
    auto third = lib.save(named("Warm 2"), false);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->path.filename(), "Warm 3.kvstyle");
    EXPECT_EQ(lib.get(*third)->style.name, "Warm 3");
    // The comparison ignores case and outer blanks, but the result keeps the caller's spelling.
    EXPECT_EQ(lib.unique_name(" warm ", std::nullopt), "warm 4");
    EXPECT_EQ(lib.unique_name("Warm 2", dir / "Warm 2.kvstyle"), "Warm 2") << "a style never collides with itself";
    EXPECT_EQ(slurp(dir / ".order"), "Warm\nWarm 2\nWarm 3\n");

    Library other = Library::open(testing_support::fresh_dir("lib-unique-2"));
    // Here no plain Warm exists, so the 2 is part of the name and a new counter is added after it.
    ASSERT_TRUE(other.save(named("Warm 2"), false));
    EXPECT_EQ(other.unique_name("Warm 2", std::nullopt), "Warm 2 2");
    EXPECT_EQ(other.unique_name("Warm +", std::nullopt), "Warm +");
}

TEST(StyleLibraryOps, SavingNeverReplacesAFileTheSnapshotDoesNotKnow) {
    fs::path dir = testing_support::fresh_dir("lib-race");
    Library lib = Library::open(dir);
    // Another process writes Warm after our snapshot was taken.
    put(dir / "Warm.kvstyle", style_text("Warm", "notes = \"theirs\"\n"));
    // In memory the name Warm is still free. The collision shows only on disk, so saving has to
    // notice the existing file when it writes and move on to the next number.
    auto id = lib.save(named("Warm"), false);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->path.filename(), "Warm 2.kvstyle");
    EXPECT_EQ(slurp(dir / "Warm.kvstyle"), style_text("Warm", "notes = \"theirs\"\n"));
}

TEST(StyleLibraryOps, SaveWithReplaceUpdateAndDeleteUseTheTrash) {
    fs::path dir = testing_support::fresh_dir("lib-trash");
    Library lib = Library::open(dir);
    // Saved in lower case, so the replacement below must find its target regardless of case and
    // leave one style with the new spelling.
    ASSERT_TRUE(lib.save(named("warm", 10), false));
    // Earlier tests may have filled the Trash already, so later checks add to this count.
    std::size_t in_trash = trashed().size();

    auto replaced = lib.save(named("Warm", 20), true);
    ASSERT_TRUE(replaced) << replaced.error().message();
    EXPECT_EQ(lib.names(), std::vector<std::string>{"Warm"});
    EXPECT_EQ(trashed().size(), in_trash + 1);
    EXPECT_EQ(lib.entries[0].style.apply(FilmParams::defaults_for(Stock::Portra400)).amount, 20.0f);

    FilmParams edit = FilmParams::defaults_for(Stock::Portra400);
    edit.amount = 77;
    // An update also sends the previous version to the Trash, as a replacement does. It uses the
    // id from the replacement, whose path may differ from the first one.
    auto updated = lib.update(*replaced, edit);
    ASSERT_TRUE(updated);
    EXPECT_EQ(trashed().size(), in_trash + 2);
    EXPECT_NE(slurp(updated->path).find("amount = 77\n"), std::string::npos);

    ASSERT_TRUE(lib.delete_(*updated));
    EXPECT_TRUE(lib.entries.empty());
    EXPECT_EQ(trashed().size(), in_trash + 3);
    EXPECT_FALSE(fs::exists(updated->path));
}

TEST(StyleLibraryOps, DeletingAGoneFileFailsAndKeepsTheOrder) {
    fs::path dir = testing_support::fresh_dir("lib-gone");
    Library lib = Library::open(dir);
    auto a = lib.save(named("A"), false);
    ASSERT_TRUE(lib.save(named("B"), false));
    ASSERT_TRUE(a);
    std::string order = slurp(dir / ".order");
    // The file vanishes while the library still lists it. Deletion then fails on the file itself,
    // with Io, and the order file must stay as it was.
    fs::remove(a->path);
    auto r = lib.delete_(*a);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::Io);
    EXPECT_EQ(r.error().path, a->path);
    EXPECT_EQ(slurp(dir / ".order"), order);
    // A path the library does not list gives NotFound, which sets it apart from a listed style
    // whose file is gone.
    EXPECT_EQ(lib.delete_(StyleId{dir / "nope.kvstyle"}).error().kind, Error::Kind::NotFound);

    // The two paths compare equal despite the doubled slash. Their hashes must agree as well, or
    // the set would keep both.
    std::unordered_set<StyleId> ids{StyleId{"/s/A.kvstyle"}, StyleId{"/s//A.kvstyle"}};
    EXPECT_EQ(ids.size(), 1u) << "equal paths hash alike";
    std::ostringstream debug;
    debug << StyleId{"/s/A.kvstyle"};
    EXPECT_EQ(debug.str(), "StyleId(\"/s/A.kvstyle\")");
}

// When the Trash refuses, the style stays: nothing is ever deleted for good.
TEST(StyleLibraryOps, AFailingTrashKeepsTheStyle) {
    fs::path dir = testing_support::fresh_dir("lib-no-trash");
    Library lib = Library::open(dir);
    auto warm = lib.save(named("Warm", 10), false);
    ASSERT_TRUE(warm);
    fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    fs::path aside = trash;
    aside += ".aside";
    std::error_code ec;
    // The error is ignored because there may be no Trash folder to move yet.
    fs::rename(trash, aside, ec);
    // A plain file where the folder belongs makes every move to the Trash fail.
    put(trash, "not a folder");

    auto deleted = lib.delete_(*warm);
    // Replacing has to put the old version into the Trash too, so it must fail in the same way and
    // leave the file alone.
    auto replaced = lib.save(named("Warm", 20), true);

    // The Trash is put back before the first ASSERT, since a failing one leaves the test at once
    // and later tests would find the plain file in its place.
    fs::remove(trash);
    if (fs::exists(aside)) fs::rename(aside, trash);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().kind, Error::Kind::Io);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(lib.names(), std::vector<std::string>{"Warm"});
    EXPECT_NE(slurp(warm->path).find("amount = 10\n"), std::string::npos) << "the old version stays in place";
}

TEST(StyleLibraryOps, RenameDuplicateAndMove) {
    fs::path dir = testing_support::fresh_dir("lib-rename");
    Library lib = Library::open(dir);
    auto warm = lib.save(named("Warm"), false);
    ASSERT_TRUE(lib.save(named("Blue"), false));
    ASSERT_TRUE(warm);
    std::size_t in_trash = trashed().size();
    auto cold = lib.rename(*warm, "Cold");
    ASSERT_TRUE(cold);
    EXPECT_FALSE(fs::exists(dir / "Warm.kvstyle"));
    EXPECT_EQ(trashed().size(), in_trash) << "a renamed style's old file is removed, not trashed";
    // The new name takes over the old one's place in the order instead of going to the end.
    EXPECT_EQ(slurp(dir / ".order"), "Cold\nBlue\n");
    EXPECT_NE(slurp(cold->path).find("name = \"Cold\"\n"), std::string::npos);
    // A rename to a name without a usable stem is refused, not replaced by the fallback name
    // Style.
    EXPECT_EQ(lib.rename(*cold, " ... ").error().kind, Error::Kind::MissingName);

    auto copy = lib.duplicate(*cold);
    ASSERT_TRUE(copy);
    EXPECT_EQ(lib.get(*copy)->style.name, "Cold copy");
    // Copying the same style again finds "Cold copy" taken and counts on from there.
    auto copy2 = lib.duplicate(*cold);
    ASSERT_TRUE(copy2);
    EXPECT_EQ(lib.get(*copy2)->style.name, "Cold copy 2");

    // A position past the end means last place, and the order file is rewritten to match.
    ASSERT_TRUE(lib.move_to(*cold, 99));
    EXPECT_EQ(lib.names(), (std::vector<std::string>{"Blue", "Cold copy", "Cold copy 2", "Cold"}));
    EXPECT_EQ(slurp(dir / ".order"), "Blue\nCold copy\nCold copy 2\nCold\n");
    ASSERT_TRUE(lib.move_to(*cold, 0));
    EXPECT_EQ(lib.names()[0], "Cold");
}

TEST(StyleLibraryOps, SaveRefusesNamesWithoutStemAndLibrariesWithoutFolder) {
    Library lib = Library::open(testing_support::fresh_dir("lib-refuse"));
    EXPECT_EQ(lib.save(named("..."), false).error().kind, Error::Kind::MissingName);
    // The slash cannot stand in a file name, and since names come from files the style is called
    // A-B from here on.
    auto slashed = lib.save(named("A/B"), false);
    ASSERT_TRUE(slashed);
    EXPECT_EQ(slashed->path.filename(), "A-B.kvstyle");
    EXPECT_EQ(lib.names(), std::vector<std::string>{"A-B"});
    // The file's text and the order file carry the name the library shows.
    EXPECT_NE(slurp(slashed->path).find("name = \"A-B\"\n"), std::string::npos) << slurp(slashed->path);
    EXPECT_EQ(slurp(lib.dir / ".order"), "A-B\n");
    // A different name with the same stem. The collision is judged after cleaning, so this one
    // becomes A-B 2.
    auto again = lib.save(named("A:B"), false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path.filename(), "A-B 2.kvstyle");
    EXPECT_EQ(slurp(lib.dir / ".order"), "A-B\nA-B 2\n");
    Library none;  // no home folder: no library folder at all
    auto r = none.save(named("Warm"), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, Error::Kind::Io);
    EXPECT_TRUE(none.entries.empty());
}

TEST(StyleLibraryOps, ExportAppendsTheExtensionAndAvoidsNamesInAFolder) {
    fs::path dir = testing_support::fresh_dir("lib-export");
    fs::path out = testing_support::fresh_dir("lib-export-out");
    Library lib = Library::open(dir);
    auto warm = lib.save(named("Warm"), false);
    ASSERT_TRUE(warm);
    // A target without the extension gets it, and the returned path is the one really written.
    auto one = lib.export_(*warm, out / "mine");
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, out / "mine.kvstyle");
    EXPECT_EQ(slurp(*one), slurp(warm->path));
    put(out / "theirs.kvstyle", "theirs");
    // Appending the extension leads to a file the caller did not name, so an existing one blocks
    // the export. With the full name given below, it is overwritten.
    EXPECT_FALSE(lib.export_(*warm, out / "theirs")) << "nobody asked about replacing theirs.kvstyle";
    EXPECT_EQ(slurp(out / "theirs.kvstyle"), "theirs");
    ASSERT_TRUE(lib.export_(*warm, out / "theirs.kvstyle")) << "the dialog asked about this one";
    EXPECT_EQ(slurp(out / "theirs.kvstyle"), slurp(warm->path));
    put(out / "Warm.kvstyle", "theirs");
    // An export to a folder picks the file names itself, so it steps aside to a free number and
    // leaves the existing file as it is.
    auto many = lib.export_to_folder({*warm}, out);
    ASSERT_TRUE(many);
    EXPECT_EQ(*many, std::vector<fs::path>{out / "Warm 2.kvstyle"});
    EXPECT_EQ(slurp(out / "Warm.kvstyle"), "theirs");
}

TEST(StyleLibraryOps, ImportChecksSameAndConflicts) {
    fs::path dir = testing_support::fresh_dir("lib-import");
    fs::path src = testing_support::fresh_dir("lib-import-src");
    Library lib = Library::open(dir);
    auto warm = lib.save(named("Warm", 10), false);
    ASSERT_TRUE(warm);

    // Inspecting a file that is already in the library reports that very style as the same.
    auto self = lib.inspect(warm->path);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->same, warm->path);

    put(src / "copy.kvstyle", named("Other name", 10).to_text());
    auto same = lib.inspect(src / "copy.kvstyle");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->same, warm->path) << "the same content under another name adds nothing";
    // Even with KeepBoth, identical content adds no entry: the id of the existing style comes
    // back.
    auto kept = lib.import_with(*same, ImportChoice::KeepBoth);
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)->path, warm->path);
    EXPECT_EQ(lib.entries.size(), 1u);

    // Amount 90 makes this a conflict and not the same style. The added comment line takes part in
    // the comparison of the whole file after Replace.
    std::string theirs = named("Warm", 90).to_text() + "# theirs\n";
    put(src / "Warm.kvstyle", theirs);
    auto other = lib.inspect(src / "Warm.kvstyle");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->same);
    EXPECT_EQ(other->conflict, warm->path);
    // The result has two layers: the outer one tells success from failure, the inner one is empty
    // when nothing was imported. Skip therefore succeeds with no id.
    auto skipped = lib.import_with(*other, ImportChoice::Skip);
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(skipped->has_value());
    // The second style gets the number both in its file name and in its name line, so the two
    // agree.
    auto both = lib.import_with(*other, ImportChoice::KeepBoth);
    ASSERT_TRUE(both);
    EXPECT_EQ((*both)->path.filename(), "Warm 2.kvstyle");
    EXPECT_NE(slurp((*both)->path).find("name = \"Warm 2\"\n"), std::string::npos);

    std::size_t in_trash = trashed().size();
    // The same candidate is used a third time, so importing must not use it up. Replace puts the
    // file's text in unchanged and sends the old version to the Trash.
    auto replaced = lib.import_with(*other, ImportChoice::Replace);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(slurp(dir / "Warm.kvstyle"), theirs);
    EXPECT_EQ(trashed().size(), in_trash + 1);

    put(src / "bad.kvstyle", "[film]\n");
    EXPECT_EQ(lib.inspect(src / "bad.kvstyle").error().kind, Error::Kind::MissingName);
}

TEST(StyleLibraryWarnings, UnknownKeysOrSomeSettings) {
    Warning unknown_key;
    unknown_key.kind = Warning::Kind::Unknown;
    unknown_key.key = "grain.foo";
    Warning newer;
    newer.kind = Warning::Kind::NewerVersion;
    newer.version = 3;
    // Named keys are preferred. The vague "some settings" appears only when a newer version is
    // reported without a single unknown key, and no warnings give an empty list.
    EXPECT_EQ(unknown({newer, unknown_key}), std::vector<std::string>{"grain.foo"});
    EXPECT_EQ(unknown({newer}), std::vector<std::string>{"some settings"});
    EXPECT_TRUE(unknown({}).empty());
}

}  // namespace
