#pragma once
// The renderer behind gpu::Gpu: the device, the film pipelines and the
// caches, and the operations the render paths are made of. Only src/gpu/ and
// the GPU tests include this header.
//
//   render_bands / render_to_vec / render        (export.cpp)
//     -> halo (halation.cpp) -> upload (memory.cpp)
//     -> film (film.cpp): pass, convolve (dispatch.cpp) over scratch buffers
//        -> grain (grain.cpp): one field from a field set, or atlas tiles
//           (fields.hpp), made by build_fields (noise.cpp)
//     -> read (export.cpp) | encode (export.cpp)
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "film/film.hpp"
#include "film/grain/grain.hpp"
#include "film/halation/field.hpp"
#include "film/params.hpp"
#include "gpu/device.hpp"
#include "gpu/fields.hpp"
#include "gpu/gpu.hpp"
#include "gpu/look.hpp"
#include "gpu/op.hpp"
#include "gpu/shaders.hpp"
#include "image_buf/image_buf.hpp"

namespace film::grain::plan {
struct FieldPlan;
}
namespace film::grain::lattice {
struct Lattice;
}

namespace gpu {

using device::BufferRef;
using device::Encoder;
using device::TextureRef;

// The film pipelines in the renderer's list, then "encode" (the only one
// that writes a texture). A name whose shader is not built is left out.
inline constexpr std::string_view PASS_ORDER[] = {
    "color",   "expand",  "halation", "density", "interimage", "adjacency", "conv_h",
    "conv_v",  "lattice_root", "lattice_refine", "resample", "whiten", "noise_h", "noise_v",
    "sharpen", "scan",    "scale",    "mix",     "grain",      "outside",   "sample", "encode",
};

namespace halation {

// A halation field on the GPU, shared by every render of its photo.
struct GpuField {
    BufferRef buffer;             // "halation field": cells of three f32, row-major
    std::uint64_t width = 0;      // cells across
    std::uint64_t height = 0;     // cells down
    std::uint64_t block = 1;      // photo pixels per cell side
    std::uint64_t long_side = 0;  // long side of the photo it was built from, px
};
using SharedField = std::shared_ptr<const GpuField>;

// What a kept field was built from; the photo is held weakly.
struct Key {
    std::weak_ptr<const image_buf::RgbImage> photo;
    float thickness = 130.0f;
    float index = 1.48f;
    film::params::FilmFormat format = film::params::FilmFormat::Mm35;
};

// Fields built from whole photos, newest first; an entry without a field
// records that the photo gives none.
struct Kept {
    static constexpr std::size_t FIRST_ENTRIES = 2;    // Main, Loupe, Band; sources of 1024 px
    static constexpr std::size_t SECOND_ENTRIES = 24;  // Tiles; sources of 512 px
    std::vector<std::pair<Key, SharedField>> first;
    std::vector<std::pair<Key, SharedField>> second;
    void clear() {
        first.clear();
        second.clear();
    }
};

}  // namespace halation

// What gpu::Renderer::halo hands the film render.
struct HaloRef {
    halation::SharedField field;
    float thickness = 130.0f;
    float index = 1.48f;
    float red = 0.0f;    // red share
    float green = 0.0f;  // green share
};

// The film render's output and the look it used; both must live until the
// encoder's commands are submitted.
struct FilmOut {
    BufferRef out;   // display-linear RGB, w × h × 3
    BufferRef look;
};

class Renderer {
public:
    // The renderer on an open device: the film module's pipelines, the
    // layouts and the "unused" buffer. Never fails: a module or pipeline that
    // cannot be made is a noted Error that the first render reports.
    static std::unique_ptr<Renderer> make(std::unique_ptr<device::Device> device, const Options& options);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    device::Device& device() { return *m_device; }
    const faults::Faults& faults() const { return m_device->faults; }
    // The largest binding: the device's, or the lower limit of the options.
    std::uint64_t binding_limit() const;

    // ---- dispatch (dispatch.cpp) ----

