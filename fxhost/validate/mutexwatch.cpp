/*
 * Rewrites a loaded module's import table so that its mutex, wait and allocator calls run through
 * wrappers, which measure them and hand them on to the real functions. watchMutexes patches the
 * entries; from then on the wrappers keep a shared table of the mutex handles the module was given
 * and charge each wait, hold and allocator call to a record of the calling thread, found through a
 * TLS slot. The query functions at the end mostly read the calling thread's own record, while
 * mutexHolders reads the whole pool and a few counters cover the process. No lock guards any of
 * this: slots and records are claimed with interlocked operations.
 */
#include "fxhost/validate/mutexwatch.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "fxhost/clock.h"

namespace {

// Mutex handles the plug-in was given; slots are claimed and freed with
// interlocked exchanges, so that every thread may look them up unlocked.
constexpr int kWatchedSlots = 64;
// A null entry is a free slot. Freed slots leave holes, so a lookup goes through all 64 and cannot
// stop at the first null.
HANDLE volatile watched[kWatchedSlots];

bool isWatched(HANDLE h) {
    // Null marks a free slot, so a null handle would otherwise match the first hole.
    if (!h) return false;
    for (HANDLE w : watched)
        if (w == h) return true;
    return false;
}

// Adds a handle unless it is there already, as when it is returned again. The exchange succeeds
// only on a slot that is still null, so two threads adding at once cannot take the same one. With
// all 64 slots taken the handle stays unwatched, and waits for it go straight through singleWait.
void remember(HANDLE h) {
    if (isWatched(h)) return;
    for (HANDLE volatile& slot : watched)
        if (!InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&slot), h, nullptr)) return;
}

// Clears a slot only while it still holds this handle, and goes on to the end, so that two entries
// for one handle would both go.
void forget(HANDLE h) {
    for (HANDLE volatile& slot : watched) InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&slot), nullptr, h);
}

// One mutex held by the thread. A depth of 0 marks the entry free, whatever its other fields say;
// depth counts nested acquisitions, since a Windows mutex may be taken again by its owner and
// needs as many releases.
struct Held {
    HANDLE handle;
    int depth;
    double since;
    const char* activity;
};

// Measurements of one thread. The owning thread alone updates them once it has claimed the record,
// so plain additions are enough; mutexHolders reads them from outside as a momentary picture.
struct ThreadState {
    volatile LONG thread = 0;  // its id; claimed with an interlocked exchange
    MutexTimes totals;
    // Up to eight different mutexes held at one time; a ninth is counted as an acquisition, but
    // its hold is not timed.
    Held held[8];
    const char* activity = "";
    volatile LONG waiting = 0;  // inside a wait for a watched mutex that did not succeed at once
    double longestMs = 0;
    const char* longestIn = "";
};

// One record per live thread that touches a watched mutex, from a fixed
// pool: the watch allocates nothing that a leak count could see. A thread
// that has ended leaves its record to the next that needs one.
constexpr LONG kThreads = 64;
ThreadState threadPool[kThreads];
// Counts the threads that asked for a new record, so it can pass kThreads; readers must cap it
// before using it as a bound on the pool.
volatile LONG threadsUsed = 0;
DWORD stateSlot = TLS_OUT_OF_INDEXES;
volatile LONG acquisitionsSeen = 0;

// What a thread that found every record taken by a live thread holds in its
// slot: counted once, so that the report can say its figures are missing.
ThreadState unrecorded;
// Each such thread adds one, at its first call to state(); after that its TLS slot points at the
// placeholder and ends the search early.
volatile LONG threadsUnrecorded = 0;

