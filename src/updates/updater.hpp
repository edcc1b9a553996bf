#pragma once
// Software updates. The window checks for new versions through the
// platform's update framework when the program ships with one; this build
// has none (packages update through the system's package manager), so
// Updater::for_app() gives none and the window hides its update command.
// Nothing is ever downloaded or run from here.
#include <optional>
#include <string>
#include <vector>

namespace updates {

class Updater {
public:
    // The running updater; none without an update framework, off the main
    // thread, and in a posed run.
    static std::optional<Updater> for_app();

    // Starts a check with the framework's own windows.
    void check() const;
    // Whether a check may start now.
    bool can_check() const;

private:
    Updater() = default;
};

// The update channels besides the default one that the user accepts
// ("beta"; "alpha" and "beta"); any thread.
void set_channels(std::vector<std::string> channels);
// What the framework is told when it asks.
std::vector<std::string> allowed_channels();

// The channels of the preference update_channel: 0 none, 1 "beta", 2 "alpha" and "beta".
std::vector<std::string> channels_of(int update_channel);

}  // namespace updates
