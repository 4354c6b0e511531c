// The panel's artwork and drawing: the full repaint and the element redraws.
// No off-screen buffer: an element is redrawn by copying its rectangle back
// from the background bitmap and drawing its face or text over it.
#include "host/assignments.h"
#include "host/module.h"
#include "panel/layout.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "panel/tracklink.h"
#include "params/paramset.h"

COLORREF panelTextColor;
HBITMAP mainBitmap, bypassBitmap, optionsBitmap, trackLinkBitmap;
int32_t mainBitmapWidth, mainBitmapHeight;
HCURSOR plusMinusCursor;

namespace {

// Copies a block of `bitmap` from (sourceX, sourceY) to the rectangle's place in dc.
void copyBitmapBlock(HDC dc, const RECT& rect, HBITMAP bitmap, int sourceX, int sourceY) {
    EnterCriticalSection(&panelLock);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(dc, rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1, memory, sourceX,
           sourceY, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
    LeaveCriticalSection(&panelLock);
}

}  // namespace

void drawPanelText(HDC dc, const RECT& element, const char* text) {
    RECT rect = element;
    // DrawText counts the right column and bottom row out; the layout counts them in.
    ++rect.right;
    ++rect.bottom;
    SetTextColor(dc, panelTextColor);
    DrawTextA(dc, text, -1, &rect, kPanelTextFormat);
}

void loadPanelArtwork() {
    mainBitmap = LoadBitmapA(moduleInstance, kMainBitmapName);
    bypassBitmap = LoadBitmapA(moduleInstance, kBypassBitmapName);
    optionsBitmap = LoadBitmapA(moduleInstance, kOptionsBitmapName);
    trackLinkBitmap = LoadBitmapA(moduleInstance, kTrackLinkBitmapName);
    BITMAP info = {};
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

// The panel's thread, during WM_PAINT. The Options face is never part of it.
void paintPanel(HDC dc) {
    const RECT whole = {0, 0, mainBitmapWidth - 1, mainBitmapHeight - 1};
    restoreBackground(dc, whole);
    drawFaces();
    drawTrackLinkLabel();
    const ParamSet& shown = liveParams[panelAssignment];
    drawValueField(dc, kParamSemitones, shown.semitones, false);
    drawValueField(dc, kParamCents, shown.cents, false);
    drawValueField(dc, kParamTempo, shown.tempo, false);
    drawValueField(dc, kParamSpeed, shown.speed, false);
}

void drawFaces() {
    if (liveParams[panelAssignment].bypass != 0) drawFace(panelDC, bypassRect, bypassBitmap);
    if (trackLinkOn == 0) drawFace(panelDC, trackLinkRect, trackLinkBitmap);
}

void restoreBackground(HDC dc, const RECT& rect) { copyBitmapBlock(dc, rect, mainBitmap, rect.left, rect.top); }

void drawFace(HDC dc, const RECT& rect, HBITMAP face) { copyBitmapBlock(dc, rect, face, 0, 0); }

// The panel's thread: its own edits and the host's automation messages.
void drawValueField(HDC dc, int32_t field, int32_t value, bool restore) {
    if (!panelOpen() || field < kParamSemitones || field > kParamSpeed) return;
    const RECT& rect = *kValueFieldRects[field];
    if (restore) restoreBackground(dc, rect);
    char text[kTextBytes];
    paramDisplayText(field, value, text);
    drawPanelText(dc, rect, text);
}

void drawBypassFace(int32_t value) {
    if (!panelOpen()) return;
    if (value)
        drawFace(panelDC, bypassRect, bypassBitmap);
    else
        restoreBackground(panelDC, bypassRect);
}

bool pointInRect(const RECT& rect) {
    return rect.left <= mouseX && mouseX <= rect.right && rect.top <= mouseY && mouseY <= rect.bottom;
}
