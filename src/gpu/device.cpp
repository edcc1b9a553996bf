/*
 * Opens a Vulkan device with one compute queue and manages what the kernels need on it: buffers,
 * textures, command recording and submission. Work is recorded into an Encoder from encoder(),
 * which takes descriptor sets and uniform space as it goes, and submit() moves it into in_flight
 * beside a fence. There it keeps its pools and resources alive until collect() or wait_all() sees
 * the fence signalled. Failures are not thrown but recorded in the shared `faults`, and once any
 * is there submit() drops further work. Buffers, textures and encoders point back to the Device
 * and must not outlive it.
 */
#include "gpu/device.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "libraries/libraries.hpp"
#include "surface_lock/surface_lock.hpp"

namespace gpu::device {

namespace {

constexpr const char* VALIDATION_LAYER = "VK_LAYER_KHRONOS_validation";
// Uniform data is packed into chunks of this many bytes, so that most dispatches need no buffer of
// their own.
constexpr std::uint64_t UNIFORM_CHUNK = 64 * 1024;
constexpr std::uint32_t SETS_PER_POOL = 64;
// Long enough for a large band on a processor-type device.
constexpr std::uint64_t FENCE_TIMEOUT_NS = 300ull * 1000 * 1000 * 1000;

// Called by the validation layer, on whichever thread made the Vulkan call, hence the lock. `user`
// is the Messages given to messenger_info(), which must outlive the messenger.
VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                          VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data,
                                          void* user) {
    auto* messages = static_cast<Messages*>(user);
    // The severity bits grow with gravity, so a comparison will do. Only warnings and errors are
    // subscribed to, and what is not an error is a warning.
    const char* level = severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT ? "error" : "warning";
    std::lock_guard lock(messages->mutex);
    messages->lines.push_back(fmt::format("{}: {}", level, data && data->pMessage ? data->pMessage : ""));
    // VK_FALSE lets the reported call go ahead; VK_TRUE would make it fail.
    return VK_FALSE;
}

VkDebugUtilsMessengerCreateInfoEXT messenger_info(Messages* messages) {
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = on_message;
    info.pUserData = messages;
    return info;
}

// Asks for the count first and then for the entries. A failure counts as the layer being absent,
// and open() then runs without validation.
bool has_layer(const char* name) {
    std::uint32_t count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS) return false;
    std::vector<VkLayerProperties> layers(count);
    if (vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS) return false;
    return std::any_of(layers.begin(), layers.end(), [&](const auto& l) { return std::strcmp(l.layerName, name) == 0; });
}

// Only the exact value "1" allows a processor-type device; unset, "0" or "true" do not.
bool software_allowed() {
    const char* v = std::getenv("KAVRIK_GPU_SOFTWARE");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// Higher is better; 0 never chosen.
int preference(VkPhysicalDeviceType type, bool software) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        // At 1 a software device is taken only when no real or virtual GPU qualifies, and at 0 it
        // cannot beat the starting score in open().
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return software ? 1 : 0;
        default: return 0;
    }
}

// The first family with compute and at least one queue, which may be one that does graphics too;
// none when the device has no compute.
std::optional<std::uint32_t> compute_family(VkPhysicalDevice physical) {
    std::uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    for (std::uint32_t i = 0; i < count; ++i)
        if ((families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) && families[i].queueCount > 0) return i;
    return std::nullopt;
}

Limits limits_of(VkPhysicalDevice physical) {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physical, &props);
    VkPhysicalDeviceMaintenance3Properties m3{};
    m3.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES;
    VkPhysicalDeviceMaintenance4Properties m4{};
    m4.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_4_PROPERTIES;
    // The maintenance 4 structure is core from 1.3 on, so it is chained only for a device that
    // reports that version. Maintenance 3 is core in 1.1, which open() demands before it asks for
    // the limits.
    const bool has_m4 = props.apiVersion >= VK_API_VERSION_1_3;
    if (has_m4) m3.pNext = &m4;
    VkPhysicalDeviceProperties2 props2{};
    props2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    props2.pNext = &m3;
    vkGetPhysicalDeviceProperties2(physical, &props2);
    Limits l;
    l.storage_range = props.limits.maxStorageBufferRange;
    l.allocation = m3.maxMemoryAllocationSize;
    // A buffer here sits in a single allocation, so the smaller limit counts: a buffer limit of 4
    // GiB with allocations of up to 2 GiB gives 2 GiB. Without maintenance 4 the allocation limit
    // stands in for both.
    l.buffer = has_m4 ? std::min<std::uint64_t>(m4.maxBufferSize, l.allocation) : l.allocation;
    // At least 16 bytes, even where the device would accept less: 4 becomes 16, while 64 and 256
    // stay.
    l.uniform_align = std::max<std::uint64_t>(props.limits.minUniformBufferOffsetAlignment, 16);
    l.groups_x = props.limits.maxComputeWorkGroupCount[0];
    l.groups_y = props.limits.maxComputeWorkGroupCount[1];
    l.image_side = props.limits.maxImageDimension2D;
    return l;
}

