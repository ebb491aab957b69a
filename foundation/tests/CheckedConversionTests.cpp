/*
 * Checks two conversions from double to an integer type: one drops the fraction, the other accepts
 * whole numbers only. Both answer with an empty optional when the target type cannot hold the
 * result, and the cases sit on either side of those limits.
 */
#include "foundation/CheckedConversion.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace quorvel {
namespace {

TEST(CheckedConversion, RefusesWhatNoIntegerHolds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::optional<int> part;
        std::optional<int> exact;
    };
    const Case cases[] = {
        {3.7, 3, std::nullopt},       {-3.7, -3, std::nullopt},         {3.0, 3, 3},
        {-0.5, 0, std::nullopt},      {nan, std::nullopt, std::nullopt}, {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt}, {1e300, std::nullopt, std::nullopt},
        {2147483647.0, 2147483647, 2147483647}, {2147483648.0, std::nullopt, std::nullopt},
        {-2147483648.0, -2147483648, -2147483648}, {-2147483649.0, std::nullopt, std::nullopt},
    };
    // For 3.7 the first conversion gives 3 and the second nothing; for 2147483648.0, one above the
    // largest int, both give nothing.
    for (const auto& [value, part, exact] : cases) {
        EXPECT_EQ(integralPart<int>(value), part) << value;
        EXPECT_EQ(exactInteger<int>(value), exact) << value;
    }
    EXPECT_EQ(integralPart<unsigned>(-1.0), std::nullopt);
    // The fraction goes before the range counts: 255.9 becomes 255 and fits, while 256.0 does not.
    EXPECT_EQ(integralPart<std::uint8_t>(255.9), 255);
    EXPECT_EQ(integralPart<std::uint8_t>(256.0), std::nullopt);
    // This is 2^64, one above the largest value. A double cannot hold 2^64 - 1 and rounds it up to
    // this number, so a check against the converted maximum must exclude equality.
    EXPECT_EQ(integralPart<std::uint64_t>(18446744073709551616.0), std::nullopt);
    EXPECT_EQ(integralPart<std::int64_t>(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
}

} // namespace
} // namespace quorvel
