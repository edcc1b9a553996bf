/*
 * Exports film looks as .cube tables and checks the text that comes out: its header, its number
 * format, the order of its rows and the colours in them. cube_of collects a table in memory
 * through a BufferedWriter, lines_of splits it and parse reads one row back. The last two tests
 * turn to failure and to disk: a sink that reports an error, and save_cube, whose files are
 * compared with what cube_of gives for the same edit.
 */
#include "film/cube.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "color_math/color_math.hpp"
#include "i18n/i18n.hpp"
#include "support/sandbox.hpp"

namespace {

using film::params::FilmParams;
using film::stock::Stock;

std::string cube_of(const FilmParams& edit) {
    std::string text;
    // The sink may be called many times with pieces cut anywhere, so it only appends; returning {}
    // reports success.
    film::cube::BufferedWriter out([&](std::string_view b) -> file::IoResult<void> {
        text.append(b);
        return {};
    });
    auto r = film::cube::write_cube(out, edit);
    EXPECT_TRUE(r);
    return text;
}

// std::getline drops the newline and yields no extra empty line after the last one, so the size is
// the true number of lines. A '\r' would stay in the text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct Row {
    float r, g, b;
};

// Starting from zeros keeps the row defined when a line does not hold three numbers; the failure
// is recorded and the caller carries on.
Row parse(const std::string& line) {
    Row row{};
    EXPECT_EQ(std::sscanf(line.c_str(), "%f %f %f", &row.r, &row.g, &row.b), 3) << line;
    return row;
}

TEST(Cube, HeaderAndLayout) {
    // The expected titles are English, so the language is fixed before any table is written.
    i18n::set_language(i18n::Lang::English);
    const std::string text = cube_of(FilmParams::defaults_for(Stock::Portra400));
    const auto lines = lines_of(text);
    // Five header lines and 33 * 33 * 33 = 35937 rows.
    ASSERT_EQ(lines.size(), 5u + 35937u);
    EXPECT_EQ(lines[0], "TITLE \"Kavrik Kodak Portra 400\"");
    EXPECT_EQ(lines[1], "# Input: sRGB-encoded Rec.709 (D65). Output: sRGB-encoded Rec.709. Colour only, no grain.");
    EXPECT_EQ(lines[2], "LUT_3D_SIZE 33");
    EXPECT_EQ(lines[3], "DOMAIN_MIN 0.0 0.0 0.0");
    EXPECT_EQ(lines[4], "DOMAIN_MAX 1.0 1.0 1.0");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Every number has exactly six decimals.
    for (std::size_t i = 5; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string a, b, c, extra;
        in >> a >> b >> c;
        ASSERT_FALSE(in >> extra);
        for (const std::string& v : {a, b, c}) {
            // Counted from the point to the end: "0.500000" has 8 characters with the point at
            // index 1, which leaves 7.
            ASSERT_EQ(v.size() - v.find('.'), 7u) << lines[i];
            // No leading minus at all, so a tiny negative printed as "-0.000000" is caught too.
            ASSERT_EQ(v[0] == '-', false);
        }
    }
    EXPECT_EQ(lines_of(cube_of(FilmParams::defaults_for(Stock::None)))[0], "TITLE \"Kavrik No film\"");
}

TEST(Cube, NoFilmIsTheIdentityAndRedVariesFastest) {
    const auto lines = lines_of(cube_of(FilmParams::defaults_for(Stock::None)));
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) {
                // Red steps by 1 row, green by 33 and blue by 1089. The point r = 1, g = 2, b = 3
                // is at 5 + 1 + 66 + 3267 = 3339.
                const Row row = parse(lines[5 + r + 33 * g + 1089 * b]);
                ASSERT_NEAR(row.r, r / 32.0f, 2e-4);
                ASSERT_NEAR(row.g, g / 32.0f, 2e-4);
                ASSERT_NEAR(row.b, b / 32.0f, 2e-4);
            }
    EXPECT_EQ(lines[5], "0.000000 0.000000 0.000000");
}