// Picks the first type that has all the required and preferred flags, else the first with the
// required ones, else none. Bit i of `bits` says whether type i suits the resource: 0b0110 leaves
// types 1 and 2 to choose from. With nothing preferred, the first type that meets the requirements
// is taken.
std::optional<std::uint32_t> memory_type(const VkPhysicalDeviceMemoryProperties& memory, std::uint32_t bits,
                                         VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred) {
    std::optional<std::uint32_t> fallback;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if (!(bits & (1u << i))) continue;
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & required) != required) continue;
        if ((flags & preferred) == preferred) return i;
        if (!fallback) fallback = i;
    }
    return fallback;
}

}  // namespace

std::string result_name(VkResult result) {
    switch (result) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_NOT_READY: return "VK_NOT_READY";
        case VK_TIMEOUT: return "VK_TIMEOUT";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
        case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
        case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
        case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
        // A code without a name here is shown by its number: VK_INCOMPLETE, which is 5, reads
        // "VkResult 5".
        default: return fmt::format("VkResult {}", int(result));
    }
}

// Copes with a half-made buffer, since Device::buffer() leaves null whatever it did not get. The
// buffer goes before the memory it is bound to, and freeing the memory also ends its mapping.
Buffer::~Buffer() {
    if (device == nullptr) return;
    if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(device->device, buffer, nullptr);
    if (memory != VK_NULL_HANDLE) vkFreeMemory(device->device, memory, nullptr);
}

// The view refers to the image and the image to the memory, so they go in that order.
// Device::texture() leaves partly made textures to this destructor.
Texture::~Texture() {
    if (device == nullptr) return;
    if (view != VK_NULL_HANDLE) vkDestroyImageView(device->device, view, nullptr);
    if (image != VK_NULL_HANDLE) vkDestroyImage(device->device, image, nullptr);
    if (memory != VK_NULL_HANDLE) vkFreeMemory(device->device, memory, nullptr);
}

// The assignment begins with release(), so the members must already hold their empty initial
// values here.
Encoder::Encoder(Encoder&& o) noexcept { *this = std::move(o); }

Encoder& Encoder::operator=(Encoder&& o) noexcept {
    if (this == &o) return *this;
    // What this encoder held goes first; overwriting the handles would leak its pools. Its
    // commands must not be running on the device any more.
    release();
    // Each member is taken and its source emptied, so that two encoders never destroy the same
    // pools.
    device = std::exchange(o.device, nullptr);
    pool = std::exchange(o.pool, VK_NULL_HANDLE);
    cmd = std::exchange(o.cmd, VK_NULL_HANDLE);
    descriptor_pools = std::exchange(o.descriptor_pools, {});
    sets_left = std::exchange(o.sets_left, 0);
    uniforms = std::exchange(o.uniforms, nullptr);
    uniforms_used = std::exchange(o.uniforms_used, 0);
    keep = std::exchange(o.keep, {});
    keep_textures = std::exchange(o.keep_textures, {});
    return *this;
}

// Leaves the encoder empty, and a second call does nothing. The descriptor sets and the command
// buffer are not freed one by one: they go with their pools. `device` is cleared last, since the
// pools are destroyed through it.
void Encoder::release() {
    if (device != nullptr) {
        for (VkDescriptorPool p : descriptor_pools) vkDestroyDescriptorPool(device->device, p, nullptr);
        if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(device->device, pool, nullptr);
    }
    descriptor_pools.clear();
    pool = VK_NULL_HANDLE;
    cmd = VK_NULL_HANDLE;
    sets_left = 0;
    uniforms.reset();
    uniforms_used = 0;
    keep.clear();
    keep_textures.clear();
    device = nullptr;
}

