#pragma once
// Timing of gates and triggers in samples: the gaps between edges, the lengths of high spans,
// and a check of such lists against expected ones within a tolerance.

#include "support/Signal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace vond::test
{
// Samples from each edge to the next.
inline std::vector<size_t> intervals (const std::vector<size_t>& edges)
{
    std::vector<size_t> gaps;
    for (size_t i = 1; i < edges.size(); ++i)
        gaps.push_back (edges[i] - edges[i - 1]);
    return gaps;
}

inline std::vector<size_t> lengths (const std::vector<Span>& spans)
{
    std::vector<size_t> result;
    for (const auto& s : spans)
        result.push_back (s.length);
    return result;
}

// As many entries as expected, each within `tolerance` samples of its own.
inline void expectNear (const std::vector<size_t>& actual, const std::vector<size_t>& expected, size_t tolerance, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_LE ((size_t) std::abs ((long long) actual[i] - (long long) expected[i]), tolerance) << what << " #" << i;
}
} // namespace vond::test
