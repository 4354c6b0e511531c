#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fxhost/options.h"

class FxHost;
class FrameReader;
class FrameWriter;
class ProgressLine;

// Message 8 for a mixer strip on `route`, one message 104 for each parameter
// that differs from its default (it sets and applies the value live, as a
// host's automation playback does), then message 2. Returns the assignment.
int32_t startAssignment(FxHost& host, int32_t route, const PluginSettings& settings);
// As above with the options' settings block, when there is one, restored by
// message 10 in place of the messages 104. -1 when the plug-in refused it
// (the slot is then removed again, by message 9).
int32_t startAssignment(FxHost& host, int32_t route, const RenderOptions& options);

// Message 3, then buffers holding less than a frame, which feed nothing and
// take back what the engine has ready, until it has nothing more (a bypassed
// buffer comes back as it went in, less than a frame, which also ends it).
std::vector<int32_t> stopAndDrain(FxHost& host, int32_t assignment);

// The status of a render that Ctrl+C stopped, as a shell gives it.
constexpr int kInterruptedStatus = 130;
// Installs the console control handler under which Ctrl+C stops a render:
// reading ends, OUT's temporary is removed and renderFrames fails with
// "interrupted" (renderInterrupted() then true). A render still running
// 1.5 s later is ended by the handler, with that status.
void stopRenderOnInterrupt();
bool renderInterrupted();

struct RenderCounts {
    int64_t framesIn = 0;
    int64_t framesOut = 0;
    int64_t buffers = 0;
    // Where the time went, in seconds: waiting for input, in FxProcessBuffer,
    // writing output, and the drain after message 3.
    double reading = 0, processing = 0, writing = 0, draining = 0;
};

// Seconds that the audio path's two sample conversions take for that many
// frames in and out, measured on this machine apart from the engine.
double conversionSeconds(int64_t framesIn, int64_t framesOut);

// Plays the input through a fresh assignment of `host`, a plug-in loaded and
// initialised, as a host plays a track, and writes what comes back; a cycle
// of its own, so that nothing of one render reaches the next on the same
// host: message 13 when the input's rate is not the host's, message 8, the
// settings, message 2, the buffers, message 3 and the drain, message 9.
// `progress`, when given, follows the input.
bool renderFrames(FxHost& host, FrameReader& in, FrameWriter& out, const RenderOptions& options,
                  RenderCounts& counts, std::string& error, ProgressLine* progress = nullptr);
// The same on the plug-in loaded for this render alone.
bool renderFrames(const std::string& plugin, FrameReader& in, FrameWriter& out, const RenderOptions& options,
                  RenderCounts& counts, std::string& error, ProgressLine* progress = nullptr);
// The same from a file of raw little-endian stereo 32-bit frames to another.
bool renderFile(const std::string& plugin, const std::string& inPath, const std::string& outPath,
                const RenderOptions& options, RenderCounts& counts, std::string& error);