Device::~Device() {
    if (device != VK_NULL_HANDLE) {
        // The device must be idle before its objects are destroyed, and the encoders in flight own
        // pools on it, so they go before the device does.
        wait_all();
        in_flight.clear();
        vkDestroyDevice(device, nullptr);
    }
    // The messenger belongs to the instance and has to go first. Its destroy function comes from
    // an extension and is looked up at run time.
    if (messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    // Messages can still arrive during this call, through the structure chained at the instance's
    // creation. The `messages` member is alive until this body has ended.
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

// Returns null when the library, the instance, a suitable device or the logical device cannot be
// had. The unique_ptr then runs ~Device() on what exists so far, which is why a handle whose
// creation failed is set back to null.
std::unique_ptr<Device> Device::open(bool validation) {
    if (!libraries::open(libraries::Library::vulkan)) return nullptr;
    auto dev = std::make_unique<Device>();
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    // Declared out here because create.pNext points to it when the instance is made, after the
    // block that fills it.
    VkDebugUtilsMessengerCreateInfoEXT messenger_create{};
    if (validation && has_layer(VALIDATION_LAYER)) {
        dev->messages = std::make_shared<Messages>();
        layers.push_back(VALIDATION_LAYER);
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        // Hands out the bare pointer; the shared_ptr in the Device keeps the Messages in place for
        // as long as the messenger can call.
        messenger_create = messenger_info(dev->messages.get());
    }

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "kavrik";
    app.applicationVersion = VK_MAKE_VERSION(0, 8, 0);
    app.pEngineName = "kavrik";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo create{};
    create.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    create.pApplicationInfo = &app;
    create.enabledLayerCount = std::uint32_t(layers.size());
    create.ppEnabledLayerNames = layers.data();
    create.enabledExtensionCount = std::uint32_t(extensions.size());
    create.ppEnabledExtensionNames = extensions.data();
    // Chained here, the callback also covers the creation and destruction of the instance, when
    // the messenger proper does not exist.
    if (dev->messages) create.pNext = &messenger_create;
    if (vkCreateInstance(&create, nullptr, &dev->instance) != VK_SUCCESS) {
        dev->instance = VK_NULL_HANDLE;
        return nullptr;
    }
    if (dev->messages) {
        auto make = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(dev->instance, "vkCreateDebugUtilsMessengerEXT"));
        // Without the extension function there is simply no messenger; opening the device goes on.
        if (make) make(dev->instance, &messenger_create, nullptr, &dev->messenger);
        dev->set_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(dev->instance, "vkSetDebugUtilsObjectNameEXT"));
    }

    std::uint32_t count = 0;
    // An instance without devices is no error to Vulkan, so the count is looked at as well.
    if (vkEnumeratePhysicalDevices(dev->instance, &count, nullptr) != VK_SUCCESS || count == 0) return nullptr;
    std::vector<VkPhysicalDevice> physicals(count);
    if (vkEnumeratePhysicalDevices(dev->instance, &count, physicals.data()) != VK_SUCCESS) return nullptr;
    const bool software = software_allowed();
    int best = 0;
    for (VkPhysicalDevice p : physicals) {
        VkPhysicalDeviceProperties props{};
        vkGetPhysicalDeviceProperties(p, &props);
        const int score = preference(props.deviceType, software);
        // Strictly greater, so the first of several equal devices stays. An integrated GPU (3)
        // followed by two discrete ones (4, 4) ends with the first discrete one. The version and
        // compute tests come before `best` changes, so an unusable device cannot shut out a weaker
        // one that works.
        if (score > best && props.apiVersion >= VK_API_VERSION_1_1 && compute_family(p)) {
            best = score;
            dev->physical = p;
            dev->name = props.deviceName;
        }
    }
    if (dev->physical == VK_NULL_HANDLE) return nullptr;
    // Not empty: the loop took only devices that have such a family.
    dev->family = *compute_family(dev->physical);
    dev->limits = limits_of(dev->physical);
    // Kept in the Device, because each buffer and texture picks its memory type from it.
    vkGetPhysicalDeviceMemoryProperties(dev->physical, &dev->memory);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = dev->family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo device_create{};
    device_create.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device_create.queueCreateInfoCount = 1;
    device_create.pQueueCreateInfos = &queue;
    if (vkCreateDevice(dev->physical, &device_create, nullptr, &dev->device) != VK_SUCCESS) {
        dev->device = VK_NULL_HANDLE;
        return nullptr;
    }
    // Index 0 is the one queue asked for above. All submissions go to it.
    vkGetDeviceQueue(dev->device, dev->family, 0, &dev->queue);
    dev->name_object(VK_OBJECT_TYPE_DEVICE, std::uint64_t(dev->device), "kavrik");
    return dev;
}

