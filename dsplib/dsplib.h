#pragma once
// Umbrella header of the DSP library.

#include "dsplib/Cable.h"
#include "dsplib/DSPAlgo.h"
#include "dsplib/DSPFunction.h"
#include "dsplib/DSPParameter.h"
