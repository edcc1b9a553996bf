/*
 * Exercises an export job from its source photo to the finished file, on real files in a fresh
 * folder for each test that writes. A job runs in three steps, each consuming the result of the
 * one before: read supplies the photo, render develops it, and write reserves a name and produces
 * the file. Some tests call the steps directly with a renderer they own, others hand a list of
 * jobs to the pipeline and inspect the outcomes it reports. Byte comparisons hold the different
 * routes through these steps to identical files.
 */
#include "export/job.hpp"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <atomic>
#include <fstream>

#include "decode/decode.hpp"
#include "decode/fixtures.hpp"
#include "export/pipeline.hpp"
#include "support/sandbox.hpp"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

namespace fs = std::filesystem;
using export_::job::Destination;
using export_::job::Job;

// Creates or truncates the file. The temporary stream closes at the end of the statement, so the
// file is complete when this returns.
void touch(const fs::path& p, const char* text = "") { std::ofstream(p) << text; }

// Samples cycle through 0, 1/11 up to 10/11. Eleven is not a multiple of three, so a channel does
// not keep one value from pixel to pixel.
image_buf::SharedImage photo(std::uint32_t w, std::uint32_t h) {
    image_buf::RgbImage img(w, h);
    for (std::size_t i = 0; i < img.data.size(); ++i) img.data[i] = float(i % 11) / 11.0f;
    return image_buf::share(std::move(img));
}

// A JPEG of w × h whose samples step through the values (no two rows alike).
void write_textured_jpeg(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    // 7 and 251 have no common factor, so the samples run 0, 7, 14 up to 245, then 252 % 251 = 1,
    // and take 251 different values before repeating.
    fixtures::Jpeg spec;
    spec.width = w;
    spec.height = h;
    for (std::size_t i = 0; i < std::size_t(w) * h * 3; ++i) spec.samples.push_back(std::uint8_t((i * 7) % 251));
    fixtures::write_jpeg(path, spec);
}

// Stock defaults with three settings at zero, for tests that look at names, files and outcomes and
// not at the developed pixels.
film::params::FilmParams quick() {
    auto p = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    p.amount = 0;
    p.film_color = 0;
    p.curve = 0;
    return p;
}

// A reservation lasts as long as the returned value lives. The inner block matters: r and next
// hold "a 2.jpg" and "a 3.jpg" until it closes, and after that the first of them is free again.
TEST(ExportReserve, TakesTheFirstFreeName) {
    const auto dir = testing_support::fresh_dir("reserve");
    touch(dir / "a.jpg", "x");
    touch(dir / "a 1.jpg", "x");
    {
        auto r = export_::job::reserve(dir / "a.jpg");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->first, dir / "a 2.jpg");
        EXPECT_FALSE(fs::exists(dir / "a 2.jpg")) << "nothing under the name before the file is whole";
        auto next = export_::job::reserve(dir / "a.jpg");
        ASSERT_TRUE(next) << next.error();
        EXPECT_EQ(next->first, dir / "a 3.jpg") << "a name held by another export is not free";
    }
    auto again = export_::job::reserve(dir / "a.jpg");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first, dir / "a 2.jpg") << "an unused reservation is given up";

    // Without an extension the number goes at the very end of the name.
    touch(dir / "name");
    auto plain = export_::job::reserve(dir / "name");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->first, dir / "name 1");

    // A missing folder is an error and is not created; the message starts with the path that was
    // asked for.
    auto missing = export_::job::reserve(dir / "nowhere" / "b.jpg");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with((dir / "nowhere" / "b.jpg").string() + ": ")) << missing.error();
}

// The same job is written three times, which works because read and render produce fresh values
// and leave the job usable. Its free name is chosen anew at each write, so a name given up by a
// failure can be taken by the next attempt.
TEST(ExportJob, AFailedWriteGivesUpTheFreeNameItReserved) {
    const auto dir = testing_support::fresh_dir("job_free_name");
    touch(dir / "a.jpg", "x");
    touch(dir / "a 1.jpg", "x");
    Job job;
    job.destination = Destination::free_name(dir / "a.jpg");
    job.source = dir / "src.jpg";
    job.image = photo(8, 8);
    job.params = quick();
    job.options.format = export_::ExportFormat::Tiff16;  // a ".jpg" name cannot take a TIFF
    export_::engine::Renderer renderer;
    auto written = job.write(std::move(*job.render(*job.read(), renderer)));
    ASSERT_FALSE(written);
    EXPECT_FALSE(fs::exists(dir / "a 2.jpg"));
    job.options.format = export_::ExportFormat::Jpeg;
    // Both "a.jpg" and "a 1.jpg" are still taken, so getting "a 2.jpg" shows that the failed TIFF
    // attempt left neither a file nor a held reservation.
    written = job.write(std::move(*job.render(*job.read(), renderer)));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir / "a 2.jpg");
    EXPECT_GT(fs::file_size(*written), 0u);

    // A free name without an extension: the writer completes it, and the
    // bare reserved name is not left behind as an empty file.
    job.destination = Destination::free_name(dir / "bare");
    written = job.write(std::move(*job.render(*job.read(), renderer)));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir / "bare.jpg");
    EXPECT_GT(fs::file_size(*written), 0u);
    EXPECT_FALSE(fs::exists(dir / "bare"));
}

