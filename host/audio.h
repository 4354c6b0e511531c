#pragma once
// The audio path: host buffers through the assignment's engine, in place.
#include <cstdint>

// Capacity of a workBuffer, and the most frames a buffer takes back unless it brought more.
constexpr int32_t kWorkFrames = 20480;

// Host messages 2 and 3 (host message thread).
void onStartProcessing();
void onStopProcessing();