// Turns a result into a yes or no and records the failure. Every code but VK_SUCCESS counts as
// one, so wait_all() and collect() sort out VK_TIMEOUT and VK_NOT_READY beforehand. An unlucky
// "fence" would read "fence: VK_ERROR_INITIALIZATION_FAILED"; a lost device goes to faults.lost(),
// apart from the ordinary errors.
bool Device::check(VkResult result, const std::string& what) {
    if (result == VK_SUCCESS) return true;
    if (result == VK_ERROR_DEVICE_LOST) {
        faults.lost(fmt::format("DeviceLost: {}", what));
    } else if (result == VK_ERROR_OUT_OF_DEVICE_MEMORY || result == VK_ERROR_OUT_OF_HOST_MEMORY) {
        // Host and device memory share one text, without saying what was being made.
        faults.error("Out of Memory");
    } else {
        faults.error(fmt::format("{}: {}", what, result_name(result)));
    }
    return false;
}

void Device::name_object(VkObjectType type, std::uint64_t handle, const std::string& label) {
    // set_name is only filled in when validation is on; otherwise labels cost nothing here.
    if (set_name == nullptr || handle == 0) return;
    VkDebugUtilsObjectNameInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = label.c_str();
    set_name(device, &info);
}

// The reference returned is never null. On failure the fault is recorded and the handles that
// could not be had stay null, so callers look at the buffer's state rather than at the pointer.
BufferRef Device::buffer(const std::string& label, std::uint64_t bytes, Use use) {
    auto buf = std::make_shared<Buffer>();
    buf->device = this;
    buf->label = label;
    buf->size = std::max<std::uint64_t>(bytes, 16);  // no zero-size buffers
    if (buf->size > limits.allocation || buf->size > limits.buffer) {
        faults.error(fmt::format("{}: a buffer of {} bytes is over the device's limit of {} bytes", label, buf->size,
                                 std::min(limits.allocation, limits.buffer)));
        return buf;
    }
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = buf->size;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkMemoryPropertyFlags required = 0, preferred = 0;
    switch (use) {
        case Use::Storage:
            info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            // Only preferred: where no device-local type fits, any type the buffer allows will do.
            preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case Use::Uniform:
            info.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
            // Coherent memory is required so that what the processor writes through the mapping
            // needs no flush.
            required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            break;
        case Use::Staging:
            info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
            required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            break;
        case Use::Readback:
            info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            // Reading uncached memory is slow, so cached memory is preferred. It need not be
            // coherent, and `coherent` below records whether the mapping has to be invalidated
            // before it is read.
            required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
            break;
    }
    if (!check(vkCreateBuffer(device, &info, nullptr, &buf->buffer), label + ": create buffer")) {
        buf->buffer = VK_NULL_HANDLE;
        return buf;
    }
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(device, buf->buffer, &req);
    const auto type = memory_type(memory, req.memoryTypeBits, required, preferred);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = req.size;
    // The 0 only fills the field: without a type the test below stops before it allocates.
    alloc.memoryTypeIndex = type.value_or(0);
    if (!type || !check(vkAllocateMemory(device, &alloc, nullptr, &buf->memory), label + ": allocate")) {
        if (!type) faults.error(label + ": no memory type for the buffer");
        buf->memory = VK_NULL_HANDLE;
        vkDestroyBuffer(device, buf->buffer, nullptr);
        buf->buffer = VK_NULL_HANDLE;
        return buf;
    }
    if (!check(vkBindBufferMemory(device, buf->buffer, buf->memory, 0), label + ": bind memory")) {
        // The memory stays in `buf` and is freed by its destructor.
        vkDestroyBuffer(device, buf->buffer, nullptr);
        buf->buffer = VK_NULL_HANDLE;
        return buf;
    }
    const VkMemoryPropertyFlags flags = memory.memoryTypes[*type].propertyFlags;
    // Goes by the type that was found, not by the use: a Storage buffer is mapped too when its
    // device-local memory is visible to the host.
    if (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        buf->coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
        if (!check(vkMapMemory(device, buf->memory, 0, VK_WHOLE_SIZE, 0, &buf->mapped), label + ": map")) {
            // The buffer remains valid for the device; whoever wants to write or read through
            // `mapped` must test it, as uniform_slot() does.
            buf->mapped = nullptr;
        }
    }
    name_object(VK_OBJECT_TYPE_BUFFER, std::uint64_t(buf->buffer), label);
    return buf;
}

