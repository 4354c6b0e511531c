#pragma once
// The audio path: host buffers through the assignment's engine, in place.
#include <cstdint>

#include "host/samples.h"  // kWorkFrames: a workBuffer's capacity

// Host messages 2 and 3 (host message thread).
void onStartProcessing();
void onStopProcessing();