// A thread id that names no thread any more, or a thread that has ended.
// An id given again to a new thread names a live one: its record stays.
bool hasEnded(DWORD id) {
    // This wait and close are the validator's own calls. Only the watched module's import entries
    // are redirected, so they are not measured and cannot come back here.
    HANDLE h = OpenThread(SYNCHRONIZE, FALSE, id);
    // OpenThread reports ERROR_INVALID_PARAMETER for an id that no thread has. Any other failure,
    // such as denied access, proves nothing, so the thread counts as alive.
    if (!h) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A thread handle becomes signalled when its thread ends; the timeout of 0 only asks.
    const bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

// Takes over the record of an ended thread, or returns null when every owner is still alive. It
// runs only once the pool is used up, since it opens a thread handle for each record it tries.
ThreadState* reclaimed() {
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    for (ThreadState& s : threadPool) {
        const LONG id = s.thread;
        // The exchange takes the record only if it still carries the ended thread's id. When two
        // threads find the same one, the first swaps its own id in and the second moves on.
        if (!id || !hasEnded(static_cast<DWORD>(id)) || InterlockedCompareExchange(&s.thread, self, id) != id) continue;
        // Cleared only after the claim, when no other thread can take the record. What the former
        // owner counted or still held must not be charged to the new one.
        s.totals = MutexTimes();
        for (Held& held : s.held) held.depth = 0;
        s.activity = "";
        s.waiting = 0;
        s.longestMs = 0;
        s.longestIn = "";
        return &s;
    }
    return nullptr;
}

// The calling thread's record, made at its first use. The TLS slot holds null for a thread not
// seen yet, a pool record, or the address of `unrecorded` for a thread that found no room. Callers
// must expect null, which also comes back before watchMutexes has allocated the slot.
ThreadState* state() {
    if (stateSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto* s = static_cast<ThreadState*>(TlsGetValue(stateSlot));
    if (s) return s == &unrecorded ? nullptr : s;
    // The increment hands each thread a different index: the first gets 1 - 1 = 0, the 64th gets
    // 63. From the 65th on, only a reclaimed record will do.
    const LONG k = InterlockedIncrement(&threadsUsed) - 1;
    if (k < kThreads) {
        s = &threadPool[k];
        s->thread = static_cast<LONG>(GetCurrentThreadId());
    } else if (!(s = reclaimed())) {
        InterlockedIncrement(&threadsUnrecorded);
        TlsSetValue(stateSlot, &unrecorded);
        return nullptr;
    }
    TlsSetValue(stateSlot, s);
    return s;
}

// Books a successful wait or an owned creation for the calling thread. Nested acquisitions count
// in the totals too, but only the outermost starts the clock of the hold.
void acquired(HANDLE h, double waitMs, bool waited) {
    // Comes before the record is looked up, so that threads without one are counted as well.
    InterlockedIncrement(&acquisitionsSeen);
    ThreadState* s = state();
    if (!s) return;
    s->totals.waitMs += waitMs;
    ++s->totals.acquisitions;
    s->totals.waited += waited;
    Held* free = nullptr;
    for (Held& held : s->held) {
        if (held.depth && held.handle == h) {
            ++held.depth;
            return;
        }
        // The free entry is only noted here; a later entry may already hold this handle, and then
        // its depth must grow instead.
        if (!held.depth && !free) free = &held;
    }
    // The activity is kept as it was when the mutex was taken, so a long hold is named after what
    // began it even if the activity changes before the release.
    if (free) *free = {h, 1, secondsNow(), s->activity};
}

void released(HANDLE h) {
    ThreadState* s = state();
    if (!s) return;
    for (Held& held : s->held) {
        // Only the release that brings the depth to 0 ends the hold. A mutex taken twice goes from
        // 2 to 1 at the first release, which is passed over, and from 1 to 0 at the second, which
        // books the whole time since the first acquisition.
        if (!held.depth || held.handle != h || --held.depth) continue;
        const double ms = millisecondsSince(held.since);
        s->totals.holdMs += ms;
        if (ms > s->longestMs) s->longestMs = ms, s->longestIn = held.activity;
        return;
    }
}

bool holdingAny(const ThreadState& s) {
    for (const Held& held : s.held)
        if (held.depth) return true;
    return false;
}

// Every allocator call of the plug-in's passes here; it may run on any
// thread, before or inside the thread's first mutex call.
void allocated(const char* function) {
    // Frees, size queries and heap locks arrive here as well as allocations, and all add to the
    // same count.
    ThreadState* s = state();
    if (!s) return;
    ++s->totals.allocations;
    s->totals.allocationsHolding += holdingAny(*s);
    // Keeps the first function's name until markAllocations empties it. The pointer is stored as
    // it is; the wrappers pass string literals.
    if (!*s->totals.firstAllocator) s->totals.firstAllocator = function;
}

// For time spent in a wait that gave no watched mutex: it adds to the waiting total but not to the
// acquisitions.
void waitedFor(double waitMs) {
    if (ThreadState* s = state()) s->totals.waitMs += waitMs;
}

using CreateMutexAProc = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
using CreateMutexWProc = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR);
using OpenMutexAProc = HANDLE(WINAPI*)(DWORD, BOOL, LPCSTR);
using OpenMutexWProc = HANDLE(WINAPI*)(DWORD, BOOL, LPCWSTR);
using WaitSingleProc = DWORD(WINAPI*)(HANDLE, DWORD);
using WaitSingleExProc = DWORD(WINAPI*)(HANDLE, DWORD, BOOL);
using WaitMultipleProc = DWORD(WINAPI*)(DWORD, const HANDLE*, BOOL, DWORD);
using HandleProc = BOOL(WINAPI*)(HANDLE);

// The functions behind the wrappers, filled in by redirect from the import entry it replaces. One
// stays null until a module imports that name, so a wrapper may call only the real function of its
// own name.
CreateMutexAProc realCreateMutexA;
CreateMutexWProc realCreateMutexW;
OpenMutexAProc realOpenMutexA;
OpenMutexWProc realOpenMutexW;
WaitSingleProc realWaitForSingleObject;
WaitSingleExProc realWaitForSingleObjectEx;
WaitMultipleProc realWaitForMultipleObjects;
HandleProc realReleaseMutex;
HandleProc realCloseHandle;

// A mutex created with its owner's flag is held at once, unless it existed.
HANDLE created(HANDLE h, BOOL owned) {
    // Read before anything else: the bookkeeping calls TlsGetValue, which resets the last error
    // when it succeeds. The plug-in may test for ERROR_ALREADY_EXISTS after creating a mutex, so
    // the value is put back at the end.
    const DWORD error = GetLastError();
    if (h) {
        remember(h);
        if (owned && error != ERROR_ALREADY_EXISTS) acquired(h, 0, false);
    }
    SetLastError(error);
    return h;
}

HANDLE WINAPI createMutexA(LPSECURITY_ATTRIBUTES a, BOOL owned, LPCSTR name) {
    return created(realCreateMutexA(a, owned, name), owned);
}
HANDLE WINAPI createMutexW(LPSECURITY_ATTRIBUTES a, BOOL owned, LPCWSTR name) {
    return created(realCreateMutexW(a, owned, name), owned);
}
// Opening a mutex never acquires it, hence FALSE for the owner's flag.
HANDLE WINAPI openMutexA(DWORD access, BOOL inherit, LPCSTR name) { return created(realOpenMutexA(access, inherit, name), FALSE); }
HANDLE WINAPI openMutexW(DWORD access, BOOL inherit, LPCWSTR name) { return created(realOpenMutexW(access, inherit, name), FALSE); }

// An abandoned mutex, whose owner ended without releasing it, does pass to the waiter and counts
// as acquired. For one handle the accepted results are 0 and 128; WAIT_TIMEOUT (258) and
// WAIT_FAILED lie outside both ranges.
bool gotIt(DWORD result, DWORD count) {
    return (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) ||
           (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count);
}

// One try that does not wait tells whether the caller had to; only then the
// caller's own wait.
template <typename Wait>
DWORD timedWait(Wait wait, DWORD timeout, bool& waited, double& ms) {
    const double start = secondsNow();
    DWORD result = wait(0);
    // With a timeout of 0 the try was the caller's whole request, so its result stands. For a
    // mutex that comes free after 3 ms and a timeout of 100, the try times out, `waited` becomes
    // true and the second wait returns with `ms` at about 3.
    waited = result == WAIT_TIMEOUT && timeout != 0;
    if (waited) result = wait(timeout);
    ms = millisecondsSince(start);
    return result;
}

DWORD singleWait(HANDLE h, DWORD timeout, BOOL alertable, bool ex) {
    auto wait = [&](DWORD t) { return ex ? realWaitForSingleObjectEx(h, t, alertable) : realWaitForSingleObject(h, t); };
    // Events, threads and other handles get exactly the wait that was asked for, without a first
    // try or a measurement.
    if (!isWatched(h)) return wait(timeout);
    bool waited;
    double ms;
    ThreadState* s = state();
    // Set for the whole of the wait, so that another thread calling mutexHolders can see who is
    // stuck.
    if (s) s->waiting = 1;
    const DWORD result = timedWait(wait, timeout, waited, ms);
    if (s) s->waiting = 0;
    if (gotIt(result, 1)) acquired(h, ms, waited);
    else waitedFor(ms);
    return result;
}

DWORD WINAPI waitForSingleObject(HANDLE h, DWORD timeout) { return singleWait(h, timeout, FALSE, false); }
DWORD WINAPI waitForSingleObjectEx(HANDLE h, DWORD timeout, BOOL alertable) { return singleWait(h, timeout, alertable, true); }

DWORD WINAPI waitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD timeout) {
    bool any = false;
    // Stops at the most handles Windows accepts in one wait; a larger count is left for the real
    // call to refuse.
    for (DWORD k = 0; k < count && handles && k < MAXIMUM_WAIT_OBJECTS; ++k) any = any || isWatched(handles[k]);
    if (!any) return realWaitForMultipleObjects(count, handles, all, timeout);
    bool waited;
    double ms;
    const DWORD result = timedWait([&](DWORD t) { return realWaitForMultipleObjects(count, handles, all, t); }, timeout,
                                   waited, ms);
    if (!gotIt(result, count)) {
        waitedFor(ms);
        return result;
    }
    // The position of the handle that ended the wait, which matters only when one handle is
    // enough. gotIt has already limited the result to the two ranges, so the subtraction stays
    // below `count`.
    const DWORD index = result >= WAIT_ABANDONED_0 ? result - WAIT_ABANDONED_0 : result - WAIT_OBJECT_0;
    bool counted = false;
    for (DWORD k = 0; k < count; ++k) {
        // A wait for all acquires every mutex in the list, a wait for any only the one at `index`.
        if ((!all && k != index) || !isWatched(handles[k])) continue;
        // The time belongs to the call, not to each mutex, so the first one takes it all. Two
        // watched mutexes got together after 5 ms add 5 ms, one waited acquisition and two
        // acquisitions.
        acquired(handles[k], counted ? 0 : ms, waited && !counted);
        counted = true;
    }
    // Another kind of object ended the wait, so there is time to book but no mutex.
    if (!counted) waitedFor(ms);
    return result;
}

