#include "params/engine.h"

#include <cmath>
#include <new>
#include <utility>

#include "host/audio.h"
#include "host/messages.h"
#include "host/module.h"
#include "panel/panel.h"

using soundtouch::SoundTouch;

namespace {
// The assignments' engines and the spare, in the order engines[] first holds them.
SoundTouch engineStore[kAssignmentCount + 1];
bool storeSized[kAssignmentCount + 1];  // by place in engineStore

// The engine no assignment uses: only the message thread touches it.
SoundTouch* spareEngine = &engineStore[kAssignmentCount];

bool isSized(const SoundTouch* engine) { return storeSized[engine - engineStore]; }

// Dynamic initialisation, at load: before FxInit, hence before any call.
struct FirstPlaces {
    explicit FirstPlaces(SoundTouch** table) {
        for (int32_t i = 0; i < kAssignmentCount; ++i) table[i] = &engineStore[i];
    }
};
}  // namespace

SoundTouch* engines[kAssignmentCount];
namespace {
const FirstPlaces firstPlaces(engines);
}
HANDLE engineMutex;
#ifdef CLWM_TEST_HOOKS
EngineCallObserver engineCallObserver;
uint32_t engineMutexHolds;
#endif

namespace {

// What an engine hands back in one step of a piece, per assignment.
alignas(16) float pieceOut[kAssignmentCount][kPieceFrames * 2];
// What sizing takes back and throws away (host message thread).
alignas(16) float sizingOut[kPieceFrames * 2];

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
    engines[i]->setPitch(ratio);
}

void setTempoChange(int32_t i, float change) {
    observe(i, EngineOp::TempoChange, change);
    engines[i]->setTempoChange(change);
}

void setRateChange(int32_t i, float change) {
    observe(i, EngineOp::RateChange, change);
    engines[i]->setRateChange(change);
}

// Settings are written only when they differ: the time-stretch parameters
// reallocate and zero the overlap buffer, and the anti-alias switch clears
// the rate transposer, so rewriting them on a playing engine would drop
// samples and insert silence.
// `observedAs`: the assignment whose engine this is, or -1 for the spare.
void ensureSetting(SoundTouch& engine, int32_t observedAs, int setting, int value) {
    if (engine.getSetting(setting) == value) return;
    if (observedAs >= 0) observe(observedAs, EngineOp::Setting, value, setting);
    engine.setSetting(setting, value);
}

// What every engine plays with, whatever the parameters; after the rate,
// which the time-stretch's settings are measured in.
void setFixedSettings(SoundTouch& engine, int32_t observedAs) {
    ensureSetting(engine, observedAs, SETTING_SEQUENCE_MS, kSequenceMs);
    ensureSetting(engine, observedAs, SETTING_SEEKWINDOW_MS, kSeekWindowMs);
    ensureSetting(engine, observedAs, SETTING_OVERLAP_MS, kOverlapMs);
    if (observedAs >= 0) observe(observedAs, EngineOp::Channels, kStereo);
    engine.setChannels(kStereo);
    ensureSetting(engine, observedAs, SETTING_USE_QUICKSEEK, 0);
    // The length first: switching the filter pads the transposer with silence sized from it.
    ensureSetting(engine, observedAs, SETTING_AA_FILTER_LENGTH, kAaFilterLength);
    ensureSetting(engine, observedAs, SETTING_USE_AA_FILTER, 1);
}

// A new tempo, pitch or rate hands what waits in the time-stretch's input to
// the new setting at once, and the next put works it all off: a put of no
// frames does that here, on the message thread, where the engine may grow,
// rather than on the audio thread. SoundTouch's output does not depend on
// how its input is divided among puts.
void settle(int32_t i) { engines[i]->putSamples(pieceOut[i], 0); }

void applyPitch(int32_t i) { setPitch(i, pitchRatio(appliedSemitones[i], appliedCents[i])); }