// An RGBA image with 8 bits a channel that shaders can write and sample and that can be copied
// from. As with buffer(), a failure gives a texture with null handles in place of a null
// reference.
TextureRef Device::texture(const std::string& label, std::uint32_t width, std::uint32_t height) {
    auto tex = std::make_shared<Texture>();
    tex->device = this;
    tex->width = width;
    tex->height = height;
    if (width > limits.image_side || height > limits.image_side) {
        faults.error(fmt::format("{}: a texture of {} × {} is over the device's limit of {} a side", label, width, height,
                                 limits.image_side));
        return tex;
    }
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    // Vulkan refuses an extent of zero, so an empty texture gets one texel a side; `width` and
    // `height` keep what was asked for.
    info.extent = {std::max(width, 1u), std::max(height, 1u), 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The contents start undefined, and the image needs a layout transition before its first use.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (!check(vkCreateImage(device, &info, nullptr, &tex->image), label + ": create texture")) {
        tex->image = VK_NULL_HANDLE;
        return tex;
    }
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(device, tex->image, &req);
    const auto type = memory_type(memory, req.memoryTypeBits, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex = type.value_or(0);
    if (!type || !check(vkAllocateMemory(device, &alloc, nullptr, &tex->memory), label + ": allocate")) {
        // The image is left in `tex`, whose destructor destroys it.
        tex->memory = VK_NULL_HANDLE;
        return tex;
    }
    if (!check(vkBindImageMemory(device, tex->image, tex->memory, 0), label + ": bind memory")) return tex;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = tex->image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = VK_FORMAT_R8G8B8A8_UNORM;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (!check(vkCreateImageView(device, &view, nullptr, &tex->view), label + ": create view")) {
        tex->view = VK_NULL_HANDLE;
        return tex;
    }
    name_object(VK_OBJECT_TYPE_IMAGE, std::uint64_t(tex->image), label);
    return tex;
}

// Gives an encoder that is already recording. It has a command pool of its own, so everything
// recorded goes away with that pool and encoders do not share one. On failure `cmd` is null and
// the fault is recorded.
Encoder Device::encoder() {
    Encoder enc;
    enc.device = this;
    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool.queueFamilyIndex = family;
    if (!check(vkCreateCommandPool(device, &pool, nullptr, &enc.pool), "command pool")) {
        enc.pool = VK_NULL_HANDLE;
        return enc;
    }
    VkCommandBufferAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    alloc.commandPool = enc.pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if (!check(vkAllocateCommandBuffers(device, &alloc, &enc.cmd), "command buffer")) {
        enc.cmd = VK_NULL_HANDLE;
        return enc;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // The commands are submitted once and then thrown away; nothing resets or replays them.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!check(vkBeginCommandBuffer(enc.cmd, &begin), "begin commands")) enc.cmd = VK_NULL_HANDLE;
    return enc;
}

// The set lives as long as the encoder's pools and is never freed alone. The caller gets a null
// handle when the pool or the set cannot be made.
VkDescriptorSet Device::descriptor_set(Encoder& enc, VkDescriptorSetLayout layout) {
    if (enc.sets_left == 0) {
        // Room for 64 sets with, on average, one uniform buffer, eight storage buffers and one
        // storage image each: 64, 512 and 64 descriptors. The 65th set of an encoder opens a
        // second pool.
        const VkDescriptorPoolSize sizes[] = {
            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, SETS_PER_POOL},
            {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, SETS_PER_POOL * 8},
            {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, SETS_PER_POOL},
        };
        VkDescriptorPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        info.maxSets = SETS_PER_POOL;
        info.poolSizeCount = 3;
        info.pPoolSizes = sizes;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        if (!check(vkCreateDescriptorPool(device, &info, nullptr, &pool), "descriptor pool")) return VK_NULL_HANDLE;
        enc.descriptor_pools.push_back(pool);
        enc.sets_left = SETS_PER_POOL;
    }
    VkDescriptorSetAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    // Only the newest pool has sets left; the earlier ones are full but still in use by the
    // recorded commands.
    alloc.descriptorPool = enc.descriptor_pools.back();
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!check(vkAllocateDescriptorSets(device, &alloc, &set), "descriptor set")) return VK_NULL_HANDLE;
    // Counted only after success, so sets_left matches what the pool has handed out.
    --enc.sets_left;
    return set;
}

// Finds room for `bytes` of uniform data and returns the buffer with the offset to bind. Nothing
// is written here. Slots are handed out in rising order and not reused within an encoder, since
// earlier commands still read theirs when the work runs.
std::pair<BufferRef, std::uint64_t> Device::uniform_slot(Encoder& enc, std::uint64_t bytes) {
    // Rounds the used bytes up to the alignment: 100 used with an alignment of 64 gives (100 + 63)
    // / 64 * 64 = 128.
    const std::uint64_t at = (enc.uniforms_used + limits.uniform_align - 1) / limits.uniform_align * limits.uniform_align;
    if (!enc.uniforms || at + bytes > enc.uniforms->size) {
        // What is left of the old chunk is given up. A request larger than 64 KiB gets a chunk of
        // its own size.
        enc.uniforms = buffer("op", std::max(UNIFORM_CHUNK, bytes), Use::Uniform);
        // `uniforms` points to the newest chunk only; `keep` holds them all until the device is
        // done with them.
        enc.keep.push_back(enc.uniforms);
        enc.uniforms_used = bytes;
        if (!enc.uniforms->ok() || enc.uniforms->mapped == nullptr) return {nullptr, 0};
        return {enc.uniforms, 0};
    }
    enc.uniforms_used = at + bytes;
    return {enc.uniforms, at};
}

// Makes all shader and copy writes recorded so far visible to the later shaders and copies, and to
// the host. It names no single buffer, so callers need not track which ones are involved. Host
// writes made before the submission are not listed, because vkQueueSubmit itself makes those
// visible.
void Device::barrier(Encoder& enc) {
    VkMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    b.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT |
                      VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(enc.cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT,
                         0, 1, &b, 0, nullptr, 0, nullptr);
}

// Takes over the encoder only when the queue has accepted it; on each early return nothing is
// moved out of `enc`.
void Device::submit(Encoder&& enc) {
    // Done first, so finished work gives its memory back even when the new work is dropped.
    collect();
    if (!enc.ok() || faults.any()) return;  // dropped unsubmitted
    if (!check(vkEndCommandBuffer(enc.cmd), "end commands")) return;
    VkFenceCreateInfo fence_info{};
    fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    if (!check(vkCreateFence(device, &fence_info, nullptr, &fence), "fence")) return;
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    info.commandBufferCount = 1;
    info.pCommandBuffers = &enc.cmd;
    VkResult result;
    {
        // Vulkan wants the uses of a queue kept apart by the caller. The hold spans the submission
        // alone and ends with this block, before any error is handled.
        auto hold = surface_lock::SURFACE.hold();
        result = vkQueueSubmit(queue, 1, &info, fence);
    }
    if (!check(result, "submit")) {
        // A refused submission never signals its fence, so the fence is destroyed here instead of
        // being queued for collect().
        vkDestroyFence(device, fence, nullptr);
        return;
    }
    // Set only once the work is on the queue, so a dropped encoder leaves its textures marked as
    // they were.
    for (const TextureRef& t : enc.keep_textures) t->written = true;
    // The command buffer and all it refers to must stay until the fence signals, so the encoder
    // moves in beside it.
    in_flight.push_back({fence, std::move(enc)});
}

// Waits for each submission in turn and returns false if one timed out or failed. The limit of 300
// s holds for each fence, not for the whole call.
bool Device::wait_all() {
    bool ok = true;
    for (InFlight& f : in_flight) {
        if (f.fence == VK_NULL_HANDLE) continue;
        const VkResult r = vkWaitForFences(device, 1, &f.fence, VK_TRUE, FENCE_TIMEOUT_NS);
        if (r == VK_TIMEOUT) {
            // Still running: keep it (and what it uses) until a later look.
            faults.error("GPU poll: the device did not finish within 300 s");
            ok = false;
            // One slow submission does not end the loop: the others are still waited for, and
            // collect() below leaves the unfinished one in the list.
            continue;
        }
        if (!check(r, "wait for the GPU")) ok = false;
    }
    collect();
    return ok;
}

// Looks at the fences without waiting and drops each entry that is done, wherever it stands in the
// list. Erasing the entry is what lets go of the encoder and its resources.
void Device::collect() {
    std::erase_if(in_flight, [&](InFlight& f) {
        const VkResult r = vkGetFenceStatus(device, f.fence);
        if (r == VK_NOT_READY) return false;
        // After an error, such as a lost device, the fence will tell no more: the fault is
        // recorded and the entry goes too, so it cannot stay in the list for ever.
        if (r != VK_SUCCESS) check(r, "fence");
        vkDestroyFence(device, f.fence, nullptr);
        return true;
    });
}

}  // namespace gpu::device
