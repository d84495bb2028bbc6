/*
 * Feeds one voltage sequence to a fresh GateDetector under two threshold pairs and checks, sample
 * by sample, the edge rising reports and the high flag.
 */
#include "engine/dsp/GateDetector.h"

#include <gtest/gtest.h>

namespace vond
{
namespace
{
TEST (GateDetectorTest, OpensAndClosesAtItsThresholds)
{
    const float volts[] = { 0.0f, 0.99f, 1.0f, 5.0f, 0.6f, 0.5f, 0.4f, 1.2f, 1.0f };
    struct Case { const char* name; float onAt, offBelow; bool rises[9]; bool high[9]; };
    const Case cases[] = {
        { "plain gate, 1 V both ways", 1.0f, 1.0f,
          { false, false, true, false, false, false, false, true, false },
          { false, false, true, true, false, false, false, true, true } },
        { "hysteresis: closes below 0.5 V", 1.0f, 0.5f,
          { false, false, true, false, false, false, false, true, false },
          { false, false, true, true, true, true, false, true, true } },
    };
    for (const auto& c : cases)
    {
        GateDetector gate;
        for (size_t i = 0; i < std::size (volts); ++i)
        {
            // With offBelow at 0.5 V the gate stays high at 0.6 and 0.5 V and closes only at 0.4
            // V; 0.99 V never opens it, while 1.0 V does.
            EXPECT_EQ (gate.rising (volts[i], c.onAt, c.offBelow), c.rises[i]) << c.name << ", sample " << i;
            EXPECT_EQ (gate.high, c.high[i]) << c.name << ", sample " << i;
        }
    }
}
} // namespace
} // namespace vond