BOOL WINAPI releaseMutex(HANDLE h) {
    const BOOL ok = realReleaseMutex(h);
    // Booked only after the real release succeeded: one that fails, as from a thread that is not
    // the owner, leaves the depth as it was.
    if (ok && isWatched(h)) {
        const DWORD error = GetLastError();
        released(h);
        SetLastError(error);
    }
    return ok;
}

BOOL WINAPI closeHandle(HANDLE h) {
    // Forgotten before the real close. Afterwards the system may give the same value to a new
    // mutex on another thread, and forgetting it then would drop that one.
    if (isWatched(h)) forget(h);
    return realCloseHandle(h);
}

// The allocator's entry points, each counted and handed on.
using MallocProc = void*(__cdecl*)(size_t);
using CallocProc = void*(__cdecl*)(size_t, size_t);
using ReallocProc = void*(__cdecl*)(void*, size_t);
using FreeProc = void(__cdecl*)(void*);
using AlignedMallocProc = void*(__cdecl*)(size_t, size_t);
using AlignedReallocProc = void*(__cdecl*)(void*, size_t, size_t);
using AlignedOffsetMallocProc = void*(__cdecl*)(size_t, size_t, size_t);
using AlignedOffsetReallocProc = void*(__cdecl*)(void*, size_t, size_t, size_t);
using HeapAllocProc = LPVOID(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocProc = LPVOID(WINAPI*)(HANDLE, DWORD, LPVOID, SIZE_T);
using HeapFreeProc = BOOL(WINAPI*)(HANDLE, DWORD, LPVOID);
using HeapSizeProc = SIZE_T(WINAPI*)(HANDLE, DWORD, LPCVOID);
using HeapCreateProc = HANDLE(WINAPI*)(DWORD, SIZE_T, SIZE_T);
using HeapDestroyProc = BOOL(WINAPI*)(HANDLE);
using HeapCompactProc = SIZE_T(WINAPI*)(HANDLE, DWORD);
using HeapLockProc = BOOL(WINAPI*)(HANDLE);
using MemAllocProc = HLOCAL(WINAPI*)(UINT, SIZE_T);
using MemReAllocProc = HLOCAL(WINAPI*)(HLOCAL, SIZE_T, UINT);
using MemFreeProc = HLOCAL(WINAPI*)(HLOCAL);
using VirtualAllocProc = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);
using VirtualFreeProc = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD);