void configureEngine(int32_t i) {
    const ParamSet& params = liveParams[i];
    SoundTouch& engine = *engines[i];
    observe(i, EngineOp::SampleRate, sampleRate);
    engine.setSampleRate(static_cast<uint32_t>(sampleRate));
    setFixedSettings(engine, i);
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
        settle(assignment);
        return;
    }
    {
        EngineLock lock;
        applyOneParam(assignment, which);
        settle(assignment);
    }
    notifyHost(kNotifyParamChanged);
}

// Host message thread (message 2).
void clearAndConfigureEngine(int32_t assignment) {
    EngineLock lock;
    observe(assignment, EngineOp::Clear);
    engines[assignment]->clear();
    configureEngine(assignment);
}

// Host message thread (message 3).
void flushEngine(int32_t assignment) {
    EngineLock lock;
    observe(assignment, EngineOp::Flush);
    engines[assignment]->flush();
}

namespace {

// Hands what the engine has ready to `sink` through `out` (a piece's room),
// at most `room` frames.
int32_t drainEngine(SoundTouch& engine, float* out, int32_t room, EngineSink sink, void* context) {
    int32_t taken = 0;
    while (taken < room) {
        const int32_t wanted = room - taken < kPieceFrames ? room - taken : kPieceFrames;
        const int32_t got = static_cast<int32_t>(engine.receiveSamples(out, static_cast<uint32_t>(wanted)));
        if (got > 0) sink(context, out, got);
        taken += got;
        if (got < wanted) break;
    }
    return taken;
}

void discard(void*, const float*, int32_t) {}

// The settings whose combinations bound every buffer of the engine: the
// ends of pitch, tempo and speed, at the highest rate the host may set
// (message 13 may raise it at any time), where the time-stretch's sequences
// are longest.
struct SizingCorner {
    int32_t semitones, cents, tempo, speed;  // signed; hundredths of a percent
};
constexpr SizingCorner kSizingCorners[] = {
    {-12, -100, 5000, 5000}, {-12, -100, 20000, 5000}, {-12, -100, 5000, 20000}, {-12, -100, 20000, 20000},
    {12, 100, 5000, 5000},   {12, 100, 20000, 5000},   {12, 100, 5000, 20000},   {12, 100, 20000, 20000},
};
// The time-stretch at its highest tempo, its input fed fastest.
constexpr SizingCorner kFastestStretch = {-12, -100, 20000, 5000};
// The slowest, four times the frames out, with the rate transposer last and first.
constexpr SizingCorner kSlowestTransposerLast = {12, 100, 5000, 5000};
constexpr SizingCorner kSlowestTransposerFirst = {-12, -100, 5000, 5000};
constexpr int32_t kSizingPieces = 4;
// Output a host may leave waiting: a buffer's, what a change of setting
// works off at once (on the message thread), and lumps of whole sequences.
constexpr uint32_t kWaitingFrames = 131072;

// Silence to put: two pieces, or a piece and the steps below.
float silence[kPieceFrames * 2 * 2];

// The quick seek finds other overlaps, but every amount the buffers hold is
// the same, and it costs a tenth; the configuration after sizing turns it off.
void setCorner(SoundTouch& engine, const SizingCorner& c) {
    engine.setSampleRate(static_cast<uint32_t>(kHighestSampleRate));
    setFixedSettings(engine, -1);
    engine.setSetting(SETTING_USE_QUICKSEEK, 1);
    engine.setPitch(pitchRatio(c.semitones, c.cents));
    engine.setTempoChange(percentChange(c.tempo));
    engine.setRateChange(percentChange(c.speed));
}

// A few frames at a time, the time-stretch's input rises to just short of
// what one of its sequences needs; a piece on top of that is the fullest it
// can be. How full it is when a piece arrives depends on what came before,
// so that playing alone may never reach it.
constexpr uint32_t kStepFrames = 16;
constexpr uint32_t kMostSteps = 100000;

void fillStretchInput(SoundTouch& engine) {
    setCorner(engine, kFastestStretch);
    uint32_t fullest = 0, steps = 0;
    // Up to the first sequence, then back up to within a step of that height.
    for (bool rising = true; steps < kMostSteps; ++steps) {
        const uint32_t before = engine.numUnprocessedSamples();
        engine.putSamples(silence, kStepFrames);
        const uint32_t after = engine.numUnprocessedSamples();
        if (after < before) rising = false;
        else if (rising) fullest = after;
        else if (after + (after - before) > fullest) break;
    }
    engine.putSamples(silence, kPieceFrames + kStepFrames);
    engine.clear();
}

// Plays the audio path's pattern at one corner, pieces each followed by a
// take-back of up to a host buffer (kWorkFrames). A piece may complete one
// sequence of the time-stretch more or fewer by what came before; a put of
// two pieces completes at least as many as any one piece can. That matters
// where the rate transposer comes after the time-stretch (pitch up) and takes
// its sequences whole; before it, the transposer's own buffers take a fixed
// share of each piece.
void playCorner(SoundTouch& engine, const SizingCorner& c) {
    setCorner(engine, c);
    for (int32_t k = 0; k < kSizingPieces; ++k) {
        engine.putSamples(silence, static_cast<uint32_t>(kPieceFrames));
        drainEngine(engine, sizingOut, kWorkFrames, discard, nullptr);
    }
    if (c.semitones > 0) {
        engine.putSamples(silence, static_cast<uint32_t>(2 * kPieceFrames));
        drainEngine(engine, sizingOut, kWorkFrames, discard, nullptr);
    }
    engine.clear();
}

// The engine hands back from the rate transposer's buffer or the
// time-stretch's, by the rate: the one fills at the slowest setting, and a
// setting that puts the transposer first moves what it holds to the other.
void fillWaitingOutput(SoundTouch& engine) {
    setCorner(engine, kSlowestTransposerLast);
    while (engine.numSamples() < kWaitingFrames) engine.putSamples(silence, static_cast<uint32_t>(kPieceFrames));
    setCorner(engine, kSlowestTransposerFirst);
    engine.clear();
}

// The engine's buffers grown; its calls here are not observed: they leave no
// setting or content behind, and the configuration that follows sets them all.
// The time-stretch's input first: its largest buffer, grown before the
// others, lies apart from them. Grown last, after the corners, it cost a
// single engine 3 % at speed 200 against raw SoundTouch, by placement alone
// (the output was the same to the bit).
void sizeEngineBuffers(SoundTouch& engine) {
    fillStretchInput(engine);
    for (const SizingCorner& c : kSizingCorners) playCorner(engine, c);
    fillWaitingOutput(engine);
    engine.setSetting(SETTING_USE_QUICKSEEK, 0);
}

// Host message thread, no lock: the spare is out of every other thread's reach.
void sizeSpareEngine() {
    if (isSized(spareEngine)) return;
    sizeEngineBuffers(*spareEngine);
    storeSized[spareEngine - engineStore] = true;
}

}  // namespace

