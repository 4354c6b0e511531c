#pragma once
// The audio path: host buffers through the assignment's engine, in place.
#include <cstdint>

constexpr int32_t kWorkFrames = 20480;  // capacity of a workBuffer, and the most written back
constexpr int32_t kFrameBytes = 8;      // two signed 32-bit samples

// Host messages 2 and 3 (host message thread).
void onStartProcessing();
void onStopProcessing();
