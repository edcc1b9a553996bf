#pragma once
// The one walk that moves a group's settings between a style section and a
// FilmParams: reading a section (with the file format's checks, fallbacks and
// warnings) and capturing an edit into a new table share it, so a captured
// table always reads back to the same values.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "style/style.hpp"

namespace style::fields {

// How a slider's file value relates to its internal value.
enum class Scale : std::uint8_t {
    Plain,  // file value = slider value, 0..100
    Iso,    // file value is an ISO speed, 50..3200; slider = 20·log2(iso/100)
};

// The file value of slider or number x: an integer when a whole number reads
// back exactly, else the shortest decimal (up to 9 places) that reads back.
Value write(Scale scale, float x);

// Every visited setting of the group with its current value, in walk order;
// the film group begins with "stock".
Table capture_group(Group group, const FilmParams& params);

// What reading one section learnt besides the values it set.
struct ReadResult {
    std::vector<std::string> looked_up;  // setting keys and their former keys
    std::vector<std::string> accepted;   // keys whose value was used
    std::vector<std::pair<std::string, std::string>> former_used;  // key -> former key found
    Table extras;                        // per setting key, unknown table-form members
};

// Reads a section's table onto params, appending warnings in order.
ReadResult read_group(Group group, const Table& section, FilmParams& params,
                      std::vector<Warning>& warnings);

}  // namespace style::fields
