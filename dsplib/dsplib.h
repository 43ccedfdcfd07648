#pragma once
// Umbrella header of the DSP library.

#include "dsplib/Cable.h"
#include "dsplib/DSPAlgo.h"
#include "dsplib/DSPFunction.h"
#include "dsplib/DSPParameter.h"
#include "dsplib/Convolver.h"
#include "dsplib/DelayBlocks.h"
#include "dsplib/DelayLine.h"
#include "dsplib/FilterBlocks.h"
#include "dsplib/FrequencyShifter.h"
#include "dsplib/Lorenz.h"
#include "dsplib/RoutingBlocks.h"
