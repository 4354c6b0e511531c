#pragma once
// Module-wide state set up by FxInit and released by message 1. One instance
// per process: the host loads the module once.
#include <windows.h>

#include <cstdint>

#include "host/assignments.h"
#include "host/fxhostblock.h"

extern HINSTANCE moduleInstance;  // recorded when the module is attached
extern FxHostBlock* hostBlock;    // kept from FxInit on

// Copies of host values taken at FxInit; messages 13 and 14 update the last two.
extern HWND hostWindow;
extern HFONT hostFont;
extern int32_t pluginId;
extern uint32_t firstReturnRoute;
extern uint32_t firstOutputRoute;
extern int32_t sampleRate;
extern int32_t hostAudioSetting;

extern int32_t screenWidth;
extern int32_t screenHeight;
extern int32_t hostRunMode;  // runMode of message 2, 0 after message 3
// From message 1 until the next FxInit: nothing begun before it goes on.
extern bool moduleShutDown;
// A use of a slot is over: the slot was freed, or the module shut down, since.
inline bool useEnded(const AssignmentUse& use) { return freedSince(use) || moduleShutDown; }

constexpr int kPathChars = 260;  // MAX_PATH, NUL included
// Empty when the module's path leaves no room for them: the commands that use them then do nothing.
extern char moduleFolder[kPathChars];
extern char presetFolder[kPathChars];
extern char helpFilePath[kPathChars];

constexpr char kModuleSubfolder[] = "clwm\\";
constexpr char kHelpFileName[] = "clwm.hlp";

// Rates SoundTouch accepts; others from the host keep the rate in force.
constexpr int32_t kLowestSampleRate = 1;
constexpr int32_t kHighestSampleRate = 192000;
constexpr int32_t kFallbackSampleRate = 44100;
inline bool isUsableSampleRate(int32_t rate) {
    return rate >= kLowestSampleRate && rate <= kHighestSampleRate;
}

// The folder part of a module file name with a trailing backslash, into a
// buffer of `size` characters. Returns false, leaving "", when it does not fit.
bool makeModuleFolder(const char* fileName, char* folder, int size);
// moduleFolder, presetFolder and helpFilePath from the module's file name.
void deriveModuleFolders(const char* fileName);

// Synchronous send of "SawFxExecuteFunction" to the host window; the answer is ignored.
// Never called while panelLock or engineMutex is held.
void notifyHost(int32_t code, LPARAM lParam = 0);
void registerNotifyMessage();

// Modal warning without owner window, as the assignment messages show it.
void showWarning(const char* text, UINT flags);
constexpr UINT kAssignmentWarningFlags = MB_OK | MB_ICONWARNING | MB_TASKMODAL | MB_TOPMOST;  // 0x42030
