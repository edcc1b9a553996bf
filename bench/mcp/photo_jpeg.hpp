#pragma once
// The agent benchmarks' photo: the sample enlarged to a 6000 × 4000 JPEG,
// written once into a temporary folder and kept there between runs.
#include <filesystem>
#include <stdexcept>

#include "export/writer.hpp"
#include "file/file.hpp"
#include "metadata/metadata.hpp"
#include "request/check.hpp"

namespace mcp_bench {

inline constexpr std::uint32_t W = 6000, H = 4000;

inline const std::filesystem::path& photo() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / "kavrik-mcp-bench";
        std::filesystem::create_directories(dir);
        auto p = dir / "photo24.jpg";
        if (std::filesystem::exists(p)) return p;
        auto sample = request::load_input(std::filesystem::path(KAVRIK_TEST_DATA) / "sample/storm.jpg");
        if (!sample) throw std::runtime_error(sample.error());
        image_buf::RgbImage big = sample->region(W, H, 0, 0, float(sample->width), float(sample->height));
        auto bytes = export_::samples(big.data, std::nullopt, 8);  // linear values as they are: any texture will do
        if (!bytes) throw std::runtime_error(bytes.error());
        export_::SampleInfo info;
        info.width = W;
        info.height = H;
        metadata::Metadata none;
        none.clean = true;
        auto jpeg = export_::encode_jpeg(info, *bytes, 92, {}, none);
        if (!jpeg) throw std::runtime_error(jpeg.error());
        if (auto written = file::write(p, *jpeg); !written) throw std::runtime_error(written.error().message);
        return p;
    }();
    return path;
}

}  // namespace mcp_bench
