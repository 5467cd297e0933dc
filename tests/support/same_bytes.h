// The tests' byte comparison: passes on the same bytes, and otherwise says
// where and how they differ (tests/support/compare.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "tests/support/compare.h"

namespace same {

inline ::testing::AssertionResult bytes(compare::View got, compare::View expected,
                                        compare::Layout layout = compare::Layout::bytes)
{
    const std::string difference = compare::difference(got, expected, layout);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

// A bitmap file, and a screen dump.
inline ::testing::AssertionResult bmp(compare::View got, compare::View expected)
{
    return bytes(got, expected, compare::Layout::bmp);
}
inline ::testing::AssertionResult screen(compare::View got, compare::View expected)
{
    return bytes(got, expected, compare::Layout::screen);
}

}  // namespace same
