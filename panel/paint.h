#pragma once
// The panel's pixels: the artwork loaded once, the full repaint, and the
// element redraws that every change of the picture goes through.
#include <windows.h>

#include <cstdint>

// FxInit and message 1.
void loadPanelArtwork();
void releasePanelArtwork();
void loadDragCursor();
void destroyDragCursor();

// The full repaint into dc (the panel's own DC during WM_PAINT).
void paintPanel(HDC dc);
// The state-dependent faces into panelDC: Bypass lit, Track Link red while off.
void drawFaces();
// Every change of the panel's picture goes through these two bitmap copies (under panelLock).
void restoreBackground(HDC dc, const RECT& rect);
void drawFace(HDC dc, const RECT& rect, HBITMAP face);
// Value field 1..4 with a value; nothing while the panel is closed.
void drawValueField(HDC dc, int32_t field, int32_t value, bool restore);
// The Bypass button lit for a non-zero value, at rest for 0; nothing while the panel is closed.
void drawBypassFace(int32_t value);

// Text centred in an element's rectangle in the panel's colour, outside panelLock.
void drawPanelText(HDC dc, const RECT& element, const char* text);

bool pointInRect(const RECT& rect);  // mouseX, mouseY inside, all four edges included
