#include "fxhost/render.h"

#include <cstdio>
#include <vector>

#include "host/messages.h"
#include "fxhost/audiofile.h"
#include "fxhost/fxhost.h"
#include "fxhost/progress.h"
#include "fxhost/settingsfile.h"

namespace {
constexpr int32_t kHostTag = 4;
constexpr int32_t kRoute = 1;
constexpr int32_t kFrameBytes = 8;

bool writeFrames(FrameWriter& out, const int32_t* buffer, int32_t bytes, RenderCounts& counts) {
    counts.framesOut += bytes / kFrameBytes;
    return out.write(buffer, static_cast<size_t>(bytes / kFrameBytes));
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
    const int32_t assignment = startAssignment(host, kRoute, options);
    if (assignment < 0) {
        host.shutdown();
        error = "the plug-in refused " + options.blockSource;
        return false;
    }

    std::vector<int32_t> buffer(kHostBufferBytes / sizeof(int32_t));
    bool written = true;
    size_t frames;
    while (written && (frames = in.read(buffer.data(), static_cast<size_t>(options.blockFrames))) > 0) {
        counts.framesIn += static_cast<int64_t>(frames);
        const int32_t bytes = host.process(assignment, buffer.data(), static_cast<int32_t>(frames) * kFrameBytes);
        written = writeFrames(out, buffer.data(), bytes, counts);
        if (progress) progress->update(counts.framesIn);
    }
    if (written) {
        const std::vector<int32_t> tail = stopAndDrain(host, assignment);
        written = writeFrames(out, tail.data(), static_cast<int32_t>(tail.size() * 4), counts);
    }
    host.shutdown();
    if (progress) progress->finish();
    if (!out.close() || !written) {
        error = out.error().empty() ? "cannot write " + out.path() : out.error();
        return false;
    }
    return true;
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
