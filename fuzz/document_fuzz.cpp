// The readers of the window's stored state, on arbitrary text: the session
// file (session.toml), the preferences file (preferences.toml) and the
// persisted window state (app.state). The first byte picks the reader (0, 1,
// 2 in turn), the rest is the file. Besides "no crash", each reader's promise
// to the next run is checked: what it made of any text writes a text that
// reads back to the same thing (and, for the session, to the same text).
#include <cstdint>
#include <string>
#include <string_view>

#include "app/document/persisted.hpp"
#include "app/document/preferences.hpp"
#include "app/document/session/session.hpp"
#include "scratch.hpp"

namespace {

void session(std::string_view text) {
    const auto read = app::session::Session::from_text(text);
    const auto written = read.to_text();
    if (!written) return;
    const auto again = app::session::Session::from_text(*written).to_text();
    if (!again) fuzz::fault("a written session does not write again");
    if (*again != *written) fuzz::fault("a written session reads back changed");
}

void preferences(std::string_view text) {
    const auto read = app::preferences::Preferences::from_text(text);
    const std::string written = read.to_text();
    if (written.empty()) return;
    if (app::preferences::Preferences::from_text(written) != read) fuzz::fault("written preferences read back changed");
}

void persisted(std::string_view text) {
    const auto read = app::persisted::read(text);
    const std::string written = read.record.to_text();
    const auto again = app::persisted::read(written);
    if (!again.clean) fuzz::fault("a written window state does not read cleanly");
    if (!(again.record == read.record)) fuzz::fault("a written window state reads back changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: session(text); break;
        case 1: preferences(text); break;
        default: persisted(text); break;
    }
    return 0;
}
