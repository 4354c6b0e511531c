#pragma once
// The time a loaded plug-in spends waiting for its mutexes and holding them,
// per thread. The host wraps what the plug-in imports: its import table's
// entries for the mutex calls are pointed at timing wrappers after loading.
// Only handles that CreateMutex or OpenMutex gave the plug-in count; its
// waits for events, threads and the runtime's own objects pass through.
// The same patching counts the plug-in's calls of the allocator: the C
// runtime's malloc, calloc, realloc, free and _aligned_*, and kernel32's
// Heap*, Local*, Global*, VirtualAlloc and VirtualFree, as the plug-in's own
// import table names them (not those of DLLs it loads).
#include <windows.h>

#include <string>

// Patches `module`'s import table; false when it imports none of the mutex calls.
bool watchMutexes(HMODULE module);
// Whether `module` has delay-loaded imports, which the patching does not reach.
bool delayLoadsImports(HMODULE module);

// The calling thread's running totals since it first touched a mutex.
struct MutexTimes {
    double waitMs = 0;     // inside the wait calls for a watched mutex
    double holdMs = 0;     // from an acquisition to its last release, holds closed so far
    long acquisitions = 0;
    long waited = 0;       // acquisitions that did not succeed at once
    long allocations = 0;  // calls of the allocator through the plug-in's imports
    long allocationsHolding = 0;  // those made while holding a watched mutex
    const char* firstAllocator = "";  // the function of the first of them since markAllocations
};
MutexTimes mutexTimes();

// Starts the calling thread's firstAllocator afresh.
void markAllocations();

// Acquisitions by every thread since the program started.
long mutexAcquisitions();

// Threads are recorded from a fixed pool of recordedThreadsAtMost() (the
// watch allocates nothing a leak count could see), a thread that has ended
// leaving its record to the next; the waits, holds and allocator calls of a
// thread that found every record held by a live one are not counted, and
// these say how many there were.
long unrecordedThreads();
int recordedThreadsAtMost();

// What the calling thread is doing, named for its longest hold (a string
// that lives as long as the program, such as a literal).
void setMutexActivity(const char* what);
// The calling thread's longest hold and the activity it began in.
double longestMutexHoldMs(const char** activity);
void resetLongestMutexHold();
// Who holds a watched mutex now, for a report of a thread that stopped:
// "thread N, since ACTIVITY", or "nobody".
std::string mutexHolders();
