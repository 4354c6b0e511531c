#pragma once
// The audio path's two conversions between the host's 32-bit integer samples
// and the engine's floats: single passes, no scaling, offset or dither.
#include <cstdint>

#include "host/fxhostblock.h"

// A frame of the host's buffers: a left and a right sample, signed 32-bit.
// The module and fxhost both count in it.
constexpr int32_t kFrameSamples = 2;
constexpr int32_t kFrameBytes = kFrameSamples * static_cast<int32_t>(sizeof(int32_t));

// The host buffer in frames: what one buffer may bring, and the most it takes
// back unless it brought more. A host keeps whole output when frames in x
// duration ratio <= kWorkFrames.
constexpr int32_t kWorkFrames = kHostBufferBytes / kFrameBytes;

// The most frames per buffer, up to `wanted`, whose output at `durationRatio`
// (output length / input length) fits kWorkFrames; at least 1.
inline int32_t framesFittingWork(double durationRatio, int32_t wanted = kWorkFrames) {
    const double fitting = kWorkFrames / durationRatio;
    const int32_t most = fitting < wanted ? static_cast<int32_t>(fitting) : wanted;
    return most > 1 ? most : 1;
}

// Each integer becomes the nearest float.
inline void samplesToFloats(const int32_t* in, float* out, int32_t count) {
    for (int32_t k = 0; k < count; ++k) out[k] = static_cast<float>(in[k]);
}

// Truncation toward zero. Values beyond the 32-bit range saturate instead of
// wrapping (a wrapped sample is a loud click); NaN becomes silence.
inline void floatsToSamples(const float* in, int32_t* out, int32_t count) {
    constexpr float kTwoTo31 = 2147483648.0f;
    constexpr float kBelowTwoTo31 = 2147483520.0f;  // the largest float below 2^31
    // Selects rather than branches, so that the loop vectorises.
    for (int32_t k = 0; k < count; ++k) {
        const float x = in[k];
        float inRange = x > -kTwoTo31 ? x : -kTwoTo31;
        inRange = inRange < kBelowTwoTo31 ? inRange : kBelowTwoTo31;
        inRange = x == x ? inRange : 0.0f;
        const int32_t truncated = static_cast<int32_t>(inRange);
        out[k] = x >= kTwoTo31 ? INT32_MAX : truncated;
    }
}