// Filled by redirect in the same way as the mutex functions above.
MallocProc realMalloc;
CallocProc realCalloc;
ReallocProc realRealloc;
FreeProc realFree;
AlignedMallocProc realAlignedMalloc;
AlignedReallocProc realAlignedRealloc;
AlignedOffsetMallocProc realAlignedOffsetMalloc;
AlignedOffsetReallocProc realAlignedOffsetRealloc;
FreeProc realAlignedFree;
HeapAllocProc realHeapAlloc;
HeapReAllocProc realHeapReAlloc;
HeapFreeProc realHeapFree;
HeapSizeProc realHeapSize;
HeapCreateProc realHeapCreate;
HeapDestroyProc realHeapDestroy;
HeapCompactProc realHeapCompact;
HeapLockProc realHeapLock, realHeapUnlock;
MemAllocProc realLocalAlloc, realGlobalAlloc;
MemReAllocProc realLocalReAlloc, realGlobalReAlloc;
MemFreeProc realLocalFree, realGlobalFree;
VirtualAllocProc realVirtualAlloc;
VirtualFreeProc realVirtualFree;

// In these wrappers the comma runs the count first and then yields the real function's result, so
// the plug-in gets it unchanged.
void* __cdecl countedMalloc(size_t n) { return allocated("malloc"), realMalloc(n); }
void* __cdecl countedCalloc(size_t n, size_t size) { return allocated("calloc"), realCalloc(n, size); }
void* __cdecl countedRealloc(void* p, size_t n) { return allocated("realloc"), realRealloc(p, n); }
void __cdecl countedFree(void* p) { allocated("free"), realFree(p); }
void* __cdecl countedAlignedMalloc(size_t n, size_t a) { return allocated("_aligned_malloc"), realAlignedMalloc(n, a); }
void* __cdecl countedAlignedRealloc(void* p, size_t n, size_t a) {
    return allocated("_aligned_realloc"), realAlignedRealloc(p, n, a);
}
void* __cdecl countedAlignedOffsetMalloc(size_t n, size_t a, size_t o) {
    return allocated("_aligned_offset_malloc"), realAlignedOffsetMalloc(n, a, o);
}
void* __cdecl countedAlignedOffsetRealloc(void* p, size_t n, size_t a, size_t o) {
    return allocated("_aligned_offset_realloc"), realAlignedOffsetRealloc(p, n, a, o);
}
void __cdecl countedAlignedFree(void* p) { allocated("_aligned_free"), realAlignedFree(p); }
LPVOID WINAPI countedHeapAlloc(HANDLE h, DWORD f, SIZE_T n) { return allocated("HeapAlloc"), realHeapAlloc(h, f, n); }
LPVOID WINAPI countedHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
    return allocated("HeapReAlloc"), realHeapReAlloc(h, f, p, n);
}
BOOL WINAPI countedHeapFree(HANDLE h, DWORD f, LPVOID p) { return allocated("HeapFree"), realHeapFree(h, f, p); }
SIZE_T WINAPI countedHeapSize(HANDLE h, DWORD f, LPCVOID p) { return allocated("HeapSize"), realHeapSize(h, f, p); }
HANDLE WINAPI countedHeapCreate(DWORD f, SIZE_T i, SIZE_T m) { return allocated("HeapCreate"), realHeapCreate(f, i, m); }
BOOL WINAPI countedHeapDestroy(HANDLE h) { return allocated("HeapDestroy"), realHeapDestroy(h); }
SIZE_T WINAPI countedHeapCompact(HANDLE h, DWORD f) { return allocated("HeapCompact"), realHeapCompact(h, f); }
BOOL WINAPI countedHeapLock(HANDLE h) { return allocated("HeapLock"), realHeapLock(h); }
BOOL WINAPI countedHeapUnlock(HANDLE h) { return allocated("HeapUnlock"), realHeapUnlock(h); }
HLOCAL WINAPI countedLocalAlloc(UINT f, SIZE_T n) { return allocated("LocalAlloc"), realLocalAlloc(f, n); }
HLOCAL WINAPI countedLocalReAlloc(HLOCAL p, SIZE_T n, UINT f) { return allocated("LocalReAlloc"), realLocalReAlloc(p, n, f); }
HLOCAL WINAPI countedLocalFree(HLOCAL p) { return allocated("LocalFree"), realLocalFree(p); }
HLOCAL WINAPI countedGlobalAlloc(UINT f, SIZE_T n) { return allocated("GlobalAlloc"), realGlobalAlloc(f, n); }
HLOCAL WINAPI countedGlobalReAlloc(HLOCAL p, SIZE_T n, UINT f) {
    return allocated("GlobalReAlloc"), realGlobalReAlloc(p, n, f);
}
HLOCAL WINAPI countedGlobalFree(HLOCAL p) { return allocated("GlobalFree"), realGlobalFree(p); }
LPVOID WINAPI countedVirtualAlloc(LPVOID p, SIZE_T n, DWORD t, DWORD f) {
    return allocated("VirtualAlloc"), realVirtualAlloc(p, n, t, f);
}
BOOL WINAPI countedVirtualFree(LPVOID p, SIZE_T n, DWORD t) { return allocated("VirtualFree"), realVirtualFree(p, n, t); }

