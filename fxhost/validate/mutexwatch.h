#pragma once
// The time a loaded plug-in spends waiting for its mutexes and holding them,
// per thread. The host wraps what the plug-in imports: its import table's
// entries for the mutex calls are pointed at timing wrappers after loading.
// Only handles that CreateMutex or OpenMutex gave the plug-in count; its
// waits for events, threads and the runtime's own objects pass through.
#include <windows.h>

#include <string>

// Patches `module`'s import table; false when it imports none of the calls.
bool watchMutexes(HMODULE module);

// The calling thread's running totals since it first touched a mutex.
struct MutexTimes {
    double waitMs = 0;     // inside the wait calls for a watched mutex
    double holdMs = 0;     // from an acquisition to its last release, holds closed so far
    long acquisitions = 0;
    long waited = 0;       // acquisitions that did not succeed at once
};
MutexTimes mutexTimes();

// Acquisitions by every thread since the program started.
long mutexAcquisitions();

// What the calling thread is doing, named for its longest hold (a string
// that lives as long as the program, such as a literal).
void setMutexActivity(const char* what);
// The calling thread's longest hold and the activity it began in.
double longestMutexHoldMs(const char** activity);
void resetLongestMutexHold();
// Who holds a watched mutex now, for a report of a thread that stopped:
// "thread N, since ACTIVITY", or "nobody".
std::string mutexHolders();
