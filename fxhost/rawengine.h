#pragma once
// A SoundTouch engine driven directly, with the settings, call order, sample
// conversions and named mutex of the plug-in: the reference the plug-in's
// output and speed are measured against.
#include <windows.h>

#include <SoundTouch.h>

#include <cstdint>
#include <vector>

#include "fxhost/options.h"


class RawEngine {
public:
    RawEngine();
    ~RawEngine();
    RawEngine(const RawEngine&) = delete;
    RawEngine& operator=(const RawEngine&) = delete;

    // As FxInit configures an engine, then as message 2 clears and configures it.
    void start(int32_t sampleRate, const PluginSettings& settings);
    // Processes `frames` stereo frames in place, as FxProcessBuffer does; returns the
    // frames written back. `buffer` holds kWorkFrames frames, or `frames` if more.
    int32_t process(int32_t* buffer, int32_t frames);
    void flush();

    soundtouch::SoundTouch& engine() { return engine_; }
    // The engine's float output of the last process call, before conversion.
    const float* lastOutput() const { return work_.data(); }

private:
    void configure(int32_t sampleRate, const PluginSettings& settings);

    soundtouch::SoundTouch engine_;
    std::vector<float> work_;
    HANDLE mutex_;
};
