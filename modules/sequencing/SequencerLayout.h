#pragma once
// SEQ 16's parameter and port layout and its dice, shared by Sequencer.cpp and SequencerDice.cpp.

#include "engine/Module.h"

namespace vond::sequencer
{
constexpr int stepCount = 16;
constexpr int lowestNote = -12, highestNote = 24;   // semitones, the range of a step's pitch knob

// The seven controls, then a pitch knob and an on/off button per step.
enum Param { rateParam, directionParam, scaleParam, rootParam, lengthParam, swingParam, gateParam, firstStepParam,
             paramCount = firstStepParam + 2 * stepCount };
enum Input { clockIn, resetIn, runIn, transposeIn, inputCount };
enum Output { trigOut, gateOut, voctOut, outputCount };
enum Action { notesDice, stepsDice, actionCount };
enum Direction { forward, reverse, pingPong, randomOrder, directionCount };

constexpr int pitchParam (int step) { return firstStepParam + 2 * step; }
constexpr int onParam (int step) { return firstStepParam + 2 * step + 1; }

// The dice. Each writes only through Module::setParam and draws only from `random`.
void rollNotes (Module& seq, int option, juce::Random& random);   // step pitches
void rollSteps (Module& seq, int option, juce::Random& random);   // step buttons
} // namespace vond::sequencer
