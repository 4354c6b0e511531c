#include "fxhost/render.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/messages.h"
#include "host/samples.h"
#include "fxhost/audiofile.h"
#include "fxhost/clock.h"
#include "fxhost/fxhost.h"
#include "fxhost/progress.h"
#include "fxhost/settingsfile.h"

namespace {
constexpr int32_t kHostTag = 4;
constexpr int32_t kRoute = 1;

using Chunk = std::vector<int32_t>;

// Set by the console control handler: Ctrl+C, or the console closing.
std::atomic<bool> interrupted(false);
// How often a thread waiting on a queue looks at it, and how long the
// handler lets the render wind down before it ends the process itself (a
// read from a pipe whose writer neither writes nor closes never returns).
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);
constexpr DWORD kInterruptGraceMs = 1500;

BOOL WINAPI onRenderInterrupt(DWORD) {
    interrupted = true;
    Sleep(kInterruptGraceMs);
    TerminateProcess(GetCurrentProcess(), kInterruptedStatus);
    return TRUE;
}

// Chunks of frames handed from one thread to another, at most `capacity`
// waiting; an empty chunk ends the stream, and an interrupt ends it at once.
class ChunkQueue {
public:
    explicit ChunkQueue(size_t capacity) : capacity_(capacity) {}

    void push(Chunk chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!changed_.wait_for(lock, kInterruptPoll, [&] { return chunks_.size() < capacity_ || interrupted; })) {
        }
        if (interrupted) return;
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
    }

    Chunk pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!changed_.wait_for(lock, kInterruptPoll, [&] { return !chunks_.empty() || interrupted; })) {
        }
        if (interrupted) return Chunk();
        Chunk chunk = std::move(chunks_.front());
        chunks_.pop_front();
        changed_.notify_all();
        return chunk;
    }

private:
    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> chunks_;
};

// Input is read and output written on threads of their own: a pipe holds
// 64 KiB, so in one loop the decoder at the other end of it would wait while
// the plug-in processes, and the plug-in while it decodes or encodes.
constexpr size_t kReadAheadFrames = 81920;  // per chunk, in whole buffers
// Each queue holds at most this many chunks, which bounds the memory when one side is slower.
constexpr size_t kChunksAhead = 8;

// Chunks of whole buffers but the last, so that the plug-in gets the buffers
// a plain read loop would give it.
void readChunks(FrameReader& in, size_t chunkFrames, std::shared_ptr<ChunkQueue> queue,
                std::shared_ptr<std::atomic<bool>> stop) {
    for (bool more = true; more && !*stop && !interrupted;) {
        Chunk chunk(2 * chunkFrames);
        size_t frames = 0;
        for (size_t got = 1; frames < chunkFrames && got > 0; frames += got)
            got = in.read(chunk.data() + 2 * frames, chunkFrames - frames);
        more = frames == chunkFrames;
        chunk.resize(2 * frames);
        if (frames > 0) queue->push(std::move(chunk));
    }
    queue->push(Chunk());
}

bool writeFrames(FrameWriter& out, const int32_t* buffer, int32_t bytes, RenderCounts& counts) {
    const double t0 = secondsNow();
    // Counted before the write, so the frames of a write that fails are included.
    counts.framesOut += bytes / kFrameBytes;
    const bool written = out.write(buffer, static_cast<size_t>(bytes / kFrameBytes));
    counts.writing += secondsNow() - t0;
    return written;
}

// After a failed write the rest is taken without writing.
void writeChunks(FrameWriter& out, ChunkQueue& queue, RenderCounts& counts, std::atomic<bool>& failed) {
    // Popping goes on after a failure, since otherwise the queue would fill up and block the
    // processing thread in push().
    for (Chunk chunk; !(chunk = queue.pop()).empty();)
        if (!failed && !writeFrames(out, chunk.data(), static_cast<int32_t>(chunk.size() * 4), counts)) failed = true;
}
}  // namespace