// Host audio thread, under engineMutex.
int32_t engineProcessPieces(int32_t assignment, const float* samples, int32_t frames, int32_t room, EngineSink sink,
                            void* context) {
    SoundTouch& engine = *engines[assignment];
    int32_t handed = 0;
    for (int32_t done = 0; done < frames; done += kPieceFrames) {
        const int32_t piece = frames - done < kPieceFrames ? frames - done : kPieceFrames;
        engine.putSamples(samples + 2 * done, static_cast<uint32_t>(piece));
        handed += drainEngine(engine, pieceOut[assignment], room - handed, sink, context);
    }
    if (frames == 0) handed = drainEngine(engine, pieceOut[assignment], room, sink, context);
    return handed;
}

// Host message thread.
void prepareEngine(int32_t assignment) {
    if (!isSized(engines[assignment])) {
        sizeSpareEngine();
        EngineLock lock;
        std::swap(engines[assignment], spareEngine);
    }
    applyParams(assignment, -1);
}

#ifdef CLWM_TEST_HOOKS
void remakeEngines() {
    for (int32_t k = 0; k <= kAssignmentCount; ++k) {
        engineStore[k].~SoundTouch();
        new (&engineStore[k]) SoundTouch();
        storeSized[k] = false;
    }
    for (int32_t i = 0; i < kAssignmentCount; ++i) engines[i] = &engineStore[i];
    spareEngine = &engineStore[kAssignmentCount];
}
#endif
