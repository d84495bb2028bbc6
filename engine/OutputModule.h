#pragma once
// The OUTPUT module, the rack's way out to the host. The one module class other code names:
// the graph builder collects every OUTPUT into the graph's output list, and the audio engine
// adds their `left` and `right` buffers into the host output after each sub-block.

#include "engine/Module.h"

namespace vond
{
const ModuleSpec& outputSpec();

class OutputModule : public Module
{
public:
    explicit OutputModule (const ModuleSpec& description = outputSpec());

    void prepare (double newSampleRate) override;
    void process (const ProcessContext& context) override;

    // Output of the last sub-block, full scale +-1, after level, DC blocker and soft knee.
    float left[maxBlock] {};
    float right[maxBlock] {};

    // Level ramp: linear across each sub-block, from where the last one ended.
    float gain = 0.0f;
    float gainStep = 0.0f;
    bool gainStarted = false;

    // DC blockers (5 Hz), one per side
    float dcLastInLeft = 0.0f, dcLastInRight = 0.0f;
    float dcLastOutLeft = 0.0f, dcLastOutRight = 0.0f;
    float dcCoefficient = 0.9993f;
};
} // namespace vond