std::vector<int32_t> stopAndDrain(FxHost& host, int32_t assignment) {
    host.send(kMsgStopProcessing, assignment);
    std::vector<int32_t> tail;
    std::vector<int32_t> buffer(kHostBufferBytes / sizeof(int32_t));
    for (int32_t bytes; (bytes = host.process(assignment, buffer.data(), 4)) >= kFrameBytes;)
        tail.insert(tail.end(), buffer.begin(), buffer.begin() + bytes / 4);
    return tail;
}

namespace {
void setLiveValues(FxHost& host, int32_t assignment, int32_t route, const PluginSettings& settings) {
    const auto values = settings.values();
    // With only the tempo moved from its default, a single message goes out, for n = 3.
    const auto initial = PluginSettings().values();
    for (int32_t n = 0; n < 5; ++n)
        if (values[n] != initial[n]) host.send(kMsgApplyLiveParam, assignment, route, n, 0, values[n]);
}

void startProcessing(FxHost& host, int32_t assignment) {
    host.block().runMode = 1;
    host.send(kMsgStartProcessing, assignment);
}
}  // namespace

void stopRenderOnInterrupt() { SetConsoleCtrlHandler(onRenderInterrupt, TRUE); }

bool renderInterrupted() { return interrupted; }

int32_t startAssignment(FxHost& host, int32_t route, const PluginSettings& settings) {
    host.send(kMsgAssign, kHostTag, route);
    // The index is taken before anything else is sent, since the messages share one block.
    const int32_t assignment = host.block().resultIndex;
    setLiveValues(host, assignment, route, settings);
    startProcessing(host, assignment);
    return assignment;
}

int32_t startAssignment(FxHost& host, int32_t route, const RenderOptions& options) {
    if (options.settingsBlock.empty()) return startAssignment(host, route, options.settings);
    host.send(kMsgAssign, kHostTag, route);
    const int32_t assignment = host.block().resultIndex;
    if (!restoreSettings(host, assignment, options.settingsBlock)) {
        host.send(kMsgRemove, assignment);  // the slot taken goes back, for the host's next render
        return -1;
    }
    startProcessing(host, assignment);
    return assignment;
}

namespace {
// The module reads the block's rate at FxInit alone; after that message 13
// tells it, and it reconfigures the slots then in use (none, between renders).
void useSampleRate(FxHost& host, int32_t rate) {
    if (host.block().sampleRate == rate) return;
    host.block().sampleRate = rate;
    host.send(kMsgSampleRate, rate);
}

// The input's buffers through `assignment`, then message 3 and the drain,
// with the output written on a thread of its own. False with `error` for a
// read or write that failed, or an interrupt.
bool playThrough(FxHost& host, int32_t assignment, FrameReader& in, FrameWriter& out, const RenderOptions& options,
                 RenderCounts& counts, std::string& error, ProgressLine* progress) {
    const size_t framesPerBuffer = static_cast<size_t>(options.framesPerBuffer());
    const size_t chunkFrames = framesPerBuffer * ((kReadAheadFrames + framesPerBuffer - 1) / framesPerBuffer);
    // The reader's queue and flag are its own too: after an interrupt it is
    // left blocked in its read, and the process ends around it.
    auto input = std::make_shared<ChunkQueue>(kChunksAhead);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    ChunkQueue output(kChunksAhead);
    std::atomic<bool> failed(false);
    std::thread reader(readChunks, std::ref(in), chunkFrames, input, stop);
    std::thread writer(writeChunks, std::ref(out), std::ref(output), std::ref(counts), std::ref(failed));
    std::vector<int32_t> buffer(kHostBufferBytes / sizeof(int32_t));
    for (;;) {
        const double t0 = secondsNow();
        const Chunk chunk = input->pop();
        counts.reading += secondsNow() - t0;
        if (chunk.empty()) break;
        if (failed) {
            *stop = true;  // the rest is taken and dropped, so that the reader can end
            continue;
        }
        Chunk processed;
        for (size_t at = 0; at < chunk.size() / 2; at += framesPerBuffer) {
            const size_t frames = std::min(framesPerBuffer, chunk.size() / 2 - at);
            memcpy(buffer.data(), chunk.data() + 2 * at, frames * kFrameBytes);
            counts.framesIn += static_cast<int64_t>(frames);
            ++counts.buffers;
            const double t1 = secondsNow();
            const int32_t bytes = host.process(assignment, buffer.data(), static_cast<int32_t>(frames) * kFrameBytes);
            counts.processing += secondsNow() - t1;
            processed.insert(processed.end(), buffer.begin(), buffer.begin() + bytes / 4);
        }
        if (!processed.empty()) output.push(std::move(processed));
        if (progress) progress->update(counts.framesIn);
    }
    if (interrupted) {
        reader.detach();
        output.push(Chunk());
        writer.join();
        if (progress) progress->finish();
        error = "interrupted";
        return false;  // OUT's temporary goes with its handle
    }
    reader.join();
    // A read error is no end of the input: the render fails, and OUT is not completed.
    const bool readFailed = !failed && in.failed();
    if (readFailed) {
        failed = true;
        error = in.readError();
    }
    if (!failed) {
        const double t0 = secondsNow();
        Chunk tail = stopAndDrain(host, assignment);
        counts.draining = secondsNow() - t0;
        if (!tail.empty()) output.push(std::move(tail));
    }
    output.push(Chunk());
    writer.join();
    if (progress) progress->finish();
    if (readFailed) return false;  // OUT's temporary goes with its handle
    if (!out.close() || failed) {
        error = out.error().empty() ? "cannot write " + out.path() : out.error();
        return false;
    }
    return true;
}
}  // namespace

