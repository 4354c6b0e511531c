// The panel window: classes, opening, re-targeting, closing and the window procedure.
#include "host/messages.h"
#include "host/module.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "panel/editing.h"
#include "panel/options.h"
#include "panel/tracking.h"

HWND panelWindow;
HDC panelDC;
int32_t panelAssignment;
int32_t panelX, panelY, panelWidth, panelHeight;
int32_t mouseX, mouseY;
int32_t wheelDelta;
CRITICAL_SECTION panelLock;

namespace {

uint32_t panelGeneration;  // the panel's time on one assignment: see PanelToken

void registerClass(const char* name, UINT style, WNDPROC proc, int windowExtra, int brush) {
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = windowExtra;
    wc.hInstance = moduleInstance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

// First opening, or a saved width of 0: beside the reference window, or
// centred near the top; pulled back only where it would cross the right or bottom edge.
void chooseFirstGeometry(HWND referenceWindow) {
    panelWidth = mainBitmapWidth;
    panelHeight = mainBitmapHeight;
    RECT reference;
    // A handle that names no window counts as none.
    if (referenceWindow && GetWindowRect(referenceWindow, &reference)) {
        panelX = reference.left + kPanelOffsetFromReference;
        panelY = reference.top + kPanelOffsetFromReference;
    } else {
        panelX = (screenWidth - panelWidth) / 2;
        panelY = kPanelTopWithoutReference;
    }
    if (panelX + panelWidth > screenWidth) panelX = screenWidth - panelWidth - kPanelScreenMargin;
    if (panelY + panelHeight > screenHeight) panelY = screenHeight - panelHeight - kPanelScreenMargin;
}

void setShownAssignment(int32_t assignment) {
    SetWindowLongA(panelWindow, kPanelAssignmentSlot, assignment);
    panelAssignment = assignment;
}

// A full repaint before returning, without erasing and without touching the focus.
void repaintNow() {
    InvalidateRect(panelWindow, nullptr, FALSE);
    UpdateWindow(panelWindow);
}

void storeMousePosition(LPARAM lParam) {
    mouseX = LOWORD(lParam);
    mouseY = HIWORD(lParam);
}

LRESULT onPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    paintPanel(dc);
    EndPaint(window, &paint);
    return 0;
}

LRESULT onSetCursor(HWND window, WPARAM wParam, LPARAM lParam) {
    if (dragging) return 0;  // the drag's cursor stays
    return DefWindowProcA(window, WM_SETCURSOR, wParam, lParam);
}

LRESULT onLeftPress(LPARAM lParam) {
    storeMousePosition(lParam);
    onPanelPress();
    return 0;
}

// Ends a drag; without one it only releases a clip a reset left behind.
LRESULT onLeftRelease() {
    if (dragging)
        endDrag();
    else
        ClipCursor(nullptr);
    return 0;
}

// During a drag the right button resets the value; otherwise the host hears of it.
LRESULT onRightPress(LPARAM lParam) {
    storeMousePosition(lParam);
    if (dragging)
        resetToDefault();
    else
        notifyHost(hostRunMode == 1 ? kNotifyRightClickRunning : kNotifyRightClick);
    return 0;
}

LRESULT onDragStep(WPARAM wParam, LPARAM lParam) {
    commitDragStep(static_cast<int32_t>(wParam), lParam);
    return 0;
}

LRESULT onWheel(WPARAM wParam) {
    wheelDelta = static_cast<int16_t>(HIWORD(wParam));
    onPanelWheel();
    return 0;
}

// A failed read (a window already gone) keeps the last geometry read.
void keepGeometry() {
    RECT rect;
    if (!GetWindowRect(panelWindow, &rect)) return;
    panelX = rect.left;
    panelY = rect.top;
    panelWidth = rect.right - rect.left;
    panelHeight = rect.bottom - rect.top;
}

// Keeps the geometry for the next opening; nothing draws into a window on its way out.
HWND forgetPanelWindow() {
    keepGeometry();
    ReleaseDC(panelWindow, panelDC);
    HWND window = panelWindow;
    panelWindow = nullptr;
    panelDC = nullptr;
    return window;
}

// The window was destroyed by someone else (its owner, the system), or is
// found gone (its thread ended, which sends nothing): the drag ends untold.
void onPanelGone() {
    forgetPanelWindow();
    endPanelTime(PanelEnd::kSilent);
}

// Also for the module's own DestroyWindow, which has forgotten the window already.
LRESULT onNcDestroy(HWND window, WPARAM wParam, LPARAM lParam) {
    if (window == panelWindow) onPanelGone();
    return DefWindowProcA(window, WM_NCDESTROY, wParam, lParam);
}

}  // namespace

