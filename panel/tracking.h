#pragma once
// The value drag and the cursor-tracking thread, the module's only thread of
// its own. The thread measures the cursor every turn and hands each step to
// the panel's thread, which commits it: every commit runs on one thread.
#include <windows.h>

#include <cstdint>

extern HANDLE trackingThread;
extern DWORD trackingThreadId;
extern volatile LONG dragging;      // a drag is in progress: the cursor is clipped, the thread turns
extern volatile LONG trackingStop;  // the thread leaves its loop
extern int32_t dragCentreY;         // client y of the dragged field's middle

// Posted by the tracking thread to the panel: wParam the signed step,
// lParam the cursor's client position. At most one is in flight.
constexpr UINT kDragStepMessage = WM_APP + 0x35;
constexpr DWORD kTrackingTurnMs = 80;
constexpr DWORD kSlowStepPauseMs = 80;  // after steps of 1 and 2
constexpr DWORD kClipPauseMs = 20;

void createTrackingThread();  // FxInit: it waits, asleep, for the first drag
void stopTrackingThread();    // message 1: ends a drag, then returns once the thread has ended

// The panel's thread.
void startDrag(int32_t centre);  // from stepOrDrag, with the edit state set up
// The drag's steps are stored already: its end keeps the value reached.
void endDrag();         // left release during a drag, or the panel's time told by endPanelTime
void resetToDefault();  // right press during a drag: a commit, under the drag's token
void cancelDrag();      // as endDrag, with no notification
void commitDragStep(int32_t step, LPARAM position);  // kDragStepMessage
