// Vulkan: the GPU renderer. Without it the processor renders.
#include "libraries/stubs.hpp"

// These are core calls that the Vulkan loader exports by name. Extension functions need not be
// exported, so they are obtained through vkGetInstanceProcAddr and do not belong in this list.
// vkGetPhysicalDeviceProperties2 became core in Vulkan 1.1; a loader that does not export it is
// refused entirely, even if every other call is there.
#define KAVRIK_VULKAN_CALLS(X) \
    X(vkAllocateCommandBuffers) \
    X(vkAllocateDescriptorSets) \
    X(vkAllocateMemory) \
    X(vkBeginCommandBuffer) \
    X(vkBindBufferMemory) \
    X(vkBindImageMemory) \
    X(vkCmdBindDescriptorSets) \
    X(vkCmdBindPipeline) \
    X(vkCmdCopyBuffer) \
    X(vkCmdCopyImageToBuffer) \
    X(vkCmdDispatch) \
    X(vkCmdFillBuffer) \
    X(vkCmdPipelineBarrier) \
    X(vkCreateBuffer) \
    X(vkCreateCommandPool) \
    X(vkCreateComputePipelines) \
    X(vkCreateDescriptorPool) \
    X(vkCreateDescriptorSetLayout) \
    X(vkCreateDevice) \
    X(vkCreateFence) \
    X(vkCreateImage) \
    X(vkCreateImageView) \
    X(vkCreateInstance) \
    X(vkCreatePipelineLayout) \
    X(vkCreateShaderModule) \
    X(vkDestroyBuffer) \
    X(vkDestroyCommandPool) \
    X(vkDestroyDescriptorPool) \
    X(vkDestroyDescriptorSetLayout) \
    X(vkDestroyDevice) \
    X(vkDestroyFence) \
    X(vkDestroyImage) \
    X(vkDestroyImageView) \
    X(vkDestroyInstance) \
    X(vkDestroyPipeline) \
    X(vkDestroyPipelineLayout) \
    X(vkDestroyShaderModule) \
    X(vkEndCommandBuffer) \
    X(vkEnumerateInstanceLayerProperties) \
    X(vkEnumeratePhysicalDevices) \
    X(vkFlushMappedMemoryRanges) \
    X(vkFreeMemory) \
    X(vkGetBufferMemoryRequirements) \
    X(vkGetDeviceQueue) \
    X(vkGetFenceStatus) \
    X(vkGetImageMemoryRequirements) \
    X(vkGetInstanceProcAddr) \
    X(vkGetPhysicalDeviceMemoryProperties) \
    X(vkGetPhysicalDeviceProperties) \
    X(vkGetPhysicalDeviceProperties2) \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkInvalidateMappedMemoryRanges) \
    X(vkMapMemory) \
    X(vkQueueSubmit) \
    X(vkUpdateDescriptorSets) \
    X(vkWaitForFences)

#define KAVRIK_VULKAN_STUB(name) KAVRIK_LIBRARY_STUB(vulkan, name)
// Opening this library proves only that the loader is present. A machine without a usable driver
// can still pass, and the failure then shows in vkCreateInstance or in an empty list from
// vkEnumeratePhysicalDevices.
KAVRIK_LIBRARY_TABLE(vulkan, "libvulkan.so.1", KAVRIK_VULKAN_CALLS, KAVRIK_VULKAN_STUB)
