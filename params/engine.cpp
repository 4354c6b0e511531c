#include "params/engine.h"

#include <cmath>

#include "host/messages.h"
#include "host/module.h"
#include "panel/panel.h"

using soundtouch::SoundTouch;

SoundTouch engines[kAssignmentCount];
HANDLE engineMutex;
#ifdef CLWM_TEST_HOOKS
EngineCallObserver engineCallObserver;
uint32_t engineMutexHolds;
#endif

namespace {

constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kOneTwelvehundredth = 1.0 / 1200.0;
constexpr float kHundredth = 0.01f;
constexpr int kStereo = 2;

#ifdef CLWM_TEST_HOOKS
void observe(int32_t i, EngineOp op, double value = 0.0, int32_t setting = 0) {
    if (engineCallObserver) engineCallObserver(EngineCall{i, op, setting, value});
}
#else
void observe(int32_t, EngineOp, double = 0.0, int32_t = 0) {}
#endif

void setPitch(int32_t i, float ratio) {
    observe(i, EngineOp::Pitch, ratio);
    engines[i].setPitch(ratio);
}

void setTempoChange(int32_t i, float change) {
    observe(i, EngineOp::TempoChange, change);
    engines[i].setTempoChange(change);
}

void setRateChange(int32_t i, float change) {
    observe(i, EngineOp::RateChange, change);
    engines[i].setRateChange(change);
}

// Settings are written only when they differ: the time-stretch parameters
// reallocate and zero the overlap buffer, and the anti-alias switch clears
// the rate transposer, so rewriting them on a playing engine would drop
// samples and insert silence.
void ensureSetting(int32_t i, int setting, int value) {
    if (engines[i].getSetting(setting) == value) return;
    observe(i, EngineOp::Setting, value, setting);
    engines[i].setSetting(setting, value);
}

void applyPitch(int32_t i) { setPitch(i, pitchRatio(appliedSemitones[i], appliedCents[i])); }

void configureEngine(int32_t i) {
    const ParamSet& params = liveParams[i];
    SoundTouch& engine = engines[i];
    observe(i, EngineOp::SampleRate, sampleRate);
    engine.setSampleRate(static_cast<uint32_t>(sampleRate));
    ensureSetting(i, SETTING_SEQUENCE_MS, kSequenceMs);
    ensureSetting(i, SETTING_SEEKWINDOW_MS, kSeekWindowMs);
    ensureSetting(i, SETTING_OVERLAP_MS, kOverlapMs);
    observe(i, EngineOp::Channels, kStereo);
    engine.setChannels(kStereo);
    ensureSetting(i, SETTING_USE_QUICKSEEK, 0);
    // The length first: switching the filter pads the transposer with silence sized from it.
    ensureSetting(i, SETTING_AA_FILTER_LENGTH, kAaFilterLength);
    ensureSetting(i, SETTING_USE_AA_FILTER, 1);
    appliedSemitones[i] = signedSemitones(params.semitones);
    appliedCents[i] = signedCents(params.cents);
    applyPitch(i);
    setTempoChange(i, percentChange(params.tempo));
    setRateChange(i, percentChange(params.speed));
}

void applyOneParam(int32_t i, int32_t n) {
    const ParamSet& params = liveParams[i];
    switch (n) {
    case kParamSemitones:
        appliedSemitones[i] = signedSemitones(params.semitones);
        applyPitch(i);
        break;
    case kParamCents:
        appliedCents[i] = signedCents(params.cents);
        applyPitch(i);
        break;
    case kParamTempo:
        setTempoChange(i, percentChange(params.tempo));
        break;
    case kParamSpeed:
        setRateChange(i, percentChange(params.speed));
        break;
    default:  // bypass never reaches the engine
        break;
    }
}

}  // namespace

void createEngineMutex() { engineMutex = CreateMutexA(nullptr, FALSE, kEngineMutexName); }

void closeEngineMutex() {
    CloseHandle(engineMutex);
    engineMutex = nullptr;
}

EngineLock::EngineLock() {
    EnterCriticalSection(&panelLock);
    WaitForSingleObject(engineMutex, INFINITE);
}

EngineLock::~EngineLock() {
    ReleaseMutex(engineMutex);
    LeaveCriticalSection(&panelLock);
}

float pitchRatio(int32_t semitones, int32_t cents) {
    return static_cast<float>(std::pow(2.0, semitones * kOneTwelfth + cents * kOneTwelvehundredth));
}

float percentChange(int32_t hundredths) {
    return static_cast<float>(static_cast<double>(hundredths) * static_cast<double>(kHundredth) - 100.0);
}

// Host message thread: host messages and the panel's edits, which run on it.
// Takes panelLock then engineMutex; notifies only after both are released.
void applyParams(int32_t assignment, int32_t which) {
    if (which == -1) {
        EngineLock lock;
        configureEngine(assignment);
        return;
    }
    {
        EngineLock lock;
        applyOneParam(assignment, which);
    }
    notifyHost(kNotifyParamChanged);
}

// Host message thread (message 2).
void clearAndConfigureEngine(int32_t assignment) {
    EngineLock lock;
    observe(assignment, EngineOp::Clear);
    engines[assignment].clear();
    configureEngine(assignment);
}

// Host message thread (message 3).
void flushEngine(int32_t assignment) {
    EngineLock lock;
    observe(assignment, EngineOp::Flush);
    engines[assignment].flush();
}

void enginePutSamples(int32_t assignment, const float* samples, uint32_t frames) {
    engines[assignment].putSamples(samples, frames);
}

uint32_t engineReceiveSamples(int32_t assignment, float* samples, uint32_t maxFrames) {
    return engines[assignment].receiveSamples(samples, maxFrames);
}