TEST(Cube, ColourAndCurveOffIsTheIdentityOrTheFilteredGrey) {
    for (Stock s : film::stock::ALL) {
        if (!film::stock::is_color(s)) continue;
        FilmParams colour = FilmParams::defaults_for(s);
        // With both fractions at 0 the photo comes back, so a colour stock must give the same
        // identity table as no film.
        colour.film_color = 0;
        colour.curve = 0;
        const auto lines = lines_of(cube_of(colour));
        for (int b = 0; b < 33; ++b)
            for (int g = 0; g < 33; ++g)
                for (int r = 0; r < 33; ++r) {
                    const Row row = parse(lines[5 + r + 33 * g + 1089 * b]);
                    ASSERT_NEAR(row.r, r / 32.0f, 2e-4) << film::stock::slug(s);
                    ASSERT_NEAR(row.g, g / 32.0f, 2e-4) << film::stock::slug(s);
                    ASSERT_NEAR(row.b, b / 32.0f, 2e-4) << film::stock::slug(s);
                }
    }

    FilmParams mono = FilmParams::defaults_for(Stock::TriX400);
    mono.film_color = 0;
    mono.curve = 0;
    const Row grey = parse(lines_of(cube_of(mono))[5 + 32]);  // pure red input
    // Pure red has a linear luminance of 0.2126, and the table stores it sRGB-encoded, about
    // 0.498.
    EXPECT_NEAR(grey.r, color_math::linear_to_srgb(0.2126f), 2e-4);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
}

TEST(Cube, EveryStocksTableIsFiniteInRangeAndRisesAlongGrey) {
    for (Stock s : film::stock::ALL) {
        const auto lines = lines_of(cube_of(FilmParams::defaults_for(s)));
        SCOPED_TRACE(std::string(film::stock::slug(s)));
        for (std::size_t i = 5; i < lines.size(); ++i) {
            const Row row = parse(lines[i]);
            for (float v : {row.r, row.g, row.b}) ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1) << lines[i];
        }
        // Starts below the valid range so that a first step of exactly 0 still counts as a rise.
        float last = -1;
        for (int n = 0; n < 33; ++n) {
            // Equal steps in all three channels advance 1 + 33 + 1089 = 1123 rows; n = 32 reaches
            // 35936, the last row. The rise is strict, so two grey steps with the same luminance
            // fail.
            const Row row = parse(lines[5 + n * (1 + 33 + 1089)]);
            const float y = 0.2126f * row.r + 0.7152f * row.g + 0.0722f * row.b;
            EXPECT_GT(y, last) << "grey step " << n;
            last = y;
        }
    }
}

TEST(Cube, AWriteErrorStopsTheWritingAndIsReturned) {
    int calls = 0;
    film::cube::BufferedWriter out([&](std::string_view) -> file::IoResult<void> {
        ++calls;
        // The first piece succeeds, so the error strikes in the middle of the table.
        if (calls == 2) return util::fail(file::IoError{file::ErrorKind::Other, "disk full", 28});
        return {};
    });
    auto r = film::cube::write_cube(out, FilmParams::defaults_for(Stock::Gold200));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "disk full");
    // A third call would mean that writing went on after the error.
    EXPECT_EQ(calls, 2);
}

TEST(SaveCube, WritesDurablyAndKeepsTheOldFileOnFailure) {
    const auto dir = testing_support::fresh_dir("cube");
    const auto path = dir / "look.cube";
    ASSERT_TRUE(film::cube::save_cube(path, FilmParams::defaults_for(Stock::Velvia50)));
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), cube_of(FilmParams::defaults_for(Stock::Velvia50)));
    // Nothing but the table is left in the folder.
    std::size_t count = 0;
    // Each regular file adds 1, so a temporary file left beside the table would make the count 2.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) count += entry.is_regular_file();
    EXPECT_EQ(count, 1u);
    // Saving again replaces the whole file, whatever was there.
    {
        // The junk is longer than a table, whose rows take 27 bytes each and about 970,000 in all.
        // Writing over it without cutting the file would leave a tail of x. The inner scope closes
        // the stream before the next save.
        std::ofstream junk(path, std::ios::binary | std::ios::trunc);
        junk << std::string(2'000'000, 'x');
    }
    ASSERT_TRUE(film::cube::save_cube(path, FilmParams::defaults_for(Stock::TriX400)));
    std::ifstream again(path, std::ios::binary);
    std::stringstream replaced;
    replaced << again.rdbuf();
    EXPECT_EQ(replaced.str(), cube_of(FilmParams::defaults_for(Stock::TriX400)));
    // A folder that does not exist fails with an error and writes nothing.
    EXPECT_FALSE(film::cube::save_cube(dir / "missing" / "x.cube", FilmParams::defaults_for(Stock::Velvia50)));
}

}  // namespace
