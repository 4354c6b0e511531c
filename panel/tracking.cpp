// The spring-loaded value drag. The cursor is pinned to a one-pixel strip at
// the field's right edge; every 80 ms the tracking thread turns the cursor's
// distance from the field's middle into a step and posts it to the panel,
// whose thread commits it like any other edit, with the locks in their order
// and code 23 after them. The thread sleeps on an event while no drag runs.
#include "panel/tracking.h"

#include "host/messages.h"
#include "host/module.h"
#include "panel/editing.h"
#include "panel/panel.h"

HANDLE trackingThread;
DWORD trackingThreadId;
volatile LONG dragging;
volatile LONG trackingStop;
int32_t dragCentreY;

namespace {

HANDLE trackingWake;             // auto-reset: a drag starts, or message 1 ends the thread
HWND dragWindow;                 // the panel the drag runs in
volatile LONG dragStepInFlight;  // posted, not yet taken by the panel's thread

void releaseDragCursor() {
    ClipCursor(nullptr);
    SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
}

// The drag's state (dragging, dragWindow, dragCentreY) is written by the
// panel's thread and read by the tracking thread, each under panelLock.
struct PanelLockHold {
    PanelLockHold() { EnterCriticalSection(&panelLock); }
    ~PanelLockHold() { LeaveCriticalSection(&panelLock); }
    PanelLockHold(const PanelLockHold&) = delete;
    PanelLockHold& operator=(const PanelLockHold&) = delete;
};

// The tracking thread, under panelLock: the step for the cursor's distance
// from the middle, down below it, up above it; ten times as large with Shift.
// 0 for none. A panel whose thread has ended is destroyed without a message
// to it: the drag ends here and then, its cursor freed, untold (the panel's
// thread, if it runs on, finds the window gone and ends the edit).
int32_t takeDragStep() {
    if (!dragging) return 0;
    POINT cursor;
    if (!IsWindow(dragWindow)) {
        InterlockedExchange(&dragging, 0);
        releaseDragCursor();
        return 0;
    }
    if (!GetCursorPos(&cursor) || !ScreenToClient(dragWindow, &cursor) || cursor.y == dragCentreY) return 0;
    const int32_t distance = cursor.y > dragCentreY ? cursor.y - dragCentreY : dragCentreY - cursor.y;
    int32_t step = distance / 2 * ((GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 10 : 1);
    if (step == 0 || InterlockedCompareExchange(&dragStepInFlight, 1, 0) != 0) return 0;
    if (cursor.y > dragCentreY) step = -step;
    if (!PostMessageA(dragWindow, kDragStepMessage, static_cast<WPARAM>(step), MAKELPARAM(cursor.x, cursor.y))) {
        InterlockedExchange(&dragStepInFlight, 0);
        return 0;
    }
    return step;
}

// The tracking thread.
void dragStep() {
    int32_t step;
    {
        PanelLockHold hold;
        step = takeDragStep();
    }
    if (step != 0 && step >= -2 && step <= 2) Sleep(kSlowStepPauseMs);
}

// Asleep until a drag starts; during one, a turn every kTrackingTurnMs.
DWORD WINAPI trackingLoop(LPVOID) {
    while (!trackingStop) {
        if (!dragging) {
            WaitForSingleObject(trackingWake, INFINITE);
            continue;
        }
        dragStep();
        Sleep(kTrackingTurnMs);
    }
    return 0;
}

}  // namespace

void createTrackingThread() {
    trackingStop = 0;
    dragging = 0;
    trackingWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    trackingThread = CreateThread(nullptr, 0, trackingLoop, nullptr, 0, &trackingThreadId);
    if (trackingThread) SetThreadPriority(trackingThread, THREAD_PRIORITY_NORMAL);
}

// Host message thread. The wait handles messages sent to this thread, so
// that nothing that sends to it while the thread ends can stall it.
void stopTrackingThread() {
    cancelDrag();
    if (trackingThread) {
        trackingStop = 1;
        SetEvent(trackingWake);
        while (MsgWaitForMultipleObjects(1, &trackingThread, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
            MSG message;
            PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        CloseHandle(trackingThread);
        trackingThread = nullptr;
    }
    if (trackingWake) CloseHandle(trackingWake);
    trackingWake = nullptr;
}

void startDrag(int32_t centre) {
    ShowCursor(FALSE);
    POINT pinned = {editRect.right, centre};
    ClientToScreen(panelWindow, &pinned);
    SetCursorPos(pinned.x, pinned.y);
    POINT topLeft = {editRect.right, editRect.top};
    POINT bottomRight = {editRect.right + 1, editRect.bottom + 1};
    ClientToScreen(panelWindow, &topLeft);
    ClientToScreen(panelWindow, &bottomRight);
    const RECT strip = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    Sleep(kClipPauseMs);
    ClipCursor(&strip);
    SetCursor(plusMinusCursor);
    ShowCursor(TRUE);
    handEditToDrag();
    {
        PanelLockHold hold;
        dragWindow = panelWindow;
        dragCentreY = centre;
        dragStepInFlight = 0;
        InterlockedExchange(&dragging, 1);
    }
    SetEvent(trackingWake);
}

namespace {
// The panel's thread: the drag stops; the edit it held ends.
void stopDrag() {
    {
        PanelLockHold hold;
        InterlockedExchange(&dragging, 0);
    }
    releaseDragCursor();
}
}  // namespace

void endDrag() {
    stopDrag();
    endDragEdit();
    notifyHost(kNotifyParamChanged);
}

void resetToDefault() {
    stopDrag();
    editValue = editDefault;
    commitEdit();
    endDragEdit();
}

// Also after the tracking thread ended the drag itself: its edit ends here.
void cancelDrag() {
    if (dragging) stopDrag();
    endDragEdit();
}

// A step that arrives after the release, a reset or the panel's time on the
// drag's assignment changes nothing.
void commitDragStep(int32_t step, LPARAM position) {
    InterlockedExchange(&dragStepInFlight, 0);
    if (!dragging || !panelTokenHolds(editToken)) return;
    mouseX = static_cast<int16_t>(LOWORD(position));
    mouseY = static_cast<int16_t>(HIWORD(position));
    editValue = clampEdit(editValue + step);  // a step is at most 40 either way
    commitEdit();
}
