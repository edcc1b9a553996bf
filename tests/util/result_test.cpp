/*
 * Exercises a result that holds either a value or an error: values convert implicitly, errors go
 * in through util::fail, and the result is tested before use. Move-only values, void and one type
 * on both sides are covered.
 */
#include "util/result.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Error {
    int code;
    std::string message;
};

util::Result<int, Error> half(int n) {
    // Comparing with zero also catches negative odd numbers, as -3 % 2 is -1.
    if (n % 2 != 0) return util::fail(Error{1, "odd"});
    return n / 2;
}

TEST(Result, CarriesValueOrError) {
    auto good = half(4);
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, 2);
    auto bad = half(3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "odd");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, MoveOnlyValuesAndVoid) {
    util::Result<std::unique_ptr<int>, Error> owned = std::make_unique<int>(7);
    ASSERT_TRUE(owned);
    // The pointer cannot be copied, so the result is moved to give it up.
    auto taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);

    util::Result<void, Error> fine;
    EXPECT_TRUE(fine);
    util::Result<void, Error> broken = util::fail(Error{2, "no"});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().code, 2);
}

TEST(Result, SameTypeForValueAndError) {
    util::Result<std::string, std::string> text = std::string("value");
    // With strings on both sides, only the fail wrapper marks this one as the error.
    util::Result<std::string, std::string> err = util::fail(std::string("error"));
    EXPECT_TRUE(text.ok());
    EXPECT_FALSE(err.ok());
    EXPECT_EQ(err.error(), "error");
}

}  // namespace
