#pragma once
// The control panel: one borderless popup for all assignments, painted from
// four bitmaps and text, with no child controls.
#include <windows.h>

#include <cstdint>

#include "host/assignments.h"

constexpr char kPanelClassName[] = "FX_PLUGIN";
constexpr char kAboutClassName[] = "FX_PLUGIN_MSG";
constexpr char kMainBitmapName[] = "PlugIn_Main_Bit";
constexpr char kBypassBitmapName[] = "PlugIn_Bypass_Btn_Bit";
constexpr char kOptionsBitmapName[] = "PlugIn_Options_Btn_Bit";
constexpr char kTrackLinkBitmapName[] = "PlugIn_Tracklink_Btn_Bit";
constexpr char kPlusMinusCursorName[] = "Plus_Minus_Cursor";

// Distance of a first-opened panel from its reference window's top-left
// corner, its top edge without one, and its margin from a screen edge it would cross.
constexpr int32_t kPanelOffsetFromReference = 40;
constexpr int32_t kPanelTopWithoutReference = 80;
constexpr int32_t kPanelScreenMargin = 4;
constexpr int kPanelAssignmentSlot = 0;  // window extra bytes: the assignment shown

// Panel state; written on the host's message thread that opened the panel.
extern HWND panelWindow;  // none while the panel is closed
extern HDC panelDC;       // the window's own DC: transparent, hostFont selected
// The assignment the panel shows: set by openPanel and message 15, refreshed
// from slot 0 by every message the window receives, kept while the panel is closed.
extern int32_t panelAssignment;
extern int32_t panelX, panelY, panelWidth, panelHeight;  // panelWidth 0: no geometry saved
extern int32_t mouseX, mouseY;                           // client coordinates of the last press or move
extern int32_t wheelDelta;                               // rotation of the last wheel message
extern COLORREF panelTextColor;

extern HBITMAP mainBitmap, bypassBitmap, optionsBitmap, trackLinkBitmap;
extern int32_t mainBitmapWidth, mainBitmapHeight;
extern HCURSOR plusMinusCursor;

// Held around every copy of bitmap pixels into the panel and every engine
// change, all of which run on the host's message thread; taken before
// engineMutex and released after it, so the two are always taken in one order.
extern CRITICAL_SECTION panelLock;

// FxInit and message 1.
void registerPanelClasses();
void unregisterPanelClasses();  // message 1, last: no class outlives the module's code
void resetPanelState();
void createPanelLock();
void deletePanelLock();
void loadPanelArtwork();
void releasePanelArtwork();
void loadDragCursor();
void destroyDragCursor();

// Opens the panel on an assignment, or re-targets the open panel to it (which
// ends a drag of another assignment). Returns 0 when the window cannot be created.
int openPanel(int32_t assignment, HWND referenceWindow);
void closePanel();  // keeps the geometry for the next opening; ends a drag
// Message 15: the open panel shows assignment i from now on and repaints at once;
// a drag of another assignment ends.
void showAssignmentInPanel(int32_t assignment);
bool panelShows(int32_t assignment);
// After anything that lets the host answer (a notification, a menu's or a
// dialog's loop, the wait for a release): the panel is open on that use of the slot.
bool panelStillShows(const AssignmentUse& use);

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK aboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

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
void beginPanelMove();               // the system moves the panel as if by a caption
void flushMouseMessages();           // keeps the click that closed a popup menu from the panel

// Presses and wheel turns on the panel (window thread).
void onPanelPress();
void onPanelWheel();

// The Options button (window thread): its menu, About and Help.
void showOptionsMenu();
// Bands from the top of rect, the colour falling by max(r, g, b) / 64 per band.
void fillGradient(HDC dc, const RECT& rect, LONG limit, int red, int green, int blue);
HWND aboutWindowHandle();  // the About window while it is shown

// The Track Link field (window thread).
constexpr int kRouteLabelBytes = 16;
void routeLabel(uint32_t route, char* text);      // "In 03", "Rtn 01", "Out 02", or "- - -" for none
void routeKindLabel(uint32_t route, char* text);  // the numbered forms only, as the track menu lists them
void drawTrackLinkLabel();
void pressTrackLink();
