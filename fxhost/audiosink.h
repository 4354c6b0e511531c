#pragma once
// Where the player's frames go: the waveOut device, or a file written as fast
// as a device of the same queue would take it. Both are used by the audio
// thread only; fill() may be read from any thread.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Appends frames; blocks while the queue is full, unless `stop` is set.
    virtual bool write(const int32_t* frames, int32_t count, volatile LONG& stop) = 0;
    // Hands over the part-filled buffer; with `playOut`, waits until all has played.
    virtual bool finish(bool playOut) = 0;
    // Why the frames did not all arrive where they go; empty when they did.
    virtual std::string error() const { return ""; }
    // Buffers queued and not yet played, 0 to kPlayerQueueBuffers.
    LONG fill() const { return fill_; }

protected:
    volatile LONG fill_ = 0;
};

// The waveOut devices' names, in the order of their numbers (what --device takes).
std::vector<std::string> waveOutDeviceNames();
// 16-bit stereo PCM on waveOut device `device` (WAVE_MAPPER for the default).
std::unique_ptr<AudioSink> openDeviceSink(UINT device, int32_t sampleRate, std::string& error);
class FrameReader;
struct OutputChoice;
// Into `path`, as render writes it from `input` (a WAV by its name, or the
// plug-in's own stereo 32-bit frames), flushed per buffer.
std::unique_ptr<AudioSink> openFileSink(const std::string& path, const OutputChoice& choice, const FrameReader& input,
                                        int32_t sampleRate, std::string& error);
