#include "film/vectors.hpp"

#include <gtest/gtest.h>

namespace {

using film::vectors::Setting;

TEST(Vectors, TheSettingNamesAWidthOrLeavesItToTheMeasurement) {
    EXPECT_EQ(film::vectors::setting_of("256"), Setting::Narrow);
    EXPECT_EQ(film::vectors::setting_of("512"), Setting::Wide);
    for (const char* other : {"", "128", "avx2", " 512", "1024"})
        EXPECT_EQ(film::vectors::setting_of(other), Setting::Measure) << '"' << other << '"';
}

TEST(Vectors, WideCodeIsTakenUnlessItMeasuresSlowerThanTheNoise) {
    EXPECT_TRUE(film::vectors::wide_pays(1.0, 0.5));   // twice as fast
    EXPECT_TRUE(film::vectors::wide_pays(1.0, 1.02));  // a tie within the noise
    EXPECT_FALSE(film::vectors::wide_pays(1.0, 1.1));  // lower clocks or halved units
}

}  // namespace
