#include "panel/tracking.h"

HANDLE trackingThread;
DWORD trackingThreadId;
volatile LONG dragging;
volatile LONG trackingSuspend;
volatile LONG trackingStop;
void (*trackingCallback)();

namespace {
constexpr DWORD kTrackingTurnMs = 80;

// The tracking thread; tests trackingStop before the first turn and after each.
DWORD WINAPI trackingLoop(LPVOID) {
    while (!trackingStop) {
        if (dragging && trackingCallback) trackingCallback();
        if (trackingSuspend) {
            trackingSuspend = 0;
            SuspendThread(GetCurrentThread());
        } else {
            Sleep(kTrackingTurnMs);
        }
    }
    return 0;
}
}  // namespace

void createTrackingThread() {
    trackingStop = 0;
    trackingThread = CreateThread(nullptr, 0, trackingLoop, nullptr, CREATE_SUSPENDED, &trackingThreadId);
    if (trackingThread) SetThreadPriority(trackingThread, THREAD_PRIORITY_NORMAL);
}

// Host message thread.
void stopTrackingThread() {
    if (!trackingThread) return;
    trackingStop = 1;
    ResumeThread(trackingThread);  // it may be suspended, waiting for a drag
    DWORD exitCode = STILL_ACTIVE;
    while (GetExitCodeThread(trackingThread, &exitCode) && exitCode == STILL_ACTIVE) Sleep(1);
    CloseHandle(trackingThread);
    trackingThread = nullptr;
}