// The stem becomes the {name} part. A leading dot belongs to the stem, while ".." offers no usable
// stem and gives the fallback. The literals with bad bytes are split in two because a hex escape
// would otherwise take the following b as another digit.
TEST(ExportJob, NamePartsAndFitting) {
    const auto p = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    EXPECT_EQ(export_::job::name_parts("/x/.profile", p, std::nullopt, {1, 1}).name, ".profile");
    EXPECT_EQ(export_::job::name_parts("/x/..", p, std::nullopt, {1, 1}).name, "kavrik");
    // Ill-formed UTF-8 in the stem, a stray byte or an overlong "/", never reaches a name.
    for (const char* bad : {"/x/a\xFF" "b.jpg", "/x/a\xC0\xAF" "b.jpg"})
        EXPECT_EQ(export_::job::name_parts(bad, p, std::nullopt, {1, 1}).name, "kavrik") << bad;
    // Only the last extension is cut off, so the inner ".final" stays. The ISO and film name come
    // from the stock in the parameters, not from the photo.
    const auto parts = export_::job::name_parts("/x/IMG_1.final.jpg", p, "Warm", {10, 20});
    EXPECT_EQ(parts.name, "IMG_1.final");
    EXPECT_EQ(parts.iso, 400u);
    EXPECT_EQ(parts.film, "portra400");
    EXPECT_EQ(parts.format, "35mm");

    export_::options::ExportOptions o;
    // The limit of 2048 is above the photo's long side of 1000, so fit hands back the same shared
    // image; comparing the pointers proves that no copy was made.
    o.long_side = 2048;
    const auto small = photo(1000, 800);
    auto same = export_::job::fit(small, o);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->get(), small.get()) << "never enlarged, not copied";
    o.long_side = 500;
    EXPECT_EQ((*export_::job::fit(small, o))->width, 500u);

    // long_side is still 500 here, yet the result is 994 wide: Instagram sizing replaces the
    // limit. With the default border the margin is 43 on each side, 1080 - 86 = 994, and the
    // height follows as 994 * 1000 / 2000 = 497.
    o.instagram = true;
    const auto wide = photo(2000, 1000);
    auto fitted = export_::job::fit(wide, o);
    ASSERT_TRUE(fitted);
    EXPECT_EQ((*fitted)->width, 994u);
    EXPECT_EQ((*fitted)->height, 497u);
}

TEST(ExportJob, WritesIntoTheFolderUnderTheTemplateNameAndInstagramIs1080Wide) {
    const auto dir = testing_support::fresh_dir("job_write");
    Job job;
    job.destination = Destination::folder(dir);
    job.source = dir / "IMG_0042.jpg";  // not read: the image is given
    job.image = photo(300, 200);
    job.params = quick();
    // With an image given, source serves for naming: its stem fills {name}. The film part comes
    // from params and the preset part from the job.
    job.seed = 9;
    job.preset = "web";
    job.options.template_ = "{name}_{film}_{preset}";
    export_::engine::Renderer renderer;
    auto read = job.read();
    ASSERT_TRUE(read) << read.error();
    auto rendered = job.render(std::move(*read), renderer);
    ASSERT_TRUE(rendered);
    auto written = job.write(std::move(*rendered));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(*written, dir / "IMG_0042_portra400_web.jpg");
    // The same job again takes the next free name.
    auto again = job.write(std::move(*job.render(*job.read(), renderer)));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, dir / "IMG_0042_portra400_web 1.jpg");

    // The photo is fitted to 994x497, but the file has the size of the whole canvas, 1080x1440, so
    // the border is part of the written picture. No EXIF may remain in it.
    job.options.instagram = true;
    job.image = photo(2000, 1000);
    auto insta = job.write(std::move(*job.render(*job.read(), renderer)));
    ASSERT_TRUE(insta) << insta.error();
    auto image = Exiv2::ImageFactory::open(insta->string());
    // Exiv2 fills in the pixel size and the EXIF data during this call, so it has to come before
    // the checks.
    image->readMetadata();
    EXPECT_EQ(image->pixelWidth(), 1080);
    EXPECT_EQ(image->pixelHeight(), 1440);
    EXPECT_TRUE(image->exifData().empty());
}

