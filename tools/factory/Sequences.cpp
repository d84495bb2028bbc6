// Sequences: SEQ 16 right after MIDI IN, running on its own clock without a host transport and
// following the host's song position while it plays; the keyboard transposes the line.

#include "tools/factory/Designs.h"

namespace vond::factory
{
const std::vector<Design>& sequencesDesigns()
{
    static const std::vector<Design> designs {};
    return designs;
}
} // namespace vond::factory
