/*
 * Checks that this build offers no updater and that preferences 0, 1 and 2, once stored, read back
 * as ever wider channel lists.
 */
#include "updates/updater.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Updates, ThisBuildHasNoUpdater) { EXPECT_FALSE(updates::Updater::for_app()); }

TEST(Updates, ChannelsFollowThePreference) {
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {}}, {1, {"beta"}}, {2, {"alpha", "beta"}}};
    for (const auto& [preference, channels] : cases) {
        updates::set_channels(updates::channels_of(preference));
        EXPECT_EQ(updates::allowed_channels(), channels) << preference;
    }
}

}  // namespace
