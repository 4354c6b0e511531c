// The Track Link field: the label of the shown assignment's strip, the menu
// of assignments on its left quarter, and the Track Link toggle on the rest.
#include <windows.h>

#include "host/assignments.h"
#include "host/messages.h"
#include "host/module.h"
#include "panel/layout.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "panel/tracklink.h"

namespace {

constexpr char kNoRouteLabel[] = "- - -";
constexpr UINT kFirstTrackItem = 5100;

// Showing a track menu: the host hears of it before and after. The host's
// messages handled meanwhile may end the panel's time or free the chosen
// slot: then the choice opens nothing.
void showTrackMenu() {
    const PanelToken token = takePanelToken();
    POINT cursor;
    GetCursorPos(&cursor);
    notifyHost(kNotifyPopupOpens, 0);
    HMENU menu = CreatePopupMenu();
    AssignmentUse assignmentOfItem[kAssignmentCount];
    UINT items = 0;
    for (int32_t i = 0; i < kAssignmentCount; ++i) {
        if (inUse[i] != 1) continue;
        char text[kRouteLabelBytes];
        routeKindLabel(routeId[i], text);
        const UINT id = kFirstTrackItem + items;
        AppendMenuA(menu, MF_STRING, id, text);
        if (i == panelAssignment) CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
        assignmentOfItem[items++] = currentUse(i);
    }
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                         cursor.x, cursor.y, 0, panelWindow, nullptr));
    DestroyMenu(menu);
    flushMouseMessages();
    notifyHost(kNotifyPopupClosed, 0);
    if (chosen < kFirstTrackItem || chosen >= kFirstTrackItem + items) return;
    const AssignmentUse a = assignmentOfItem[chosen - kFirstTrackItem];
    if (!panelTokenHolds(token) || freedSince(a)) return;
    if (trackLinkOn != 0) notifyHost(kNotifyTrackChosen, static_cast<LPARAM>(routeId[a.index]));
    if (!panelTokenHolds(token) || freedSince(a)) return;  // the host answers code 24 too
    openPanel(a.index, nullptr);
}

void toggleTrackLink() {
    if (!panelTokenHolds(takePanelToken())) return;
    if (trackLinkOn != 0) {
        drawFace(panelDC, trackLinkRect, trackLinkBitmap);
        trackLinkOn = 0;
    } else {
        restoreBackground(panelDC, trackLinkRect);
        trackLinkOn = 1;
    }
    drawTrackLinkLabel();
}

}  // namespace

// Unsigned: inputs below firstReturnRoute, returns below firstOutputRoute,
// outputs from there on, each counted from 1.
void routeKindLabel(uint32_t route, char* text) {
    if (route < firstReturnRoute)
        wsprintfA(text, "In %02u", route + 1);
    else if (route < firstOutputRoute)
        wsprintfA(text, "Rtn %02u", route - firstReturnRoute + 1);
    else
        wsprintfA(text, "Out %02u", route - firstOutputRoute + 1);
}

void routeLabel(uint32_t route, char* text) {
    if (route == kNoRoute)
        lstrcpyA(text, kNoRouteLabel);
    else
        routeKindLabel(route, text);
}

// Over whatever the caller has just drawn in the field: no background of its own.
void drawTrackLinkLabel() {
    if (!panelOpen()) return;
    char text[kRouteLabelBytes];
    routeLabel(routeId[panelAssignment], text);
    drawPanelText(panelDC, trackLinkRect, text);
}

// The panel's thread: the left quarter opens the menu, the rest toggles.
void pressTrackLink() {
    if (mouseX > trackLinkRect.left + (trackLinkRect.right - trackLinkRect.left) / 4)
        toggleTrackLink();
    else
        showTrackMenu();
}
