#pragma once
// The control panel window: one window for all assignments.
#include <windows.h>

#include <cstdint>

constexpr char kPanelClassName[] = "FX_PLUGIN";
constexpr char kAboutClassName[] = "FX_PLUGIN_MSG";
constexpr char kMainBitmapName[] = "PlugIn_Main_Bit";
constexpr char kBypassBitmapName[] = "PlugIn_Bypass_Btn_Bit";
constexpr char kOptionsBitmapName[] = "PlugIn_Options_Btn_Bit";
constexpr char kTrackLinkBitmapName[] = "PlugIn_Tracklink_Btn_Bit";
constexpr char kPlusMinusCursorName[] = "Plus_Minus_Cursor";

extern HWND panelWindow;  // none while the panel is closed
extern HDC panelDC;
extern int32_t panelX, panelY, panelWidth, panelHeight;  // panelWidth 0: no geometry saved
extern COLORREF panelTextColor;

extern HBITMAP mainBitmap, bypassBitmap, optionsBitmap, trackLinkBitmap;
extern int32_t mainBitmapWidth, mainBitmapHeight;
extern HCURSOR plusMinusCursor;

// FxInit and message 1: classes, artwork and cursor.
void registerPanelClasses();
void resetPanelState();
void loadPanelArtwork();
void releasePanelArtwork();
void loadDragCursor();
void destroyDragCursor();

int openPanel(int32_t assignment, HWND nearWindow);
void closePanel();
// Message 15: the open panel shows assignment i from now on and repaints at once.
void showAssignmentInPanel(int32_t assignment);

// The assignment the panel shows: slot 0 of the window, refreshed by every message it receives.
extern int32_t panelAssignment;
bool panelShows(int32_t assignment);

// Every change of the panel's picture goes through these two bitmap copies (under panelLock).
void restoreBackground(HDC dc, const RECT& rect);
void drawFace(HDC dc, const RECT& rect, HBITMAP face);
// Value field 1..4 with a value; nothing while the panel is closed.
void drawValueField(HDC dc, int32_t field, int32_t value, bool restore);
// The Bypass button lit for a non-zero value, at rest for 0.
void drawBypassFace(int32_t value);

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK aboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