    // A new encoder.
    Encoder encoder() { return m_device->encoder(); }
    // One dispatch of the entry point `name` over n threads: `op` as binding
    // 0, `look` as 1, then `buffers` (at most seven, a first) and "unused" for
    // the rest; `target` as set 1 (encode). Nothing is recorded after a
    // fault, and a binding over the limit is a noted Error.
    void pass(Encoder& enc, std::string_view name, const Op& op, const BufferRef& look,
              std::initializer_list<BufferRef> buffers, std::uint64_t n, VkDescriptorSet target = VK_NULL_HANDLE);
    // A storage buffer holding the values (padded with zeros to four).
    BufferRef floats(Encoder& enc, const std::string& label, std::span<const float> values);
    // A storage buffer holding the u32 words bit for bit (padded with zeros to four).
    BufferRef words(Encoder& enc, const std::string& label, std::span<const std::uint32_t> values);
    // The Look record of a stock and its tables, uploaded ("look").
    BufferRef look_buffer(Encoder& enc, const film::Profile& profile, const film::chain::Look& look,
                          const std::optional<film::grain::GrainPlan>& plan, float colour, float curve);
    // The look of the no-film stock, for passes that read none; kept until forget().
    BufferRef dummy_look(Encoder& enc);
    // Blurs source (w × h × channels) into destination along rows, then
    // columns, through work; source and destination may be the same buffer.
    // A kernel of more than 512 taps fails the render ("kernel of {} taps").
    void convolve(Encoder& enc, const BufferRef& look, const BufferRef& source, const BufferRef& work,
                  const BufferRef& destination, std::uint32_t w, std::uint32_t h, std::uint32_t channels,
                  std::span<const float> kernel);
    // A copy of `floats` values between buffers, then a barrier.
    void copy(Encoder& enc, const BufferRef& from, const BufferRef& to, std::uint64_t floats,
              std::uint64_t from_offset = 0);
    // Ends and submits the encoder; passes since submit return to 0.
    void submit(Encoder&& enc);
    std::uint64_t passes_since_submit() const { return m_passes_since_submit; }

    // ---- the film passes (film.cpp) ----

    // The film render of a w × h area whose scene-linear RGB is `input`.
    FilmOut film(Encoder& enc, const BufferRef& input, std::uint32_t w, std::uint32_t h,
                 const film::params::FilmParams& params, const film::View& view, Purpose purpose,
                 const std::optional<HaloRef>& halo);

    // ---- grain (grain.cpp, noise.cpp) ----

    // Lays the look's grain onto `out` (display-linear, w × h) from
    // the fields of the render's view: one whole field for a band or a whole
    // photo at the area's size, tiles of the atlas for a crop. Making atlas
    // tiles may submit the encoder and go on in a new one.
    void grain(Encoder& enc, const BufferRef& look, const BufferRef& exposure, const BufferRef& out, std::uint32_t w,
               std::uint32_t h, const film::params::FilmParams& params, const film::View& view, Purpose purpose);
    // Makes sure the field of the key is in the purpose's field set (Tiles:
    // the tile set, else the view set), newest first, and returns its buffer.
    BufferRef ensure_fields(Encoder& enc, const BufferRef& look, const film::grain::FieldKey& key, Purpose purpose);
    // Where build_fields writes: a whole field, or the tiles of a block into
    // their atlas slots (margin `reach` cropped on every side).
    struct FieldTarget {
        BufferRef field;
        const fields::Block* block = nullptr;
    };
    // The plan's layers (lattice noise, octave blurs, sharpening, optics,
    // gain), mixed into RGB at the target.
    void build_fields(Encoder& enc, const BufferRef& look, const film::grain::plan::FieldPlan& plan,
                      std::uint64_t reach, const FieldTarget& target);
    // One octave's unit white noise over the W × H pixels at (x, y).
    void lattice_white(Encoder& enc, const BufferRef& look, const film::grain::lattice::Lattice& lattice,
                       std::int64_t x, std::int64_t y, std::uint64_t width, std::uint64_t height, std::uint32_t seed,
                       const BufferRef& destination);
    // Zeros over the first `floats` values of the buffer.
    void clear(Encoder& enc, const BufferRef& buffer, std::uint64_t floats);
    const std::vector<std::pair<film::grain::FieldKey, BufferRef>>& field_set(Purpose purpose) const {
        return purpose == Purpose::Tiles ? m_tile_fields : m_view_fields;
    }
    const std::optional<fields::Atlas>& atlas() const { return m_atlas; }

    // ---- halation (halation.cpp) ----

    // The halation field of a render, built on the processor and uploaded or
    // found among the kept ones; none when the render gets no halation.
    std::optional<HaloRef> halo(Encoder& enc, image_buf::RgbView image, bool cropped,
                                const film::params::FilmParams& params, const film::View& view,
                                const image_buf::SharedImage& keep, Purpose purpose);
    halation::SharedField upload_field(Encoder& enc, const film::halation::source::Source& source,
                                       const film::halation::HalationConstants& constants,
                                       film::params::FilmFormat format);
    halation::Kept& kept() { return m_kept; }

    // ---- memory (memory.cpp) ----

