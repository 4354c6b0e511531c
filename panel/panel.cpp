/*
 * Keeps the panel's window handle, its saved position and size and its bitmaps, and redraws single
 * elements straight into a device context. Bitmap drawing funnels through one block copy under
 * panelLock: the background is copied back from the main bitmap, then a face or text goes over it.
 * The value field and Bypass drawing, like closing and re-targeting, do nothing while panelWindow
 * is null. Artwork has to be loaded before anything is drawn, and moduleInstance set before
 * classes are registered or artwork is loaded.
 */
#include "panel/panel.h"

#include "host/module.h"
#include "panel/layout.h"
#include "params/engine.h"
#include "params/paramset.h"

HWND panelWindow;
HDC panelDC;
int32_t panelX, panelY, panelWidth, panelHeight;
COLORREF panelTextColor;

HBITMAP mainBitmap, bypassBitmap, optionsBitmap, trackLinkBitmap;
int32_t mainBitmapWidth, mainBitmapHeight;
HCURSOR plusMinusCursor;
int32_t panelAssignment;

namespace {
constexpr int kPanelAssignmentSlot = 0;  // window extra bytes: the assignment shown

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
}  // namespace

void registerPanelClasses() {
    registerClass(kAboutClassName, CS_SAVEBITS | CS_BYTEALIGNCLIENT, aboutWindowProc, 0, WHITE_BRUSH);
    // CS_OWNDC gives the window one private DC that keeps its settings between draws; the
    // sizeof(LONG) extra bytes hold the assignment slot that SetWindowLongA writes.
    registerClass(kPanelClassName, CS_OWNDC | CS_BYTEALIGNCLIENT, panelWindowProc, sizeof(LONG), DKGRAY_BRUSH);
}

// Only clears variables: it destroys no window and releases no DC, so it belongs where no panel is
// open.
void resetPanelState() {
    panelWindow = nullptr;
    panelDC = nullptr;
    panelX = panelY = panelWidth = panelHeight = 0;
}

void loadPanelArtwork() {
    mainBitmap = LoadBitmapA(moduleInstance, kMainBitmapName);
    bypassBitmap = LoadBitmapA(moduleInstance, kBypassBitmapName);
    optionsBitmap = LoadBitmapA(moduleInstance, kOptionsBitmapName);
    trackLinkBitmap = LoadBitmapA(moduleInstance, kTrackLinkBitmapName);
    BITMAP info = {};
    // Without a main bitmap the two sizes keep their former values, 0 at program start.
    if (mainBitmap && GetObjectA(mainBitmap, sizeof info, &info)) {
        mainBitmapWidth = info.bmWidth;
        mainBitmapHeight = info.bmHeight;
    }
    panelTextColor = RGB(0, 0, 0);
}

void releasePanelArtwork() {
    DeleteObject(mainBitmap);
    DeleteObject(bypassBitmap);
    DeleteObject(optionsBitmap);
    DeleteObject(trackLinkBitmap);
    mainBitmap = bypassBitmap = optionsBitmap = trackLinkBitmap = nullptr;
}

void loadDragCursor() { plusMinusCursor = LoadCursorA(moduleInstance, kPlusMinusCursorName); }

void destroyDragCursor() {
    DestroyCursor(plusMinusCursor);
    plusMinusCursor = nullptr;
}

// The panel window itself comes with the panel's own work; until then the
// host's open-panel message ends after its slot repair.
int openPanel(int32_t, HWND) { return 0; }

// Host message thread. Keeps the geometry for the next opening.
void closePanel() {
    if (!panelWindow) return;
    RECT rect;
    // Read while the window still exists. The right and bottom edges lie outside a window
    // rectangle, so left 100 and right 420 give a width of 320 with no 1 added.
    GetWindowRect(panelWindow, &rect);
    panelX = rect.left;
    panelY = rect.top;
    panelWidth = rect.right - rect.left;
    panelHeight = rect.bottom - rect.top;
    ReleaseDC(panelWindow, panelDC);
    DestroyWindow(panelWindow);
    panelWindow = nullptr;
    panelDC = nullptr;
}

void showAssignmentInPanel(int32_t assignment) {
    if (!panelWindow) return;
    SetWindowLongA(panelWindow, kPanelAssignmentSlot, assignment);
    // FALSE skips erasing, which would flash the class's dark grey brush before the repaint.
    InvalidateRect(panelWindow, nullptr, FALSE);
    UpdateWindow(panelWindow);
}

bool panelShows(int32_t assignment) {
    // The null test comes first, so a closed panel matches no assignment, not even 0.
    return panelWindow && GetWindowLongA(panelWindow, kPanelAssignmentSlot) == assignment;
}

namespace {
// Copies a block of `bitmap` from (sourceX, sourceY) to the rectangle's place in dc.
void copyBitmapBlock(HDC dc, const RECT& rect, HBITMAP bitmap, int sourceX, int sourceY) {
    EnterCriticalSection(&panelLock);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Layout rectangles include their right and bottom edges, hence the 1 added: left 10 and right
    // 29 copy 20 columns.
    BitBlt(dc, rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1, memory, sourceX,
           sourceY, SRCCOPY);
    // The bitmap has to leave the memory DC before that DC goes, or a later DeleteObject on it
    // would fail.
    SelectObject(memory, previous);
    DeleteDC(memory);
    LeaveCriticalSection(&panelLock);
}
}  // namespace

// The main bitmap maps one to one onto the client area, so the rectangle's own corner is also the
// source corner.
void restoreBackground(HDC dc, const RECT& rect) { copyBitmapBlock(dc, rect, mainBitmap, rect.left, rect.top); }

void drawFace(HDC dc, const RECT& rect, HBITMAP face) { copyBitmapBlock(dc, rect, face, 0, 0); }

void drawValueField(HDC dc, int32_t field, int32_t value, bool restore) {
    // The range test also guards the index into kValueFieldRects.
    if (!panelWindow || field < kParamSemitones || field > kParamSpeed) return;
    // A copy, because the edges are widened below for the text while the background copy needs the
    // layout's own.
    RECT rect = *kValueFieldRects[field];
    // Text is drawn without clearing what is under it, so pass false only when the background has
    // just been painted.
    if (restore) restoreBackground(dc, rect);
    SetTextColor(dc, panelTextColor);
    char text[kTextBytes];
    paramDisplayText(field, clampParam(field, value), text);
    // DrawText treats the right and bottom edges as outside; the layout counts them in.
    ++rect.right;
    ++rect.bottom;
    DrawTextA(dc, text, -1, &rect, kPanelTextFormat);
}

void drawBypassFace(int32_t value) {
    // There is no bitmap for the unlit state: 0 uncovers the button as drawn in the main bitmap.
    if (!panelWindow) return;
    if (value)
        drawFace(panelDC, bypassRect, bypassBitmap);
    else
        restoreBackground(panelDC, bypassRect);
}

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK aboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}
