#include "fxhost/render.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/messages.h"
#include "host/samples.h"
#include "fxhost/clock.h"
#include "fxhost/fxhost.h"
#include "fxhost/settingsfile.h"

namespace {
constexpr int32_t kHostTag = 4;
constexpr int32_t kRoute = 1;
constexpr int32_t kFrameBytes = 8;

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool writeFrames(FILE* out, const int32_t* buffer, int32_t bytes, RenderCounts& counts) {
    const double t0 = secondsNow();
    counts.framesOut += bytes / kFrameBytes;
    const bool written = fwrite(buffer, 1, static_cast<size_t>(bytes), out) == static_cast<size_t>(bytes);
    counts.writing += secondsNow() - t0;
    return written;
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
    const auto initial = PluginSettings().values();
    for (int32_t n = 0; n < 5; ++n)
        if (values[n] != initial[n]) host.send(kMsgApplyLiveParam, assignment, route, n, 0, values[n]);
}

void startProcessing(FxHost& host, int32_t assignment) {
    host.block().runMode = 1;
    host.send(kMsgStartProcessing, assignment);
}
}  // namespace

int32_t startAssignment(FxHost& host, int32_t route, const PluginSettings& settings) {
    host.send(kMsgAssign, kHostTag, route);
    const int32_t assignment = host.block().resultIndex;
    setLiveValues(host, assignment, route, settings);
    startProcessing(host, assignment);
    return assignment;
}

int32_t startAssignment(FxHost& host, int32_t route, const RenderOptions& options) {
    if (options.settingsBlock.empty()) return startAssignment(host, route, options.settings);
    host.send(kMsgAssign, kHostTag, route);
    const int32_t assignment = host.block().resultIndex;
    if (!restoreSettings(host, assignment, options.settingsBlock)) return -1;
    startProcessing(host, assignment);
    return assignment;
}

bool renderFile(const std::string& plugin, const std::string& inPath, const std::string& outPath,
                const RenderOptions& options, RenderCounts& counts, std::string& error) {
    File in(fopen(inPath.c_str(), "rb"));
    if (!in) {
        error = "cannot read " + inPath;
        return false;
    }
    File out(fopen(outPath.c_str(), "wb"));
    if (!out) {
        error = "cannot write " + outPath;
        return false;
    }
    FxHostOptions hostOptions;
    hostOptions.sampleRate = options.sampleRate;
    FxHost host(hostOptions);
    if (!host.load(plugin)) {
        error = "cannot load " + plugin;
        return false;
    }
    host.init();
    const int32_t assignment = startAssignment(host, kRoute, options);
    if (assignment < 0) {
        host.shutdown();
        error = "the plug-in refused " + options.blockSource;
        return false;
    }

    std::vector<int32_t> buffer(kHostBufferBytes / sizeof(int32_t));
    bool written = true;
    size_t frames;
    const size_t framesPerBuffer = static_cast<size_t>(options.framesPerBuffer());
    for (double t0 = secondsNow();
         written && (frames = fread(buffer.data(), kFrameBytes, framesPerBuffer, in.get())) > 0;
         t0 = secondsNow()) {
        const double t1 = secondsNow();
        counts.reading += t1 - t0;
        counts.framesIn += static_cast<int64_t>(frames);
        ++counts.buffers;
        const int32_t bytes = host.process(assignment, buffer.data(), static_cast<int32_t>(frames) * kFrameBytes);
        counts.processing += secondsNow() - t1;
        written = writeFrames(out.get(), buffer.data(), bytes, counts);
    }
    if (written) {
        const double t0 = secondsNow();
        const std::vector<int32_t> tail = stopAndDrain(host, assignment);
        counts.draining = secondsNow() - t0;
        written = writeFrames(out.get(), tail.data(), static_cast<int32_t>(tail.size() * 4), counts);
    }
    host.shutdown();
    if (!written || fflush(out.get()) != 0) {
        error = "cannot write " + outPath;
        return false;
    }
    return true;
}

double conversionSeconds(int64_t framesIn, int64_t framesOut) {
    constexpr int32_t kPiece = kHostBufferBytes / kFrameBytes;
    std::vector<int32_t> samples(2 * kPiece, 1 << 20);
    std::vector<float> floats(2 * kPiece);
    const double t0 = secondsNow();
    for (int64_t done = 0; done < framesIn; done += kPiece)
        samplesToFloats(samples.data(), floats.data(), 2 * static_cast<int32_t>(std::min<int64_t>(kPiece, framesIn - done)));
    for (int64_t done = 0; done < framesOut; done += kPiece)
        floatsToSamples(floats.data(), samples.data(), 2 * static_cast<int32_t>(std::min<int64_t>(kPiece, framesOut - done)));
    return secondsNow() - t0;
}
