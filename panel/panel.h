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

// Opens the panel on an assignment, or re-targets the open panel to it
// (showAssignmentInPanel). Returns 0 when the window cannot be created.
int openPanel(int32_t assignment, HWND referenceWindow);
void closePanel();  // keeps the geometry for the next opening; ends a drag
// Message 15: the open panel shows assignment i from now on and repaints at once;
// a drag of another assignment ends.
void showAssignmentInPanel(int32_t assignment);
// The panel is open (a window found gone counts as closed, and is forgotten).
bool panelOpen();
bool panelShows(int32_t assignment);

// The panel's time on one assignment. It begins when the panel opens on an
// assignment or is re-targeted to one, and ends only in endPanelTime: messages
// 7, 9, 15 and 6 on another assignment, a full restore, message 1, the shown
// slot freed, and the window destroyed by the system or found gone. Every
// edit (press, wheel turn, list choice, drag step, reset, Options command,
// file dialog's result, track choice) takes a token when it begins and writes
// nothing unless it still holds before the first write.
struct PanelToken {
    uint32_t generation;
    AssignmentUse use;  // the assignment shown when the token was taken
};
PanelToken takePanelToken();
bool panelTokenHolds(const PanelToken& token);
// How a drag running at the end is told: as a release (code 23), or not at
// all when the host's window is on its way out or the module shuts down.
enum class PanelEnd { kTellHost, kSilent };
void endPanelTime(PanelEnd how);
// Slots first..last were freed: a panel that shows one of them ends its time.
void panelSlotsFreed(int32_t first, int32_t last);

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void beginPanelMove();  // the system moves the panel as if by a caption
void flushMouseMessages();  // keeps the click that closed a popup menu from the panel
