#pragma once
// The cursor-tracking thread: the module's only thread of its own. It sleeps
// suspended until a value drag resumes it.
#include <windows.h>

#include <cstdint>

extern HANDLE trackingThread;
extern DWORD trackingThreadId;
extern volatile LONG dragging;
extern volatile LONG trackingSuspend;
extern volatile LONG trackingStop;
extern void (*trackingCallback)();

void createTrackingThread();  // FxInit: suspended, normal priority
void stopTrackingThread();    // message 1: returns once the thread has ended
