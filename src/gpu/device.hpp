#pragma once
// The Vulkan layer under the renderer: one compute device and queue, buffers
// and textures with their memory, command encoders and their submission.
// Only src/gpu/ includes this header (it brings in vulkan.h).
//
// Rules kept here so the passes need not think of them:
//   - nothing is made over the device's limits: a buffer larger than one
//     allocation, or bound over the largest binding, is a noted fault and a
//     null handle that no command will use;
//   - every command is followed by a barrier, so a dispatch sees what the one
//     before it wrote (the passes work in place);
//   - whatever a command buffer uses is kept alive until its own fence
//     signals (a fence per submission; the device is never waited on whole);
//   - every queue submission holds the surface lock for the submit alone.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/faults.hpp"

namespace gpu::device {

// What the renderer checks before it records or allocates.
struct Limits {
    std::uint64_t storage_range = 0;    // largest storage buffer binding, bytes
    std::uint64_t allocation = 0;       // largest single allocation, bytes
    std::uint64_t buffer = 0;           // largest buffer, bytes
    std::uint64_t uniform_align = 256;  // offsets of uniform bindings
    std::uint32_t groups_x = 65535;     // workgroups across, and down
    std::uint32_t groups_y = 65535;
    std::uint32_t image_side = 4096;    // largest side of a 2-D texture
};

// Validation layer messages collected while it is on (tests fail on any).
struct Messages {
    std::mutex mutex;
    std::vector<std::string> lines;
};

struct Device;

struct Buffer {
    Device* device = nullptr;
    VkBuffer buffer = VK_NULL_HANDLE;        // null when it could not be made (a fault is noted)
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;                  // bytes asked for
    void* mapped = nullptr;                  // host-visible memory, mapped for the buffer's life
    bool coherent = true;                    // no flush or invalidate needed
    std::string label;

    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();
    bool ok() const { return buffer != VK_NULL_HANDLE; }
};
using BufferRef = std::shared_ptr<Buffer>;

struct Texture {
    Device* device = nullptr;
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool written = false;  // its encode pass was submitted (it is in the general layout)

    Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();
    bool ok() const { return view != VK_NULL_HANDLE; }
};
using TextureRef = std::shared_ptr<Texture>;

// Where a buffer's memory lives and what it is for.
enum class Use : std::uint8_t {
    Storage,   // device-local storage (mapped too where the device shares memory with the host)
    Uniform,   // host-visible uniforms written by the processor
    Staging,   // host-visible copy source for an upload
    Readback,  // host-visible copy destination read by the processor
};

// One command buffer being recorded, with everything it uses.
struct Encoder {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> descriptor_pools;
    std::uint32_t sets_left = 0;         // in the newest descriptor pool
    BufferRef uniforms;                  // the Op records of this encoder's passes
    std::uint64_t uniforms_used = 0;     // bytes
    std::vector<BufferRef> keep;         // buffers the commands use
    std::vector<TextureRef> keep_textures;

    Encoder() = default;
    Encoder(Encoder&&) noexcept;
    Encoder& operator=(Encoder&&) noexcept;
    Encoder(const Encoder&) = delete;
    ~Encoder() { release(); }
    Device* device = nullptr;
    bool ok() const { return cmd != VK_NULL_HANDLE; }
    // Destroys the pools (and so the command buffer) and lets go of what it kept.
    void release();
};

struct Device {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t family = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    Limits limits;
    std::string name;                       // the device's own name
    faults::Faults faults = faults::Faults::watch();
    std::shared_ptr<Messages> messages;     // set while validation is on
    PFN_vkSetDebugUtilsObjectNameEXT set_name = nullptr;

    // Submitted command buffers whose fence has not been seen signalled.
    struct InFlight {
        VkFence fence = VK_NULL_HANDLE;
        Encoder encoder;
    };
    std::vector<InFlight> in_flight;

    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();

    // A device of its own: discrete, else integrated, else virtual; a
    // processor-type device only when KAVRIK_GPU_SOFTWARE=1. None (nothing
    // logged) when there is none or it cannot be made.
    static std::unique_ptr<Device> open(bool validation);

    // Notes a failed call: a lost device, running out of memory, or another
    // error named with `what`. Returns whether `result` was a success.
    bool check(VkResult result, const std::string& what);

    BufferRef buffer(const std::string& label, std::uint64_t bytes, Use use);
    TextureRef texture(const std::string& label, std::uint32_t width, std::uint32_t height);
    void name_object(VkObjectType type, std::uint64_t handle, const std::string& label);

    Encoder encoder();
    // A descriptor set of `layout` for this encoder (null after a fault).
    VkDescriptorSet descriptor_set(Encoder& enc, VkDescriptorSetLayout layout);
    // Room for one uniform record of `bytes` in the encoder's uniform buffer:
    // the buffer and the offset, or a null buffer after a fault.
    std::pair<BufferRef, std::uint64_t> uniform_slot(Encoder& enc, std::uint64_t bytes);
    // A barrier after every command: compute and transfer writes become
    // visible to the next compute or transfer access.
    void barrier(Encoder& enc);

    // Ends and submits the encoder (under the surface lock), unless a fault is
    // noted, in which case its commands are dropped unsubmitted.
    void submit(Encoder&& enc);
    // Waits for every submitted command buffer; false (and a noted error or
    // loss) when a fence wait failed or timed out.
    bool wait_all();
    // Releases what finished submissions held.
    void collect();
};

// The Vulkan name of a result code ("VK_ERROR_OUT_OF_DEVICE_MEMORY", ...).
std::string result_name(VkResult result);

}  // namespace gpu::device
