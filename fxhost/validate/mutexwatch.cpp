/*
 * Redirects a loaded module's imported mutex, wait and close calls to wrappers that call the real
 * function and time what happens. watchMutexes must run first: it allocates the thread-local slot
 * and patches the import table, which also fills in the real function pointers. Handles from
 * create and open calls enter a shared table. Waits on them lead to acquired or waitedFor, and
 * releases to released, which update the calling thread's record. mutexTimes and
 * longestMutexHoldMs read that record, while mutexHolders walks the whole pool.
 */
#include "fxhost/validate/mutexwatch.h"

#include <cstring>

#include "fxhost/clock.h"

namespace {

// Mutex handles the plug-in was given; slots are claimed and freed with
// interlocked exchanges, so that every thread may look them up unlocked.
constexpr int kWatchedSlots = 64;
HANDLE volatile watched[kWatchedSlots];

bool isWatched(HANDLE h) {
    // Free slots hold null, so without this test a null handle would match one and count as
    // watched.
    if (!h) return false;
    for (HANDLE w : watched)
        if (w == h) return true;
    return false;
}

// With no slot free the handle is dropped silently, and its waits and releases then pass through
// untimed.
void remember(HANDLE h) {
    if (isWatched(h)) return;
    for (HANDLE volatile& slot : watched)
        if (!InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&slot), h, nullptr)) return;
}

// Goes through every slot instead of stopping at a match, since two threads remembering one handle
// at the same moment can each claim a slot.
void forget(HANDLE h) {
    for (HANDLE volatile& slot : watched) InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(&slot), nullptr, h);
}

struct Held {
    HANDLE handle;
    // Nested acquisitions by the owning thread; 0 marks the entry free.
    int depth;
    double since;
    const char* activity;
};

struct ThreadState {
    DWORD thread = 0;
    MutexTimes totals;
    Held held[8];
    const char* activity = "";
    volatile LONG waiting = 0;  // inside a wait for a watched mutex that did not succeed at once
    double longestMs = 0;
    const char* longestIn = "";
};

// One record per thread that touches a watched mutex, from a fixed pool:
// the watch allocates nothing that a leak count could see.
constexpr LONG kThreads = 64;
ThreadState threadPool[kThreads];
// Never lowered, so a finished thread keeps its record; it runs past kThreads once the pool is
// used up.
volatile LONG threadsUsed = 0;
DWORD stateSlot = TLS_OUT_OF_INDEXES;
volatile LONG acquisitionsSeen = 0;

ThreadState* state() {
    // Callers must cope with null, both here and when the pool has no record left.
    if (stateSlot == TLS_OUT_OF_INDEXES) return nullptr;
    auto* s = static_cast<ThreadState*>(TlsGetValue(stateSlot));
    if (s) return s;
    const LONG k = InterlockedIncrement(&threadsUsed) - 1;
    if (k >= kThreads) return nullptr;
    TlsSetValue(stateSlot, &threadPool[k]);
    threadPool[k].thread = GetCurrentThreadId();
    return &threadPool[k];
}

void acquired(HANDLE h, double waitMs, bool waited) {
    InterlockedIncrement(&acquisitionsSeen);
    ThreadState* s = state();
    if (!s) return;
    s->totals.waitMs += waitMs;
    ++s->totals.acquisitions;
    s->totals.waited += waited;
    Held* free = nullptr;
    // The search must finish before a free entry is used, because an earlier release can leave a
    // gap ahead of the match. With A in entry 0 and B in entry 1, releasing A and taking B again
    // must raise entry 1 to depth 2, not open a second hold in entry 0.
    for (Held& held : s->held) {
        if (held.depth && held.handle == h) {
            ++held.depth;
            return;
        }
        if (!held.depth && !free) free = &held;
    }
    // With all eight entries in use the acquisition stays counted, but its hold is not timed. The
    // activity is fixed now, so a later setMutexActivity does not rename this hold.
    if (free) *free = {h, 1, secondsNow(), s->activity};
}

void released(HANDLE h) {
    ThreadState* s = state();
    if (!s) return;
    for (Held& held : s->held) {
        // The decrement runs only for an open entry of this handle. After two nested acquisitions
        // the first release leaves depth 1; the second reaches 0 and closes the hold, timed from
        // the first acquisition.
        if (!held.depth || held.handle != h || --held.depth) continue;
        const double ms = millisecondsSince(held.since);
        s->totals.holdMs += ms;
        if (ms > s->longestMs) s->longestMs = ms, s->longestIn = held.activity;
        return;
    }
}

// Time in a wait that gave no watched mutex, such as a timeout, counts as waiting but not as an
// acquisition.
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
    // Read before the bookkeeping, because a successful TlsGetValue in state() clears the last
    // error, from which the plug-in can learn that the mutex already existed.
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
// Opening a mutex never gives ownership, hence FALSE.
HANDLE WINAPI openMutexA(DWORD access, BOOL inherit, LPCSTR name) { return created(realOpenMutexA(access, inherit, name), FALSE); }
HANDLE WINAPI openMutexW(DWORD access, BOOL inherit, LPCWSTR name) { return created(realOpenMutexW(access, inherit, name), FALSE); }

// An abandoned mutex counts because the wait does pass ownership to the caller. For one handle the
// accepted results are 0 and 0x80; WAIT_TIMEOUT (0x102) and WAIT_FAILED lie outside both ranges.
bool gotIt(DWORD result, DWORD count) {
    return (result >= WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) ||
           (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count);
}