// Ties an imported name to its replacement and to the variable that receives the real address.
struct Wrapper {
    const char* name;
    void* wrapper;
    void** real;
};
// Kept apart from the allocators because a match here tells watchMutexes that the module makes
// mutex calls.
const Wrapper kWrappers[] = {
    {"CreateMutexA", reinterpret_cast<void*>(createMutexA), reinterpret_cast<void**>(&realCreateMutexA)},
    {"CreateMutexW", reinterpret_cast<void*>(createMutexW), reinterpret_cast<void**>(&realCreateMutexW)},
    {"OpenMutexA", reinterpret_cast<void*>(openMutexA), reinterpret_cast<void**>(&realOpenMutexA)},
    {"OpenMutexW", reinterpret_cast<void*>(openMutexW), reinterpret_cast<void**>(&realOpenMutexW)},
    {"WaitForSingleObject", reinterpret_cast<void*>(waitForSingleObject), reinterpret_cast<void**>(&realWaitForSingleObject)},
    {"WaitForSingleObjectEx", reinterpret_cast<void*>(waitForSingleObjectEx), reinterpret_cast<void**>(&realWaitForSingleObjectEx)},
    {"WaitForMultipleObjects", reinterpret_cast<void*>(waitForMultipleObjects), reinterpret_cast<void**>(&realWaitForMultipleObjects)},
    {"ReleaseMutex", reinterpret_cast<void*>(releaseMutex), reinterpret_cast<void**>(&realReleaseMutex)},
    // A closed mutex's handle value may come back as another object's.
    {"CloseHandle", reinterpret_cast<void*>(closeHandle), reinterpret_cast<void**>(&realCloseHandle)},
};
// Spares each row the casts; `real` is passed by name and its address taken here.
#define COUNTED(name, wrapper, real) {name, reinterpret_cast<void*>(wrapper), reinterpret_cast<void**>(&real)}
const Wrapper kAllocators[] = {
    COUNTED("malloc", countedMalloc, realMalloc),
    COUNTED("calloc", countedCalloc, realCalloc),
    COUNTED("realloc", countedRealloc, realRealloc),
    COUNTED("free", countedFree, realFree),
    COUNTED("_aligned_malloc", countedAlignedMalloc, realAlignedMalloc),
    COUNTED("_aligned_realloc", countedAlignedRealloc, realAlignedRealloc),
    COUNTED("_aligned_offset_malloc", countedAlignedOffsetMalloc, realAlignedOffsetMalloc),
    COUNTED("_aligned_offset_realloc", countedAlignedOffsetRealloc, realAlignedOffsetRealloc),
    COUNTED("_aligned_free", countedAlignedFree, realAlignedFree),
    COUNTED("HeapAlloc", countedHeapAlloc, realHeapAlloc),
    COUNTED("HeapReAlloc", countedHeapReAlloc, realHeapReAlloc),
    COUNTED("HeapFree", countedHeapFree, realHeapFree),
    COUNTED("HeapSize", countedHeapSize, realHeapSize),
    COUNTED("HeapCreate", countedHeapCreate, realHeapCreate),
    COUNTED("HeapDestroy", countedHeapDestroy, realHeapDestroy),
    COUNTED("HeapCompact", countedHeapCompact, realHeapCompact),
    COUNTED("HeapLock", countedHeapLock, realHeapLock),
    COUNTED("HeapUnlock", countedHeapUnlock, realHeapUnlock),
    COUNTED("LocalAlloc", countedLocalAlloc, realLocalAlloc),
    COUNTED("LocalReAlloc", countedLocalReAlloc, realLocalReAlloc),
    COUNTED("LocalFree", countedLocalFree, realLocalFree),
    COUNTED("GlobalAlloc", countedGlobalAlloc, realGlobalAlloc),
    COUNTED("GlobalReAlloc", countedGlobalReAlloc, realGlobalReAlloc),
    COUNTED("GlobalFree", countedGlobalFree, realGlobalFree),
    COUNTED("VirtualAlloc", countedVirtualAlloc, realVirtualAlloc),
    COUNTED("VirtualFree", countedVirtualFree, realVirtualFree),
};
#undef COUNTED

