#include "host/audio.h"

#include <cstdint>

#include "host/exports.h"
#include "host/module.h"
#include "params/engine.h"
#include "params/paramset.h"

namespace {

// One buffer's samples on the way into the engine and back, per assignment;
// preallocated so that the audio path allocates nothing.
alignas(16) float workBuffer[kAssignmentCount][kWorkFrames * 2];

static_assert(kWorkFrames * kFrameBytes == kHostBufferBytes, "a workBuffer holds one full host buffer");

void toFloats(const int32_t* in, float* out, int32_t count) {
    for (int32_t k = 0; k < count; ++k) out[k] = static_cast<float>(in[k]);
}

// Truncation toward zero; values beyond the 32-bit range saturate instead of wrapping.
void toIntegers(const float* in, int32_t* out, int32_t count) {
    constexpr float kTwoTo31 = 2147483648.0f;
    for (int32_t k = 0; k < count; ++k) {
        const float x = in[k];
        int32_t sample = 0;  // NaN
        if (x >= kTwoTo31)
            sample = INT32_MAX;
        else if (x > -kTwoTo31)
            sample = static_cast<int32_t>(x);
        else if (x <= -kTwoTo31)
            sample = INT32_MIN;
        out[k] = sample;
    }
}

bool describesStereoInts(const FxHostBlock& block) {
    return block.channelCount == 2 && block.sampleBytes == 4 && block.bufferBytes >= 0;
}

}  // namespace

// Host audio thread; may run beside the message thread and the panel.
// Holds engineMutex only around the engine calls; allocates nothing itself.
extern "C" void __stdcall FxProcessBuffer(int32_t assignment, int32_t* buffer) {
    if (!hostBlock) return;
    FxHostBlock& block = *hostBlock;
    if (!isAssignmentIndex(assignment) || !describesStereoInts(block) || liveParams[assignment].bypass != 0)
        return;
    try {
        float* work = workBuffer[assignment];
        const int32_t frames = block.bufferBytes / kFrameBytes;
        uint32_t received = 0;
        if (frames > 0) {
            // A buffer larger than workBuffer is fed in pieces, so no input is lost.
            for (int32_t done = 0; done < frames; done += kWorkFrames) {
                const int32_t piece = frames - done < kWorkFrames ? frames - done : kWorkFrames;
                toFloats(buffer + 2 * done, work, 2 * piece);
                EngineMutexLock lock;
                enginePutSamples(assignment, work, static_cast<uint32_t>(piece));
                if (done + piece == frames) received = engineReceiveSamples(assignment, work, kWorkFrames);
            }
            toIntegers(work, buffer, 2 * static_cast<int32_t>(received));
        }
        block.bufferBytes = static_cast<int32_t>(received) * kFrameBytes;
    } catch (...) {
        // Nothing may unwind into the host.
    }
}

// The module takes no action on the host's transport position.
extern "C" void __stdcall FxChangePosition() {
    if (hostBlock) (void)hostBlock->position;
}

void onStartProcessing() {
    hostRunMode = hostBlock->runMode;
    const int32_t i = hostBlock->argA;
    if (isAssignmentIndex(i)) clearAndConfigureEngine(i);
}

void onStopProcessing() {
    hostRunMode = 0;
    const int32_t i = hostBlock->argA;
    if (isAssignmentIndex(i)) flushEngine(i);
}
