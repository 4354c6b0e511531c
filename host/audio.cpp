#include "host/audio.h"

#include <cstdint>

#include "host/exports.h"
#include "host/module.h"
#include "host/samples.h"
#include "params/engine.h"
#include "params/paramset.h"

namespace {

// One buffer's samples on the way into the engine and back, per assignment;
// preallocated so that the audio path allocates nothing.
alignas(16) float workBuffer[kAssignmentCount][kWorkFrames * 2];

static_assert(kWorkFrames * kFrameBytes == kHostBufferBytes, "a workBuffer holds one full host buffer");

bool describesStereoInts(const FxHostBlock& block) {
    return block.channelCount == 2 && block.sampleBytes == 4 && block.bufferBytes >= 0;
}

}  // namespace

// Host audio thread; may run beside the message thread and the panel.
// Holds engineMutex only around the engine calls; allocates nothing itself.
// Under Wine every wait and release of the named mutex is a round trip to
// the server, so a buffer that fits workBuffer takes it once, for the put and
// the take-back together.
extern "C" void __stdcall FxProcessBuffer(int32_t assignment, int32_t* buffer) {
    if (!hostBlock) return;
    FxHostBlock& block = *hostBlock;
    if (!isAssignmentIndex(assignment) || !describesStereoInts(block) || liveParams[assignment].bypass != 0)
        return;
    try {
        float* work = workBuffer[assignment];
        // A trailing partial frame is not used; a buffer of less than one frame
        // feeds nothing and takes back what the engine has ready.
        const int32_t frames = block.bufferBytes / kFrameBytes;
        int32_t received = 0;
        if (block.bufferBytes > 0) {
            // A buffer larger than workBuffer is fed in pieces, so no input is
            // lost; every piece but the last under a hold of its own.
            int32_t done = 0;
            for (; frames - done > kWorkFrames; done += kWorkFrames) {
                samplesToFloats(buffer + 2 * done, work, 2 * kWorkFrames);
                EngineMutexLock lock;
                enginePutSamples(assignment, work, static_cast<uint32_t>(kWorkFrames));
            }
            const int32_t last = frames - done;
            samplesToFloats(buffer + 2 * done, work, 2 * last);
            // The host buffer holds kWorkFrames frames, or all the frames of a larger
            // buffer: that many may come back, in workBuffer-sized pieces, so that a
            // larger buffer too can keep pace with the engine.
            const int32_t limit = frames > kWorkFrames ? frames : kWorkFrames;
            int32_t wanted = kWorkFrames;
            int32_t got;
            {
                EngineMutexLock lock;
                if (last > 0) enginePutSamples(assignment, work, static_cast<uint32_t>(last));
                got = static_cast<int32_t>(engineReceiveSamples(assignment, work, static_cast<uint32_t>(wanted)));
            }
            floatsToSamples(work, buffer, 2 * got);
            received = got;
            // Only a buffer larger than workBuffer can want more.
            while (got == wanted && received < limit) {
                wanted = limit - received < kWorkFrames ? limit - received : kWorkFrames;
                {
                    EngineMutexLock lock;
                    got = static_cast<int32_t>(engineReceiveSamples(assignment, work, static_cast<uint32_t>(wanted)));
                }
                floatsToSamples(work, buffer + 2 * received, 2 * got);
                received += got;
            }
        }
        block.bufferBytes = received * kFrameBytes;
    } catch (...) {
        // Nothing may unwind into the host.
    }
}

// Host message thread. The module takes no action on the transport position.
extern "C" void __stdcall FxChangePosition() {
    if (hostBlock) (void)hostBlock->position;
}

// Host message thread; the engine under panelLock then engineMutex.
void onStartProcessing() {
    hostRunMode = hostBlock->runMode;
    const int32_t i = hostBlock->argA;
    if (isAssignmentIndex(i)) clearAndConfigureEngine(i);
}

// Host message thread; the engine under panelLock then engineMutex. The
// flushed tail comes out with the assignment's next buffers.
void onStopProcessing() {
    hostRunMode = 0;
    const int32_t i = hostBlock->argA;
    if (isAssignmentIndex(i)) flushEngine(i);
}