// Points one import table entry at its wrapper; the entry's bound address
// is the real function.
void redirect(const Wrapper& w, ULONG_PTR& entry) {
    // Already patched, as when the same module is watched twice. Going on would store the wrapper
    // as its own real function, and its first call would recurse without end.
    if (entry == reinterpret_cast<ULONG_PTR>(w.wrapper)) return;
    DWORD old;
    // Import tables may lie in read-only pages, so the entry is made writable for the change and
    // given its former protection afterwards.
    if (!VirtualProtect(&entry, sizeof entry, PAGE_READWRITE, &old)) return;
    *w.real = reinterpret_cast<void*>(entry);
    // Written after the real address is stored, since another thread may call through the entry at
    // once.
    entry = reinterpret_cast<ULONG_PTR>(w.wrapper);
    VirtualProtect(&entry, sizeof entry, old, &old);
}

// Patches one import by name; true for a mutex call's.
bool patchEntry(const char* name, ULONG_PTR& entry) {
    // An allocator is redirected too, but the answer is false: it says nothing about mutexes.
    for (const Wrapper& w : kAllocators)
        if (strcmp(w.name, name) == 0) return redirect(w, entry), false;
    for (const Wrapper& w : kWrappers) {
        if (strcmp(w.name, name) != 0) continue;
        redirect(w, entry);
        // CloseHandle is wrapped only to keep the handle table right. Importing it does not show
        // that a module uses mutexes.
        return w.real != reinterpret_cast<void**>(&realCloseHandle);
    }
    return false;
}

}  // namespace

