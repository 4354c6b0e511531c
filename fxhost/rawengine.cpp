/*
 * Runs stereo frames of 32-bit samples through a SoundTouch engine in place, converting them to
 * floats and back. start comes before process, since it gives the engine its rate, channels and
 * settings. Each process call puts its input and takes what is ready; flush pushes out the rest
 * for a later process call to collect. One float buffer serves both directions.
 */
#include "fxhost/rawengine.h"

#include <cmath>

#include "host/samples.h"

// The reference mirrors the plug-in's arithmetic and settings on its own,
// so that a fault in the plug-in's copy cannot hide in a shared one.
namespace {
float pitchRatio(int32_t semitoneIndex, int32_t centIndex) {
    // Indices 12 and 100 mean no change, a ratio of 1; 24 and 200 give 2^(13/12), about 2.119.
    const double s = semitoneIndex - 12, c = centIndex - 100;
    return static_cast<float>(std::pow(2.0, s * (1.0 / 12.0) + c * (1.0 / 1200.0)));
}

float percentChange(int32_t hundredths) {
    // The float 0.01 widened to double lies slightly below 0.01, so 10000 gives about -0.0000022,
    // not 0.
    return static_cast<float>(static_cast<double>(hundredths) * static_cast<double>(0.01f) - 100.0);
}

void ensureSetting(soundtouch::SoundTouch& engine, int setting, int value) {
    if (engine.getSetting(setting) != value) engine.setSetting(setting, value);
}
}  // namespace

RawEngine::RawEngine() : work_(kFrameSamples * kWorkFrames), mutex_(CreateMutexA(nullptr, FALSE, "MYMUTEX")) {}

RawEngine::~RawEngine() { CloseHandle(mutex_); }

void RawEngine::configure(int32_t sampleRate, const PluginSettings& settings) {
    engine_.setSampleRate(static_cast<uint32_t>(sampleRate));
    ensureSetting(engine_, SETTING_SEQUENCE_MS, 82);
    ensureSetting(engine_, SETTING_SEEKWINDOW_MS, 14);
    ensureSetting(engine_, SETTING_OVERLAP_MS, 12);
    engine_.setChannels(2);
    ensureSetting(engine_, SETTING_USE_QUICKSEEK, 0);
    ensureSetting(engine_, SETTING_AA_FILTER_LENGTH, 32);
    ensureSetting(engine_, SETTING_USE_AA_FILTER, 1);
    engine_.setPitch(pitchRatio(settings.semitones, settings.cents));
    engine_.setTempoChange(percentChange(settings.tempo));
    engine_.setRateChange(percentChange(settings.speed));
}

void RawEngine::start(int32_t sampleRate, const PluginSettings& settings) {
    configure(sampleRate, PluginSettings());
    engine_.clear();
    configure(sampleRate, settings);
}

int32_t RawEngine::process(int32_t* buffer, int32_t frames) {
    // The host contract: a buffer takes back kWorkFrames, or as many as it brought.
    const int32_t limit = frames > kWorkFrames ? frames : kWorkFrames;
    if (work_.size() < static_cast<size_t>(kFrameSamples * limit)) work_.resize(static_cast<size_t>(kFrameSamples * limit));
    int32_t received = 0;
    int32_t done = 0;
    // The body runs once even for 0 frames, so that such a call still collects output; 50000
    // frames go in as 20480, 20480 and 9040.
    do {
        const int32_t piece = frames - done < kWorkFrames ? frames - done : kWorkFrames;
        samplesToFloats(buffer + 2 * done, work_.data(), 2 * piece);
        WaitForSingleObject(mutex_, INFINITE);
        engine_.putSamples(work_.data(), static_cast<uint32_t>(piece));
        done += piece;
        // Taken once, under the last piece's hold of the mutex; output beyond limit stays in the
        // engine for the next call.
        if (done == frames) received = static_cast<int32_t>(engine_.receiveSamples(work_.data(), limit));
        ReleaseMutex(mutex_);
    } while (done < frames);
    floatsToSamples(work_.data(), buffer, 2 * received);
    return received;
}

void RawEngine::flush() { engine_.flush(); }
