#include "support/ModuleRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vond::test
{
Recording run (Module& module, size_t length, const std::vector<Feed>& feeds, ProcessContext context, int block)
{
    Recording r;
    r.outputs.assign (module.outputs.size(), std::vector<Signal> ((size_t) maxChannels));
    r.silence.assign (length, 0.0f);
    r.channels.assign (module.outputs.size(), 0);

    for (const auto& feed : feeds)
        module.inputs[(size_t) feed.input].channels = (int32_t) feed.channels.size();

    for (size_t at = 0; at < length; at += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, length - at);
        for (const auto& feed : feeds)
            for (size_t c = 0; c < feed.channels.size(); ++c)
                std::copy_n (feed.channels[c].begin() + (std::ptrdiff_t) at, n, module.inputs[(size_t) feed.input].data[c]);

        context.numSamples = n;
        module.process (context);

        for (size_t p = 0; p < module.outputs.size(); ++p)
        {
            const auto& out = module.outputs[p];
            r.channels[p] = out.channels;
            for (int c = 0; c < out.channels; ++c)
            {
                auto& row = r.outputs[p][(size_t) c];
                if (row.empty())
                    row.assign (length, 0.0f);
                std::copy_n (out.data[c], n, row.begin() + (std::ptrdiff_t) at);
            }
        }
    }
    return r;
}

int paramIndex (const Module& module, const char* id)
{
    const int index = indexOfId (module.spec.params, id);
    if (index < 0)
        ADD_FAILURE() << module.spec.type << " has no parameter " << id;
    return std::max (index, 0);
}

void setParam (Module& module, const char* id, float value)
{
    if (const int index = indexOfId (module.spec.params, id); index >= 0)
        module.setParam (index, value);
    else
        ADD_FAILURE() << module.spec.type << " has no parameter " << id;
}

Signal constant (size_t length, float value)
{
    return Signal (length, value);
}

Signal concat (const std::vector<Signal>& parts)
{
    Signal all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}
} // namespace vond::test