bool renderFrames(FxHost& host, FrameReader& in, FrameWriter& out, const RenderOptions& options,
                  RenderCounts& counts, std::string& error, ProgressLine* progress) {
    useSampleRate(host, options.sampleRate);
    const int32_t assignment = startAssignment(host, kRoute, options);
    if (assignment < 0) {
        error = "the plug-in refused " + options.blockSource;
        return false;
    }
    const bool rendered = playThrough(host, assignment, in, out, options, counts, error, progress);
    host.send(kMsgRemove, assignment);
    return rendered;
}

bool renderFrames(const std::string& plugin, FrameReader& in, FrameWriter& out, const RenderOptions& options,
                  RenderCounts& counts, std::string& error, ProgressLine* progress) {
    FxHostOptions hostOptions;
    hostOptions.sampleRate = options.sampleRate;
    FxHost host(hostOptions);
    if (!host.load(plugin)) {
        error = "cannot load " + plugin;
        return false;
    }
    host.init();
    const bool rendered = renderFrames(host, in, out, options, counts, error, progress);
    host.shutdown();
    return rendered;
}

bool renderFile(const std::string& plugin, const std::string& inPath, const std::string& outPath,
                const RenderOptions& options, RenderCounts& counts, std::string& error) {
    FrameReader in;
    if (!in.openRaw(inPath, error)) return false;
    FrameWriter out;
    if (!out.openRaw(outPath)) {
        error = out.error();
        return false;
    }
    return renderFrames(plugin, in, out, options, counts, error);
}

double conversionSeconds(int64_t framesIn, int64_t framesOut) {
    constexpr int32_t kPiece = kHostBufferBytes / kFrameBytes;
    std::vector<int32_t> samples(2 * kPiece, 1 << 20);
    std::vector<float> floats(2 * kPiece);
    // One host buffer's worth is converted again and again, the last piece shorter, so memory
    // stays the same however long the render was. The allocations above are kept out of the
    // timing.
    const double t0 = secondsNow();
    for (int64_t done = 0; done < framesIn; done += kPiece)
        samplesToFloats(samples.data(), floats.data(), 2 * static_cast<int32_t>(std::min<int64_t>(kPiece, framesIn - done)));
    for (int64_t done = 0; done < framesOut; done += kPiece)
        floatsToSamples(floats.data(), samples.data(), 2 * static_cast<int32_t>(std::min<int64_t>(kPiece, framesOut - done)));
    return secondsNow() - t0;
}
