#pragma once
// What the developing modes share: their own arguments, the request built
// from slug, style and key=value texts, and terminal-safe texts.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "request/request.hpp"
#include "util/result.hpp"

namespace headless::common {

// The mode's own arguments: the third process argument on.
std::span<const std::string> own_arguments(const std::vector<std::string>& argv);

// A text with control characters escaped, for the terminal.
std::string safe(std::string_view text);

// Prints "kavrik: {}" with the text made safe; returns 1.
int fail(std::string_view message);
// Prints "warning: {}" with the text made safe.
void warn(std::string_view message);

// Splits each "key=value" text and builds the request; warnings are printed.
// On a refusal the message is printed and the exit status (1) returned.
util::Result<request::Built, int> build_request(std::span<const std::string> pairs,
                                                const std::optional<std::string>& slug,
                                                const std::optional<std::string>& style);

}  // namespace headless::common
