// Comparing whole pictures (or files) says where they first differ and what
// each holds there, not a dump of every byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// nRowBytes > 0: the bytes are rows of that many bytes, three per pixel,
// and the place is named as a pixel (x, y counted in stored order).
template <class Byte>
::testing::AssertionResult SamePicture(const std::vector<Byte>& expected, const std::vector<Byte>& actual,
                                       size_t nRowBytes = 0)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "sizes differ: expected " << expected.size() << " bytes, got " << actual.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i])
            continue;
        auto failure = ::testing::AssertionFailure();
        failure << "first difference at byte " << i;
        if (nRowBytes > 0)
            failure << " (pixel " << (i % nRowBytes) / 3 << ", " << i / nRowBytes << ", channel " << (i % nRowBytes) % 3
                    << ")";
        return failure << ": expected " << int(expected[i]) << ", got " << int(actual[i]);
    }
    return ::testing::AssertionSuccess();
}