// On the processor a job streams its photo into the file's samples; the
// file is the one the developed floats give through the writer, for an
// 8-bit JPEG and a 16-bit TIFF, with grain and halation on.
TEST(ExportJob, StreamedRenderWritesWhatTheDevelopedFloatsGive) {
    const auto dir = testing_support::fresh_dir("job_streamed");
    auto params = film::params::FilmParams::defaults_for(film::stock::Stock::CineStill800T);
    // The grain seed is fixed because the photo is developed twice below; differing grain would
    // make the two files differ.
    params.grain_seed = film::params::GrainSeed::of_number(5);
    for (const auto format : {export_::ExportFormat::Jpeg, export_::ExportFormat::Tiff16}) {
        Job job;
        const char* ext = format == export_::ExportFormat::Jpeg ? ".jpg" : ".tif";
        job.destination = Destination::to_path(dir / (std::string("streamed") + ext));
        job.source = dir / "IMG_0042.jpg";  // not read: the image is given
        job.image = photo(4000, 500);        // more than one band
        job.params = params;
        job.seed = 5;
        job.options.format = format;
        export_::engine::Renderer renderer;
        auto rendered = job.render(*job.read(), renderer);
        ASSERT_TRUE(rendered) << rendered.error().text;
        // A maker and no pixels means that the samples are still to be produced while the file is
        // written. Without these two checks the comparison below could pass with both files made
        // from whole floats.
        EXPECT_TRUE(rendered->maker.has_value());
        EXPECT_TRUE(rendered->pixels.empty());
        auto written = job.write(std::move(*rendered));
        ASSERT_TRUE(written) << written.error();

        // The reference route develops the complete photo into floats first and then calls the
        // writer directly. Size, options, parameters, seed and source match the job's, so the
        // route is the one thing that differs.
        auto floats = export_::job::develop_fitted(job.image, {4000, 500}, job.options, params, 5, renderer);
        const fs::path whole = dir / (std::string("whole") + ext);
        auto expected = export_::write(whole, floats.width, floats.height, std::move(floats.pixels),
                                       job.options.writer(), job.source, params);
        ASSERT_TRUE(expected) << expected.error();
        auto bytes = [](const fs::path& p) {
            std::ifstream in(p, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files.
        EXPECT_TRUE(bytes(*written) == bytes(*expected)) << ext;
    }
}

// A photo read from its file stays as decoded when nothing has to be fitted
// and gives the file its linear image gives; one that is fitted comes whole.
TEST(ExportJob, ReadKeepsTheDecodedPhotoWhenNothingIsFitted) {
    // kept and image are alternatives: read fills kept with the decoded photo when its size is
    // right already, and image when the photo had to be fitted or was supplied by the job.
    const auto dir = testing_support::fresh_dir("job_kept");
    write_textured_jpeg(dir / "in.jpg", 320, 200);
    Job job;
    job.source = dir / "in.jpg";
    job.params = film::params::FilmParams::defaults_for(film::stock::Stock::Portra400);
    job.seed = 4;
    export_::engine::Renderer renderer;

    auto read = job.read();
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->kept != nullptr);
    EXPECT_TRUE(read->image == nullptr);
    job.destination = Destination::to_path(dir / "kept.jpg");
    auto kept = job.write(std::move(*job.render(std::move(*read), renderer)));
    ASSERT_TRUE(kept) << kept.error();

    // The copy keeps the source, parameters and seed and adds an image decoded beforehand, so its
    // read has nothing to decode. Equal bytes then show that developing from the kept photo loses
    // nothing against the linear image.
    Job given = job;
    given.image = image_buf::share(std::move(*decode::load(dir / "in.jpg")));
    given.destination = Destination::to_path(dir / "given.jpg");
    auto whole = given.write(std::move(*given.render(*given.read(), renderer)));
    ASSERT_TRUE(whole) << whole.error();
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(bytes(*kept) == bytes(*whole));

    // A limit of 160 halves the 320-pixel width, so read must do the fitting and can no longer
    // hand on the photo as decoded.
    job.options.long_side = 160;
    auto fitted = job.read();
    ASSERT_TRUE(fitted);
    EXPECT_TRUE(fitted->kept == nullptr);
    ASSERT_TRUE(fitted->image != nullptr);
    EXPECT_EQ(fitted->image->width, 160u);
}

TEST(ExportJob, PipelineExportMakesTheRendererOnceAndReportsInOrder) {
    const auto dir = testing_support::fresh_dir("job_pipeline");
    std::vector<Job> jobs(3);
    // The sources of jobs 0 and 2 do not exist either, but their images are given, so they
    // succeed.
    for (int i = 0; i < 3; ++i) {
        jobs[i].destination = Destination::free_name(dir / ("out" + std::to_string(i) + ".jpg"));
        jobs[i].source = dir / ("src" + std::to_string(i) + ".jpg");
        jobs[i].params = quick();
        if (i != 1) jobs[i].image = photo(40, 30);  // job 1 must decode a missing file
    }
    auto source = export_::pipeline::JobSource<Job>::of(std::move(jobs));
    std::atomic<bool> cancel{false};
    int made = 0;
    std::vector<export_::pipeline::Outcome> outcomes;
    // The callbacks change made and outcomes without a lock, and both are read right after the
    // call. This relies on export_ running the callbacks one at a time and having finished them
    // when it returns.
    export_::pipeline::export_(
        source, cancel,
        [&] {
            ++made;
            return export_::engine::Renderer::cpu();
        },
        [&](Job, export_::pipeline::Outcome o) { outcomes.push_back(std::move(o)); });
    EXPECT_EQ(made, 1);
    ASSERT_EQ(outcomes.size(), 3u);
    // Outcomes arrive in job order, and the failure in the middle neither stops job 2 nor shifts
    // its place. The failed job names the stage it stopped in.
    EXPECT_EQ(outcomes[0].kind, export_::pipeline::Outcome::Kind::Written);
    EXPECT_EQ(outcomes[0].path, dir / "out0.jpg");
    EXPECT_EQ(outcomes[1].kind, export_::pipeline::Outcome::Kind::Failed);
    EXPECT_EQ(outcomes[1].stage, export_::pipeline::Stage::Reading);
    EXPECT_EQ(outcomes[2].kind, export_::pipeline::Outcome::Kind::Written);
}

// A JPEG is decoded beside its render; one that breaks off half-way still
// fails as its reading, with the decoder's text, and leaves no file.
TEST(ExportJob, APhotoDamagedHalfWayFailsAsItsReading) {
    const auto dir = testing_support::fresh_dir("job_damaged");
    write_textured_jpeg(dir / "whole.jpg", 640, 480);
    std::ifstream in(dir / "whole.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Half of the bytes still begin with an intact header, so decoding starts normally and runs
    // out of data later. That differs from the missing file above, which cannot be opened at all.
    std::ofstream(dir / "cut.jpg", std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    // The damaged photo goes first so that the intact one after it shows the pipeline carrying on.
    std::vector<Job> jobs(2);
    for (int i = 0; i < 2; ++i) {
        jobs[i].source = dir / (i == 0 ? "cut.jpg" : "whole.jpg");
        jobs[i].destination = Destination::to_path(dir / ("out" + std::to_string(i) + ".jpg"));
        jobs[i].params = quick();
    }
    auto source = export_::pipeline::JobSource<Job>::of(std::move(jobs));
    std::atomic<bool> cancel{false};
    std::vector<export_::pipeline::Outcome> outcomes;
    export_::pipeline::export_(
        source, cancel, [] { return export_::engine::Renderer::cpu(); },
        [&](Job, export_::pipeline::Outcome o) { outcomes.push_back(std::move(o)); });
    ASSERT_EQ(outcomes.size(), 2u);
    // The failure must be reported as Reading although rendering may already have begun, and the
    // fixed output path must stay empty, without a partial file.
    EXPECT_EQ(outcomes[0].kind, export_::pipeline::Outcome::Kind::Failed);
    EXPECT_EQ(outcomes[0].stage, export_::pipeline::Stage::Reading);
    EXPECT_FALSE(outcomes[0].text.empty());
    EXPECT_FALSE(fs::exists(dir / "out0.jpg"));
    EXPECT_EQ(outcomes[1].kind, export_::pipeline::Outcome::Kind::Written);
}

}  // namespace
