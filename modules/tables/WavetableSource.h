#pragma once
// What the wavetable display reads of a wavetable oscillator, reached from a Module by dynamic
// cast: the table it plays and the morph position it last published. Both are read on the
// message thread while the audio thread runs; neither takes a lock.

#include "modules/tables/Wavetable.h"

namespace vond
{
class WavetableSource
{
public:
    virtual ~WavetableSource() = default;

    // The table playing now; it lives until exit. A different pointer means another table.
    virtual const Wavetable* currentTable() const = 0;

    // The morph position 0..1 of voice 0 at the end of the last sub-block.
    virtual float currentPosition() const = 0;
};
} // namespace vond
