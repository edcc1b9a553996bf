#pragma once
// The fault watch: what went wrong on the device since the last render asked.
// Vulkan reports failures as results of the calls that meet them (and a lost
// device as VK_ERROR_DEVICE_LOST from any of them); the renderer notes each
// here, and every render asks once, synchronously, with take().
//
//   nothing noted --error--> error noted --take--> nothing
//   any state --lost--> lost (stays for the renderer's life; take reports it every time)
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "gpu/gpu.hpp"

namespace gpu::faults {

struct Noted {
    std::optional<std::string> error;  // the first error not yet taken
    std::optional<std::string> lost;   // the first device-loss message; never cleared
};

// Shared between the renderer and whatever reports on its device's behalf.
class Faults {
public:
    static Faults watch() { return Faults(std::make_shared<Shared>()); }

    // Logs "GPU error: {}" and keeps the message when no error is kept.
    void error(const std::string& message) const;
    // Logs "GPU device lost: {}" and keeps the message when no loss is kept.
    void lost(const std::string& message) const;
    // A loss (kept), else the error (removed), else none.
    std::optional<Fault> take() const;
    // Whether anything is noted: work recorded after a fault is not submitted.
    bool any() const;

private:
    struct Shared {
        std::mutex mutex;
        Noted noted;
    };
    explicit Faults(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
};

}  // namespace gpu::faults
