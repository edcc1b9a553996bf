/*
 * Keeps decoded photos in memory within a byte budget: the one in view, the one seen before it and
 * one read ahead. install moves the old photo to second place, and make_room gives up the
 * read-ahead photo first, then the second, but not the one in view.
 */
#include "app/workers/in_view.hpp"

#include <cstdlib>
#include <limits>

#include "file/file.hpp"
#include "platform/platform.hpp"

namespace app::in_view {

namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// These three saturate instead of wrapping, so an enormous size compares as over budget and not as
// a small number.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > MAX - b ? MAX : a + b; }
std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > MAX / b ? MAX : a * b; }

template <class T>
std::uint64_t weight_of(const T& held) {
    return held ? held->weight() : 0;
}

}  // namespace

void InView::install(Loaded photo, bool keep) {
    // Going from A to B keeps A as second. Installing A again over itself leaves second alone, and
    // the check below stops one photo being held twice.
    if (loaded && !file::same_path(loaded->path, photo.path)) second = std::move(loaded);
    loaded = std::move(photo);
    if (second && file::same_path(second->path, loaded->path)) second.reset();
    drop_layers();
    pending.reset();
    keep_second = keep;
    make_room(0);
}

void InView::make_room(std::uint64_t bytes) {
    const std::uint64_t in = weight_of(loaded);
    // With a budget of 100, a request for 30 and weights 40, 20 and 25, the total of 115 drops the
    // read-ahead photo; the remaining 90 fits and second stays.
    if (add(add(add(bytes, in), weight_of(second)), weight_of(read_ahead)) > budget && read_ahead) read_ahead.reset();
    if (add(add(add(bytes, in), weight_of(second)), weight_of(read_ahead)) > budget) second.reset();
}

Room InView::room_to_read_ahead(std::uint64_t pixels) {
    const std::uint64_t need = mul(BYTES_PER_PIXEL, pixels);
    // Second counts only when it must be kept. With budget 100, loaded 40, second 30 and need 50,
    // the read is refused if it is kept; otherwise second is dropped and 60 is returned. A refusal
    // evicts nothing.
    const std::uint64_t kept = add(weight_of(loaded), keep_second ? weight_of(second) : 0);
    if (add(kept, need) > budget) return {};
    make_room(need);
    return {true, sub(sub(sub(budget, weight_of(loaded)), weight_of(second)), weight_of(read_ahead))};
}

void InView::close(const std::filesystem::path& path) {
    if (loaded && file::same_path(loaded->path, path)) {
        loaded.reset();
        drop_layers();
    }
    if (read_ahead && file::same_path(read_ahead->path, path)) read_ahead.reset();
    if (second && file::same_path(second->path, path)) second.reset();
}

void InView::clear() {
    loaded.reset();
    drop_layers();
    pending.reset();
    read_ahead.reset();
    second.reset();
}

void InView::drop_layers() {
    whole.reset();
    detail.reset();
    detail_original.reset();
    loupe.reset();
    loupe_original.reset();
    // Keys go with their layers, or they would describe images no longer held.
    whole_key.reset();
    detail_key.reset();
    loupe_key.reset();
}

void InView::drop_detail() {
    detail.reset();
    detail_original.reset();
    detail_key.reset();
}

std::optional<std::filesystem::path> InView::path() const {
    if (!loaded) return std::nullopt;
    return loaded->path;
}

std::uint64_t budget_of(std::optional<std::string_view> ram_gb, std::uint64_t physical) {
    auto gib = [&]() -> std::optional<std::uint64_t> {
        if (!ram_gb) return std::nullopt;
        std::string_view text = *ram_gb;
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
        std::uint64_t n = 0;
        for (char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            const std::uint64_t digit = std::uint64_t(c - '0');
            if (n > (MAX - digit) / 10) return std::nullopt;  // too large to be a memory size
            n = n * 10 + digit;
        }
        return n;
    }();
    // "16" gives 2863311530 bytes. "0" is a valid number and gives no budget; empty or non-numeric
    // text falls back to physical memory.
    if (gib) return mul(*gib, std::uint64_t(1) << 30) / 6;
    return physical / 6;
}

std::uint64_t system_budget() {
    // Worked out once, on the first call; later changes to the variable have no effect.
    static const std::uint64_t budget = [] {
        const char* value = std::getenv("KAVRIK_RAM_GB");
        return budget_of(value ? std::optional<std::string_view>(value) : std::nullopt, platform::physical_memory());
    }();
    return budget;
}

}  // namespace app::in_view
