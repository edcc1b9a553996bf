/*
 * Sets up and tears down the Vulkan objects that the render passes share. make() wraps the device
 * and runs build(), which creates the set layouts, then the pipeline layouts that need them, then
 * a compute pipeline per pass, and last the placeholder buffer. A step that fails is noted in the
 * device's faults and leaves a null handle, which later steps test, so a renderer comes back
 * either way. The destructor waits for the GPU, then drops buffers before the Vulkan objects.
 */
#include "gpu/renderer.hpp"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "color_math/color_math.hpp"

namespace gpu {

namespace {

constexpr std::uint32_t SPIRV_MAGIC = 0x07230203;
// The version word holds the major number in bits 16 to 23 and the minor in bits 8 to 15, so this
// is 1.3 and a plain integer comparison orders versions: 1.4 is 0x00010400 and is refused.
constexpr std::uint32_t SPIRV_MAX_VERSION = 0x00010300;  // what a Vulkan 1.1 device must take

// Why the words are not a module this device can take, or none.
std::optional<std::string> spirv_problem(std::span<const std::uint32_t> words) {
    // A SPIR-V header is five words; testing the length first also makes the reads of words 0 and
    // 1 valid. Only the header is examined, not the instructions.
    if (words.size() < 5) return "not a SPIR-V module (too short)";
    if (words[0] != SPIRV_MAGIC) return "not a SPIR-V module (bad magic number)";
    if (words[1] > SPIRV_MAX_VERSION) return fmt::format("SPIR-V version {:#x} is newer than the device takes", words[1]);
    return std::nullopt;
}

}  // namespace

float readback_encode(float v) { return color_math::linear_to_srgb_unclamped(v); }

std::unique_ptr<Renderer> Renderer::make(std::unique_ptr<device::Device> dev, const Options& options) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<Renderer> r(new Renderer(std::move(dev)));
    r->build(options);
    return r;
}

// A cap of 0 means none was set. A cap can only lower the limit: with a device limit of 128 MiB, a
// cap of 64 MiB gives 64 and one of 256 MiB still gives 128.
std::uint64_t Renderer::binding_limit() const {
    const std::uint64_t device_limit = m_device->limits.storage_range;
    return m_binding_cap != 0 ? std::min(device_limit, m_binding_cap) : device_limit;
}

