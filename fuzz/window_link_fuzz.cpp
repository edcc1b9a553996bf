// Feeds arbitrary bytes to the window link's command reader, as a connection
// brings them, and to the client's answer reader. Beyond crashes and
// sanitizer reports, the run stops when a refusal has no position, or when a
// command or answer read from valid UTF-8 does not read back the same from
// the line the writer makes of it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/text.hpp"
#include "window_link/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const bool text = util::text::valid_utf8(line);

    auto command = window_link::read_command(line);
    if (!command) {
        if (command.error().find(" at line ") == std::string::npos) std::abort();
    } else if (text) {
        auto again = window_link::read_command(window_link::command_text(*command) + "\n");
        if (!again || !(*again == *command)) std::abort();
    }

    auto answer = window_link::read_answer(line);
    if (!answer) {
        if (answer.error().find(" at line ") == std::string::npos) std::abort();
    } else if (text) {
        auto again = window_link::read_answer(window_link::answer_line(*answer));
        if (!again || again->ok() != answer->ok()) std::abort();
        if (answer->ok() ? !(again->value() == answer->value()) : again->error() != answer->error()) std::abort();
    }
    return 0;
}