    // The image's buffer ("input"), uploaded once while it stays cached
    // (images are told apart by their allocation).
    BufferRef upload(Encoder& enc, const image_buf::SharedImage& image);
    // Rows of floats in a fresh buffer that no cache keeps (an export band).
    BufferRef upload_values(Encoder& enc, std::span<const float> values);
    // The pool's buffer of that name, of at least max(n, 4) floats.
    BufferRef scratch(const std::string& name, std::uint64_t floats);
    std::uint64_t held_bytes() const;
    void release_view(const image_buf::SharedImage& keep);
    void forget();
    // Drops the image's upload from the cache.
    void drop_upload(const image_buf::RgbImage* image);
    std::size_t uploads_cached() const { return m_uploads.size(); }

    // ---- readback and entry points (export.cpp) ----

    // Copies floats [from, to) of the buffer out, submits, waits and returns
    // them sRGB-encoded as the processor's render encodes its output.
    util::Result<Pixels, Fault> read(Encoder&& enc, const BufferRef& buffer, std::uint64_t from, std::uint64_t to);
    // The same values as they are, not encoded (grain fields, for checks).
    util::Result<Pixels, Fault> read_floats(Encoder&& enc, const BufferRef& buffer, std::uint64_t from,
                                            std::uint64_t to);
    util::Result<Pixels, Fault> render_to_vec(const image_buf::SharedImage& source,
                                              const film::params::FilmParams& params, const film::View& view);
    util::Result<Pixels, Fault> render_bands(const image_buf::SharedImage& source,
                                             const film::params::FilmParams& params, const film::View& view);
    Textures render(const image_buf::SharedImage& source, const std::optional<Crop>& crop,
                    const film::params::FilmParams& params, const film::View& view, bool with_source, Purpose purpose,
                    const image_buf::SharedImage& keep);
    // The crop of the source at its output size ("input"), resampled on the
    // GPU from an upload of the source pixels it covers.
    BufferRef sampled(Encoder& enc, const image_buf::RgbImage& source, const Crop& crop);
    // The display-linear w × h source, sRGB-encoded into a new texture "film".
    TextureRef encode(Encoder& enc, const BufferRef& look, const BufferRef& source, std::uint32_t w, std::uint32_t h);
    util::Result<util::UninitVector<std::uint8_t>, Fault> read_texture(const device::Texture& texture);
    // Rows per export band for this width and margin (at least 1), made
    // smaller when a band with its margins would not fit one binding; none
    // when not even one row fits.
    std::optional<std::uint64_t> band_rows(std::uint64_t width, std::uint64_t height, std::uint64_t margin) const;

private:
    // The atlas path of grain(): the tiles of the area made where missing;
    // returns the slot table (two slots per tile, slow first) and the span.
    std::vector<std::uint32_t> atlas_tiles(Encoder& enc, const BufferRef& look, std::uint32_t w, std::uint32_t h,
                                           const film::params::FilmParams& params, const film::View& view,
                                           Purpose purpose, fields::TileSpan& span);
    explicit Renderer(std::unique_ptr<device::Device> device) : m_device(std::move(device)) {}
    void build(const Options& options);
    VkPipeline pipeline(std::string_view name, bool& known) const;

    std::unique_ptr<device::Device> m_device;  // first in, last out
    std::uint64_t m_binding_cap = 0;
    std::uint64_t m_passes_per_submit = 700;
    VkDescriptorSetLayout m_layout0 = VK_NULL_HANDLE;  // "film"
    VkDescriptorSetLayout m_layout1 = VK_NULL_HANDLE;  // "film target"
    VkPipelineLayout m_film_layout = VK_NULL_HANDLE;
    VkPipelineLayout m_encode_layout = VK_NULL_HANDLE;
    std::vector<std::pair<std::string, VkPipeline>> m_pipelines;  // PASS_ORDER, null where it failed
    BufferRef m_unused;                                           // 16 bytes bound where a pass binds nothing

    std::vector<std::pair<image_buf::SharedImage, BufferRef>> m_uploads;  // newest first
    std::vector<std::pair<std::string, BufferRef>> m_scratch;             // in the order first asked
    std::vector<std::pair<film::grain::FieldKey, BufferRef>> m_view_fields;  // grain fields, newest first
    std::vector<std::pair<film::grain::FieldKey, BufferRef>> m_tile_fields;
    std::optional<fields::Atlas> m_atlas;                                    // grain tiles of crops
    halation::Kept m_kept;
    BufferRef m_dummy_look;
    std::uint64_t m_passes_since_submit = 0;
};

// A value of the film output as the processor encodes it: √v × 4096 into the
// shared encoding table inside 0..1, the exact curve on |v| with v's sign
// outside, NaN kept.
float readback_encode(float v);

}  // namespace gpu