bool watchMutexes(HMODULE module) {
    if (!module) return false;
    // Allocated before any entry is patched, because the wrappers find their records through it,
    // and kept for modules watched later.
    if (stateSlot == TLS_OUT_OF_INDEXES) stateSlot = TlsAlloc();
    // A module handle is the address the image is loaded at, and the offsets in its headers count
    // from there.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return false;
    bool patched = false;
    // The descriptors, one for each imported DLL, end with one whose Name is zero.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (!d->OriginalFirstThunk) continue;  // no names to match, only bound addresses
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        // Two parallel arrays: `names` still says what was imported, while `entries` holds the
        // addresses the loader put in and the module calls through. Both must advance together.
        for (; names->u1.AddressOfData; ++names, ++entries) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            patched |= patchEntry(reinterpret_cast<const char*>(byName->Name), entries->u1.Function);
        }
    }
    return patched;
}

// Delay-loaded imports sit in a directory of their own, which watchMutexes does not walk; true
// warns that calls made through them are not measured.
bool delayLoadsImports(HMODULE module) {
    if (!module) return false;
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    return nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT].VirtualAddress != 0;
}

// A copy of the calling thread's running totals, all zero-initialised defaults when it has no
// record. Nothing here resets them, so the cost of one call is the difference between two
// readings.
MutexTimes mutexTimes() {
    ThreadState* s = state();
    return s ? s->totals : MutexTimes();
}