// One try that does not wait tells whether the caller had to; only then the
// caller's own wait.
template <typename Wait>
DWORD timedWait(Wait wait, DWORD timeout, bool& waited, double& ms) {
    const double start = secondsNow();
    // A wait that times out takes no object, so a second wait can follow without acquiring twice.
    DWORD result = wait(0);
    waited = result == WAIT_TIMEOUT && timeout != 0;
    if (waited) result = wait(timeout);
    ms = millisecondsSince(start);
    return result;
}

DWORD singleWait(HANDLE h, DWORD timeout, BOOL alertable, bool ex) {
    // The plug-in may import just one of the two functions, leaving the other pointer null, so
    // each wrapper must end at its own.
    auto wait = [&](DWORD t) { return ex ? realWaitForSingleObjectEx(h, t, alertable) : realWaitForSingleObject(h, t); };
    if (!isWatched(h)) return wait(timeout);
    bool waited;
    double ms;
    ThreadState* s = state();
    // Raised before the immediate try, so the flag covers both waits; mutexHolders reads it from
    // other threads.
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
    // The limits keep the scan off a null array and within the number of handles Windows accepts.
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
    // The abandoned range is the higher one, so it is tested first: 0x82 gives index 2.
    const DWORD index = result >= WAIT_ABANDONED_0 ? result - WAIT_ABANDONED_0 : result - WAIT_OBJECT_0;
    bool counted = false;
    for (DWORD k = 0; k < count; ++k) {
        if ((!all && k != index) || !isWatched(handles[k])) continue;
        // The wait is charged once. If a wait for all takes 12 ms and yields two watched mutexes,
        // the first gets 12 ms and the second 0, adding two acquisitions but one waited.
        acquired(handles[k], counted ? 0 : ms, waited && !counted);
        counted = true;
    }
    // An unwatched handle, such as an event, ended the wait.
    if (!counted) waitedFor(ms);
    return result;
}

BOOL WINAPI releaseMutex(HANDLE h) {
    const BOOL ok = realReleaseMutex(h);
    // Only a successful release is recorded; a thread that does not own the mutex must not close a
    // hold.
    if (ok && isWatched(h)) {
        const DWORD error = GetLastError();
        released(h);
        SetLastError(error);
    }
    return ok;
}

BOOL WINAPI closeHandle(HANDLE h) {
    // Forgotten before the real close: afterwards another thread could already have received the
    // same value for a new mutex, and its slot would be cleared.
    if (isWatched(h)) forget(h);
    return realCloseHandle(h);
}

struct Wrapper {
    const char* name;
    void* wrapper;
    void** real;
};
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

// Points one import table entry at its wrapper (the entry's bound address is
// the real function); true for a mutex call's.
bool patchEntry(const char* name, ULONG_PTR& entry) {
    for (const Wrapper& w : kWrappers) {
        if (strcmp(w.name, name) != 0) continue;
        // CloseHandle is wrapped as well, but importing it alone does not make the module a user
        // of mutexes.
        const bool mutexCall = w.real != reinterpret_cast<void**>(&realCloseHandle);
        // Patching twice would store the wrapper as its own real function, and calls would recurse
        // without end.
        if (entry == reinterpret_cast<ULONG_PTR>(w.wrapper)) return mutexCall;
        DWORD old;
        if (!VirtualProtect(&entry, sizeof entry, PAGE_READWRITE, &old)) return false;
        *w.real = reinterpret_cast<void*>(entry);
        // The real pointer is stored before this, since another thread may enter the wrapper as
        // soon as the entry changes.
        entry = reinterpret_cast<ULONG_PTR>(w.wrapper);
        VirtualProtect(&entry, sizeof entry, old, &old);
        return mutexCall;
    }
    return false;
}

}  // namespace

bool watchMutexes(HMODULE module) {
    if (!module) return false;
    // Allocated before any entry is patched, and kept for later calls.
    if (stateSlot == TLS_OUT_OF_INDEXES) stateSlot = TlsAlloc();
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return false;
    bool patched = false;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        if (!d->OriginalFirstThunk) continue;  // no names to match, only bound addresses
        // Two parallel arrays: the name at one position tells which function the entry at that
        // position is bound to.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++entries) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            patched |= patchEntry(reinterpret_cast<const char*>(byName->Name), entries->u1.Function);
        }
    }
    return patched;
}

MutexTimes mutexTimes() {
    ThreadState* s = state();
    return s ? s->totals : MutexTimes();
}

long mutexAcquisitions() { return acquisitionsSeen; }

void setMutexActivity(const char* what) {
    if (ThreadState* s = state()) s->activity = what;
}

double longestMutexHoldMs(const char** activity) {
    ThreadState* s = state();
    if (activity) *activity = s ? s->longestIn : "";
    return s ? s->longestMs : 0;
}

// Totals and open holds stay; a hold that spans the reset is still measured in full at its
// release.
void resetLongestMutexHold() {
    if (ThreadState* s = state()) s->longestMs = 0, s->longestIn = "";
}

std::string mutexHolders() {
    std::string text;
    // Clamped because the counter also rises for threads refused a record: 67 still means 64
    // records.
    const LONG used = threadsUsed < kThreads ? threadsUsed : kThreads;
    for (LONG k = 0; k < used; ++k)
        for (const Held& held : threadPool[k].held)
            if (held.depth)
                text += (text.empty() ? "thread " : ", thread ") + std::to_string(threadPool[k].thread) + ", since " +
                        (*held.activity ? held.activity : "a call on a thread of the plug-in's own");
    for (LONG k = 0; k < used; ++k)
        if (threadPool[k].waiting)
            text += "; thread " + std::to_string(threadPool[k].thread) + " waits for one, in " +
                    (*threadPool[k].activity ? threadPool[k].activity : "a thread of the plug-in's own");
    return text.empty() ? "nobody" : text;
}
