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


bool describesStereoInts(const FxHostBlock& block) {
    return block.channelCount == 2 && block.sampleBytes == 4 && block.bufferBytes >= 0;
}

// Where the engine's output goes: the host buffer, in order, as integers.
struct HostOut {
    int32_t* buffer;
    int32_t written;
};

void toHost(void* context, const float* samples, int32_t frames) {
    auto* out = static_cast<HostOut*>(context);
    floatsToSamples(samples, out->buffer + 2 * out->written, 2 * frames);
    out->written += frames;
}

}  // namespace

// Host audio thread; may run beside the message thread and the panel.
// Holds engineMutex only around the engine calls; allocates nothing, and the
// engine allocates nothing either: it is fed in pieces (engineProcessPieces)
// for which message 8 sized its buffers. Under Wine every wait and release of
// the named mutex is a round trip to the server, so a buffer that fits
// workBuffer takes it once, for the puts and the take-backs together.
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
        // The host buffer holds kWorkFrames frames, or all the frames of a larger
        // buffer: that many may come back, so that a larger buffer too can keep
        // pace with the engine.
        const int32_t limit = frames > kWorkFrames ? frames : kWorkFrames;
        HostOut out = {buffer, 0};
        if (block.bufferBytes > 0) {
            // A buffer larger than workBuffer goes in workBuffer-sized parts, each
            // under a hold of its own, so that no input is lost; output may
            // overwrite only input already read.
            int32_t done = 0;
            do {
                const int32_t part = frames - done < kWorkFrames ? frames - done : kWorkFrames;
                samplesToFloats(buffer + 2 * done, work, 2 * part);
                const int32_t readTo = done + part == frames ? limit : done + part;
                EngineMutexLock lock;
                engineProcessPieces(assignment, work, part, readTo - out.written, toHost, &out);
                done += part;
            } while (done < frames);
        }
        block.bufferBytes = out.written * kFrameBytes;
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