long mutexAcquisitions() { return acquisitionsSeen; }

long unrecordedThreads() { return threadsUnrecorded; }
int recordedThreadsAtMost() { return kThreads; }

// Empties the name on the calling thread so that the next allocator call is recorded as the first;
// the counts go on.
void markAllocations() {
    if (ThreadState* s = state()) s->totals.firstAllocator = "";
}

// Names what the calling thread is doing, for holds that begin from now on. Only the pointer is
// kept, so the text must outlive every record and hold that refers to it; a string literal does.
void setMutexActivity(const char* what) {
    if (ThreadState* s = state()) s->activity = what;
}

// The longest finished hold of the calling thread since the last reset. A mutex still held is not
// included, as the time is taken at its release. `activity` may be null.
double longestMutexHoldMs(const char** activity) {
    ThreadState* s = state();
    if (activity) *activity = s ? s->longestIn : "";
    return s ? s->longestMs : 0;
}

void resetLongestMutexHold() {
    if (ThreadState* s = state()) s->longestMs = 0, s->longestIn = "";
}

// Describes all threads, not just the caller, as in "thread 12, since X; thread 20 waits for one,
// in Y". It reads the records while their owners may be changing them, so the text is a snapshot
// for a report.
std::string mutexHolders() {
    std::string text;
    // Capped because threadsUsed goes on counting past the size of the pool.
    const LONG used = threadsUsed < kThreads ? threadsUsed : kThreads;
    for (LONG k = 0; k < used; ++k)
        for (const Held& held : threadPool[k].held)
            if (held.depth)
                text += (text.empty() ? "thread " : ", thread ") + std::to_string(static_cast<DWORD>(threadPool[k].thread)) + ", since " +
                        (*held.activity ? held.activity : "a call on a thread of the plug-in's own");
    for (LONG k = 0; k < used; ++k)
        if (threadPool[k].waiting)
            text += "; thread " + std::to_string(static_cast<DWORD>(threadPool[k].thread)) + " waits for one, in " +
                    (*threadPool[k].activity ? threadPool[k].activity : "a thread of the plug-in's own");
    return text.empty() ? "nobody" : text;
}