void Renderer::build(const Options& options) {
    device::Device& dev = *m_device;
    m_binding_cap = options.binding_limit;
    // Zero keeps the default from the header.
    if (options.passes_per_submit != 0) m_passes_per_submit = options.passes_per_submit;
    const VkDevice vk = dev.device;

    // Set 0 "film": the Op uniform, the Look, seven storage buffers a..g.
    VkDescriptorSetLayoutBinding bindings[9]{};
    for (std::uint32_t i = 0; i < 9; ++i) {
        bindings[i].binding = i;
        // Only binding 0 is a uniform; the Look at binding 1 is a storage buffer like a to g at
        // bindings 2 to 8.
        bindings[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    VkDescriptorSetLayoutCreateInfo layout0{};
    layout0.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout0.bindingCount = 9;
    layout0.pBindings = bindings;
    // Reset on failure so that the null tests below and in the destructor can rely on the handle.
    if (!dev.check(vkCreateDescriptorSetLayout(vk, &layout0, nullptr, &m_layout0), "layout film")) m_layout0 = VK_NULL_HANDLE;
    dev.name_object(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, std::uint64_t(m_layout0), "film");

    // Set 1 "film target": the encode pass's 8-bit texture.
    VkDescriptorSetLayoutBinding target{};
    target.binding = 0;
    target.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    target.descriptorCount = 1;
    target.stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    VkDescriptorSetLayoutCreateInfo layout1{};
    layout1.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layout1.bindingCount = 1;
    layout1.pBindings = &target;
    if (!dev.check(vkCreateDescriptorSetLayout(vk, &layout1, nullptr, &m_layout1), "layout film target")) {
        m_layout1 = VK_NULL_HANDLE;
    }
    dev.name_object(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, std::uint64_t(m_layout1), "film target");

    if (m_layout0 != VK_NULL_HANDLE && m_layout1 != VK_NULL_HANDLE) {
        const VkDescriptorSetLayout sets[2] = {m_layout0, m_layout1};
        VkPipelineLayoutCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        // The same record serves twice: the film layout takes only the first set, then the count
        // is raised to 2 so that the encode layout also gets the texture set.
        info.setLayoutCount = 1;
        info.pSetLayouts = sets;
        if (!dev.check(vkCreatePipelineLayout(vk, &info, nullptr, &m_film_layout), "pipeline layout")) {
            m_film_layout = VK_NULL_HANDLE;
        }
        info.setLayoutCount = 2;
        if (!dev.check(vkCreatePipelineLayout(vk, &info, nullptr, &m_encode_layout), "pipeline layout encode")) {
            m_encode_layout = VK_NULL_HANDLE;
        }
    }

    const std::vector<shaders::Module>& modules = options.shaders ? *options.shaders : shaders::embedded();
    // Walks PASS_ORDER rather than the modules, so the list's order does not depend on how the
    // modules are given, and a module with a name not listed is ignored.
    for (std::string_view name : PASS_ORDER) {
        const auto module = std::find_if(modules.begin(), modules.end(), [&](const auto& m) { return m.name == name; });
        // A pass without a module gets no entry at all, so pipeline() reports it as unknown,
        // unlike one that failed.
        if (module == modules.end()) continue;
        VkPipeline pipeline = VK_NULL_HANDLE;
        const VkPipelineLayout layout = name == "encode" ? m_encode_layout : m_film_layout;
        // Checked first because Vulkan leaves the result undefined when vkCreateShaderModule is
        // given words that are not valid SPIR-V.
        if (const auto problem = spirv_problem(module->words)) {
            dev.faults.error(fmt::format("film: {}: {}", name, *problem));
        } else if (layout != VK_NULL_HANDLE) {
            VkShaderModuleCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan wants the size in bytes, not words.
            info.codeSize = module->words.size() * 4;
            info.pCode = module->words.data();
            VkShaderModule shader = VK_NULL_HANDLE;
            if (dev.check(vkCreateShaderModule(vk, &info, nullptr, &shader), fmt::format("film: {}", name))) {
                VkComputePipelineCreateInfo create{};
                create.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
                create.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
                create.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
                create.stage.module = shader;
                create.stage.pName = "main";
                create.layout = layout;
                if (!dev.check(vkCreateComputePipelines(vk, VK_NULL_HANDLE, 1, &create, nullptr, &pipeline),
                               fmt::format("pipeline {}", name))) {
                    pipeline = VK_NULL_HANDLE;
                }
                // The module is needed only while the pipeline is being created, so it goes
                // whether or not that succeeded.
                vkDestroyShaderModule(vk, shader, nullptr);
                dev.name_object(VK_OBJECT_TYPE_PIPELINE, std::uint64_t(pipeline), std::string(name));
            }
        }
        // Added even when null, which keeps a failed pass distinct from an absent one.
        m_pipelines.emplace_back(std::string(name), pipeline);
    }

    m_unused = dev.buffer("unused", 16, device::Use::Storage);
}

Renderer::~Renderer() {
    // Must come first: Vulkan objects may not be destroyed while submitted commands still use
    // them.
    m_device->wait_all();
    m_device->in_flight.clear();
    // The caches let go of their buffers here, while the device is still open; m_device is the
    // first member and so is destroyed last.
    m_uploads.clear();
    m_scratch.clear();
    m_view_fields.clear();
    m_tile_fields.clear();
    m_atlas.reset();
    m_kept.clear();
    m_dummy_look.reset();
    m_unused.reset();
    const VkDevice vk = m_device->device;
    for (auto& [name, p] : m_pipelines)
        if (p != VK_NULL_HANDLE) vkDestroyPipeline(vk, p, nullptr);
    if (m_film_layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(vk, m_film_layout, nullptr);
    if (m_encode_layout != VK_NULL_HANDLE) vkDestroyPipelineLayout(vk, m_encode_layout, nullptr);
    if (m_layout0 != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(vk, m_layout0, nullptr);
    if (m_layout1 != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(vk, m_layout1, nullptr);
}

// A null handle alone is ambiguous, so `known` separates a name not in the list (false) from a
// pipeline that could not be made (true with a null handle).
VkPipeline Renderer::pipeline(std::string_view name, bool& known) const {
    const auto it = std::find_if(m_pipelines.begin(), m_pipelines.end(), [&](const auto& p) { return p.first == name; });
    known = it != m_pipelines.end();
    return known ? it->second : VK_NULL_HANDLE;
}

}  // namespace gpu