void registerPanelClasses() {
    registerClass(kAboutClassName, CS_SAVEBITS | CS_BYTEALIGNCLIENT, aboutWindowProc, 0, WHITE_BRUSH);
    registerClass(kPanelClassName, CS_OWNDC | CS_BYTEALIGNCLIENT, panelWindowProc, sizeof(LONG), DKGRAY_BRUSH);
}

void unregisterPanelClasses() {
    UnregisterClassA(kPanelClassName, moduleInstance);
    UnregisterClassA(kAboutClassName, moduleInstance);
}

void resetPanelState() {
    panelWindow = nullptr;
    panelDC = nullptr;
    panelX = panelY = panelWidth = panelHeight = 0;
}

void createPanelLock() { InitializeCriticalSection(&panelLock); }

void deletePanelLock() { DeleteCriticalSection(&panelLock); }

// Host message thread; the panel's window lives on the thread that opens it.
int openPanel(int32_t assignment, HWND referenceWindow) {
    if (panelOpen()) {
        showAssignmentInPanel(assignment);
        return 1;
    }
    if (panelWidth == 0) chooseFirstGeometry(referenceWindow);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, kPanelClassName, "", WS_POPUP | WS_CLIPCHILDREN, panelX, panelY,
                                  panelWidth, panelHeight, hostWindow, nullptr, moduleInstance, nullptr);
    if (!window) return 0;
    panelWindow = window;
    setShownAssignment(assignment);
    ++panelGeneration;
    panelDC = GetDC(window);
    SetBkMode(panelDC, TRANSPARENT);
    SelectObject(panelDC, hostFont);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetFocus(window);  // so that wheel messages reach it
    return 1;
}

// The panel's thread. The time ends after the window is gone, so that the
// host's answer to a drag's code 23 finds the panel closed, and it ends
// without a window too: a drag's clip holds the whole desktop's cursor.
void closePanel() {
    if (panelOpen()) DestroyWindow(forgetPanelWindow());
    endPanelTime(PanelEnd::kTellHost);
}

// Re-targeted, the panel draws its new assignment before a drag's code 23
// lets the host answer.
void showAssignmentInPanel(int32_t assignment) {
    if (!panelOpen()) return;
    const bool retargeted = assignment != panelAssignment;
    setShownAssignment(assignment);
    repaintNow();
    if (retargeted) endPanelTime(PanelEnd::kTellHost);
}

// A window whose thread ended is gone without a message: every entry that
// uses panelWindow asks here first.
bool panelOpen() {
    if (panelWindow && !IsWindow(panelWindow)) onPanelGone();
    return panelWindow != nullptr;
}

bool panelShows(int32_t assignment) { return panelOpen() && panelAssignment == assignment; }

PanelToken takePanelToken() { return {panelGeneration, currentUse(panelAssignment)}; }

bool panelTokenHolds(const PanelToken& token) { return panelOpen() && token.generation == panelGeneration; }

// The one place where the panel's time on an assignment ends; the token
// changes before the host hears of a drag's end.
void endPanelTime(PanelEnd how) {
    ++panelGeneration;
    if (how == PanelEnd::kTellHost && dragging)
        endDrag();
    else
        cancelDrag();
}

void panelSlotsFreed(int32_t first, int32_t last) {
    if (panelWindow && first <= panelAssignment && panelAssignment <= last) endPanelTime(PanelEnd::kTellHost);
}

void beginPanelMove() {
    POINT point = {mouseX, mouseY};
    ClientToScreen(panelWindow, &point);
    SendMessageA(panelWindow, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

void flushMouseMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE | PM_NOYIELD)) {
    }
}

// The thread that opened the panel.
LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    panelAssignment = GetWindowLongA(window, kPanelAssignmentSlot);
    switch (message) {
    case WM_PAINT: return onPaint(window);
    case WM_CLOSE: closePanel(); return 0;
    case WM_SETCURSOR: return onSetCursor(window, wParam, lParam);
    case WM_MOUSEMOVE: storeMousePosition(lParam); return 0;
    case WM_LBUTTONDOWN: return onLeftPress(lParam);
    case WM_LBUTTONUP: return onLeftRelease();
    case WM_RBUTTONDOWN: return onRightPress(lParam);
    case WM_MOUSEWHEEL: return onWheel(wParam);
    case kDragStepMessage: return onDragStep(wParam, lParam);
    case WM_NCDESTROY: return onNcDestroy(window, wParam, lParam);
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}
