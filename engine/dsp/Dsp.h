#pragma once
// All of the shared DSP helpers at once. Module files include the one header of each helper
// they use; this umbrella is for code that wants them all.

#include "engine/dsp/DcBlocker.h"
#include "engine/dsp/DelayRead.h"
#include "engine/dsp/FastTanh.h"
#include "engine/dsp/GateDetector.h"
#include "engine/dsp/LinearRamp.h"
#include "engine/dsp/OnePole.h"
#include "engine/dsp/PadeTanh.h"
#include "engine/dsp/PitchDrift.h"
#include "engine/dsp/RandomBits.h"
#include "engine/dsp/SineSeries.h"
#include "engine/dsp/SwitchCrossfade.h"
#include "engine/dsp/Voices.h"
