#pragma once
// The 16 SoundTouch engines and the one place that configures them.
#include <windows.h>

#include <SoundTouch.h>

#include <cstdint>

#include "params/paramset.h"

// Engine i serves assignment i. The engines (one more than the assignments:
// the spare, see prepareEngine) are constructed when the module is loaded and
// destroyed when it is unloaded; the table changes only under both locks.
extern soundtouch::SoundTouch* engines[kAssignmentCount];

// engineMutex ("MYMUTEX", shared by every instance under one logon)
// serialises engine changes with the audio path. Engine changes take
// panelLock (panel/panel.h) first, in the one order every holder of both keeps.
extern HANDLE engineMutex;
constexpr char kEngineMutexName[] = "MYMUTEX";

void createEngineMutex();  // FxInit
void closeEngineMutex();   // message 1, last: a host that loads and unloads the module leaks no handle

// Takes panelLock then engineMutex, releases them in reverse, also on unwind.
struct EngineLock {
    EngineLock();
    ~EngineLock();
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;
};

// The engine's settings that the plug-in relies on.
constexpr int kSequenceMs = 82;
constexpr int kSeekWindowMs = 14;
constexpr int kOverlapMs = 12;
constexpr int kAaFilterLength = 32;

// What is passed to the engine for the parameters.
float pitchRatio(int32_t semitones, int32_t cents);  // signed values
float percentChange(int32_t hundredths);             // tempo and speed

// which = -1: full configuration of engine i from liveParams[i], without
// notification. which = 0..4: that parameter under both locks, then notifyHost(23).
void applyParams(int32_t assignment, int32_t which);

// Message 2 and 3 operations, under both locks.
void clearAndConfigureEngine(int32_t assignment);
void flushEngine(int32_t assignment);

// Every call that changes an engine's settings or contents, as the white-box tests see it.
enum class EngineOp { SampleRate, Channels, Setting, Pitch, TempoChange, RateChange, Clear, Flush };
struct EngineCall {
    int32_t engine;
    EngineOp op;
    int32_t setting;  // SETTING_... for EngineOp::Setting
    double value;
};
using EngineCallObserver = void (*)(const EngineCall&);

// The audio path feeds an engine in pieces of at most this many frames and
// takes back what is ready after each: the engine's own buffers then never
// hold more than a piece's work beyond their standing fill, so that they can
// be sized once, ahead, and the audio thread never calls the allocator.
constexpr int32_t kPieceFrames = 4096;

// Where frames taken back go, in order.
using EngineSink = void (*)(void* context, const float* samples, int32_t frames);

// The audio path's engine call; the caller holds engineMutex. Puts `frames`
// in pieces, after each handing at most `room` frames in all to `sink`;
// returns the frames handed over.
int32_t engineProcessPieces(int32_t assignment, const float* samples, int32_t frames, int32_t room, EngineSink sink,
                            void* context);

// Host message thread: the one way an assignment's engine is readied to
// play, for every path that puts a slot in use or restores it (messages 8 and
// 10, the repair of message 6). The engine gets buffers grown, for life, to
// what the audio path's pieces can need at any setting and rate, then its
// configuration in full (applyParams(i, -1)). The growing is done on the
// spare engine, which no audio call can reach, with no lock held; the sized
// spare then takes the assignment's place in `engines` under both locks, and
// the engine it replaces becomes the spare, grown when next needed. So the
// audio thread waits no longer for this than for a setting change. Capacity
// survives clear(), and a cleared, reconfigured engine plays as a fresh one.
void prepareEngine(int32_t assignment);

#ifdef CLWM_TEST_HOOKS
// Test hooks, in the white-box build only: the shipped DLL carries none.
extern EngineCallObserver engineCallObserver;  // null unless a test records
// Every hold of engineMutex taken through EngineMutexLock, by any thread,
// counted under the mutex: each one is a round trip to the Wine server.
extern uint32_t engineMutexHolds;
inline void countEngineMutexHold() { ++engineMutexHolds; }
// Every engine and the spare made anew, as when the module is loaded, their
// buffers ungrown. Only while no other thread uses them.
void remakeEngines();
#else
inline void countEngineMutexHold() {}
#endif

// engineMutex alone, for the audio path: no time-out, released on unwind.
struct EngineMutexLock {
    EngineMutexLock() {
        WaitForSingleObject(engineMutex, INFINITE);
        countEngineMutexHold();
    }
    ~EngineMutexLock() { ReleaseMutex(engineMutex); }
    EngineMutexLock(const EngineMutexLock&) = delete;
    EngineMutexLock& operator=(const EngineMutexLock&) = delete;
};
