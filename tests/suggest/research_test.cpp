// The research notes the suggestions cite: every note's file and section
// exist, its text is the section's first paragraph and its verdict the
// section's; no section stands without a note.
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "film/stock.hpp"
#include "suggest/guidance.hpp"
#include "support/sandbox.hpp"

namespace {

namespace fs = std::filesystem;
using suggest::guidance::Note;
using suggest::guidance::Verdict;

// Two levels above the test data lies the directory that holds docs, so the notes are read from
// the source tree and not from a copy.
const fs::path RESEARCH = fs::path(KAVRIK_TEST_DATA).parent_path().parent_path() / "docs/research/film";

struct Section {
    std::string first_paragraph;  // its lines joined by spaces
    std::string verdict;          // the word after "Verdict: "
};

// The "## " sections of a research file.
std::map<std::string, Section> sections_of(const fs::path& file) {
    std::map<std::string, Section> out;
    std::istringstream text(testing_support::read_file(file));
    std::string line, title;
    bool in_first = false;
    while (std::getline(text, line)) {
        if (line.starts_with("## ")) {
            title = line.substr(3);
            // Indexing creates the entry at once, so a heading with nothing under it is still
            // found later and checked for a note.
            out[title];
            in_first = true;
        } else if (title.empty()) {
            // Text before the first heading belongs to no section.
            continue;
        } else if (line.starts_with("Verdict: ") && line.ends_with(".")) {
            // Nine characters lead in and one full stop ends the line: \"Verdict: more.\" has 14,
            // so 14 - 10 = 4 are kept. This branch comes before the paragraph one, which keeps a
            // verdict out of the paragraph text.
            out[title].verdict = line.substr(9, line.size() - 10);
        } else if (line.empty()) {
            // Blank lines between the heading and the text do not end the paragraph, because it is
            // still empty then.
            if (!out[title].first_paragraph.empty()) in_first = false;
        } else if (in_first) {
            std::string& paragraph = out[title].first_paragraph;
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
    }
    return out;
}

// The files on subjects and those on contrast and colour use different words for the same three
// verdicts, so the file name picks the set.
std::string word_for(std::string_view file, Verdict verdict) {
    const bool subject = file == "people.md" || file == "landscape.md";
    switch (verdict) {
        case Verdict::Minus: return subject ? "unsuited" : "less";
        case Verdict::Neutral: return subject ? "neutral" : "usual";
        case Verdict::Plus: return subject ? "suited" : "more";
    }
    return {};
}

TEST(Research, EveryCitedSectionExistsAndSaysWhatTheNoteSays) {
    std::map<std::string, std::map<std::string, Section>> files;
    std::set<std::pair<std::string, std::string>> cited;
    EXPECT_EQ(suggest::guidance::of(film::stock::Stock::None), nullptr);
    for (film::stock::Stock stock : film::stock::ALL) {
        const auto* film = suggest::guidance::of(stock);
        // None has no guidance, as checked above, and would fail the assertion that follows.
        if (stock == film::stock::Stock::None) continue;
        ASSERT_NE(film, nullptr);
        ASSERT_TRUE(film->contrast.verdict) << film::stock::slug(stock) << ": every film has a contrast note";
        // A colour note must exist for colour films and must be absent for black-and-white ones.
        EXPECT_EQ(film->colour.verdict.has_value(), film::stock::is_color(stock)) << film::stock::slug(stock);
        for (const Note* note : {&film->colour, &film->people, &film->landscape, &film->contrast}) {
            if (!note->verdict) {
                // A note without a verdict has to be empty throughout, so no text or source is
                // left that nothing would check.
                EXPECT_TRUE(note->why.empty() && note->file.empty() && note->section.empty());
                continue;
            }
            const std::string file(note->file), section(note->section);
            EXPECT_EQ(section, film::stock::name(stock));
            // Each file is read once, on the first note that cites it. The assertion ends the test
            // if it is missing, since all its sections would fail too.
            if (!files.count(file)) {
                ASSERT_TRUE(fs::is_regular_file(RESEARCH / file)) << RESEARCH / file;
                files[file] = sections_of(RESEARCH / file);
            }
            const auto found = files[file].find(section);
            // This must be an assertion, because the lines below dereference the result.
            ASSERT_NE(found, files[file].end()) << file << " § " << section;
            EXPECT_EQ(found->second.first_paragraph, note->why) << file << " § " << section;
            EXPECT_EQ(found->second.verdict, word_for(file, *note->verdict)) << file << " § " << section;
            cited.insert({file, section});
        }
    }
    // The other direction: a section that no note cited is reported. It works only after the loop
    // above has gathered the citations of all stocks.
    for (const auto& [file, sections] : files)
        for (const auto& [title, unused] : sections) EXPECT_TRUE(cited.count({file, title})) << file << " § " << title;
    EXPECT_EQ(files.size(), 4u);
}

}  // namespace
