// Presses and wheel turns on the panel: the buttons, the four value fields
// (click, wheel, value list) and the body, which moves the window.
#include "panel/editing.h"

#include <cstdio>

#include "host/assignments.h"
#include "host/messages.h"
#include "host/module.h"
#include "panel/layout.h"
#include "panel/options.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "panel/tracking.h"
#include "panel/tracklink.h"
#include "params/automation.h"
#include "params/engine.h"
#include "presets/presetfile.h"

int32_t editField;
PanelToken editToken;
int32_t editValue;
int32_t editMin, editMax, editDefault;
int32_t editStep;
const char (*editStrings)[kTextBytes];
RECT editRect;
#ifdef CLWM_TEST_HOOKS
DWORD(WINAPI* editTickCount)() = GetTickCount;
#endif

int32_t clampEdit(int32_t value) { return value < editMin ? editMin : value > editMax ? editMax : value; }

namespace {
enum class EditHolder { kNone, kCall, kDrag };
EditHolder editHolder;
}  // namespace

bool editUnderWay() { return editHolder != EditHolder::kNone; }
void handEditToDrag() { editHolder = EditHolder::kDrag; }
void endDragEdit() {
    if (editHolder != EditHolder::kDrag) return;
    editHolder = EditHolder::kNone;
    editField = 0;
}

namespace {

// The end of an edit held for its call: not one handed to a drag.
void endCallEdit() {
    if (editHolder != EditHolder::kCall) return;
    editHolder = EditHolder::kNone;
    editField = 0;
}

// By field number, which is the parameter number; ranges and defaults come
// from paramRanges.
struct ValueField {
    const RECT* rect;
    int32_t step;
    const char (*strings)[kTextBytes];
};
const ValueField kValueFields[kParamCount] = {
    {nullptr, 0, nullptr},
    {&semitonesRect, 1, semitoneTexts.entries},
    {&centsRect, 1, centTexts.entries},
    {&tempoRect, 100, nullptr},
    {&speedRect, 100, nullptr},
};
// The order in which presses and wheel turns test the fields.
constexpr int32_t kFieldOrder[] = {kParamSemitones, kParamCents, kParamTempo, kParamSpeed};

int32_t fieldAtMouse() {
    for (int32_t field : kFieldOrder)
        if (pointInRect(*kValueFields[field].rect)) return field;
    return 0;
}

// False, and nothing set, while another edit is under way.
bool beginEdit(int32_t field) {
    if (editUnderWay()) return false;
    editHolder = EditHolder::kCall;
    const ValueField& f = kValueFields[field];
    editField = field;
    editMin = paramRanges[field].lowest;
    editMax = paramRanges[field].highest;
    editDefault = paramRanges[field].defaultValue;
    editStep = f.step;
    editStrings = f.strings;
    editRect = *f.rect;
    editToken = takePanelToken();
    editValue = paramField(liveParams[editToken.use.index], field);
    return true;
}

// The system moves the window until the release; then the panel takes the focus.
void movePanel() {
    beginPanelMove();
    if (panelOpen()) SetFocus(panelWindow);
}

void pressBypass() {
    const PanelToken token = takePanelToken();
    if (!panelTokenHolds(token)) return;
    const int32_t shown = token.use.index;
    int32_t& bypass = liveParams[shown].bypass;
    bypass = bypass != 0 ? 0 : 1;
    drawBypassFace(bypass);
    reportParamEdit(shown, kParamBypass, bypass, paramRanges[kParamBypass].lowest, paramRanges[kParamBypass].highest);
    notifyHost(kNotifyParamChanged);  // the audio path reads bypass itself: no engine change
}

// A press on a field's arrows: a release within kClickOrDragMs is a click
// of one step, up above the centre row; a held press is the drag's. Messages
// sent to this thread are handled during the wait: a host that closed or
// re-targeted the panel meanwhile gets neither.
void stepOrDrag() {
    const bool released = waitForMessage(kClickOrDragMs, WM_LBUTTONUP);
    if (!panelTokenHolds(editToken)) return;
    const int32_t centre = editRect.top + (editRect.bottom - editRect.top) / 2;
    if (!released) {
        startDrag(centre);  // the button is still held
        return;
    }
    editValue = clampEdit(mouseY < centre ? editValue + 1 : editValue - 1);
    commitEdit();
}

// Every value of the field in columns, the one in force checked, the default in bold.
HMENU buildValueList() {
    HMENU menu = CreatePopupMenu();
    const int32_t first = editStrings ? editMin : editMin / editStep;
    const int32_t last = editStrings ? editMax : editMax / editStep;
    int32_t inColumn = 0;
    for (int32_t k = first; k <= last; ++k) {
        UINT flags = MF_STRING;
        if (inColumn < kValueListColumn) {
            ++inColumn;
        } else {
            flags |= MF_MENUBARBREAK;
            inColumn = 1;
        }
        const int32_t value = editStrings ? k : k * editStep;
        if (value == editValue) flags |= MF_CHECKED;
        char text[kTextBytes];
        if (editStrings)
            snprintf(text, sizeof text, "%s", editStrings[k]);
        else
            snprintf(text, sizeof text, "%u", static_cast<unsigned>(k));
        const UINT id = kFirstValueItem + static_cast<UINT>(k - first);
        AppendMenuA(menu, flags, id, text);
        if (value == editDefault) SetMenuDefaultItem(menu, id, FALSE);
    }
    return menu;
}

// A press on a field's left half: the list of all its values, told to the
// host by codes 25 and 26 around it; the choice counts only on the panel it was made on.
void showValueList() {
    POINT cursor;
    GetCursorPos(&cursor);
    notifyHost(kNotifyPopupOpens);
    HMENU menu = buildValueList();
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                         cursor.x, cursor.y, 0, panelWindow, nullptr));
    DestroyMenu(menu);
    flushMouseMessages();
    notifyHost(kNotifyPopupClosed);
    if (chosen == 0 || !panelTokenHolds(editToken)) return;
    const int32_t value = editStep * (static_cast<int32_t>(chosen - kFirstValueItem) +
                                      (editStrings ? editMin : editMin / editStep));
    if (value == editValue) return;
    editValue = value;
    commitEdit();
}

void pressValueField(int32_t field) {
    if (!beginEdit(field)) return;
    if (mouseX > editRect.left + (editRect.right - editRect.left) / 2)
        stepOrDrag();
    else
        showValueList();
    endCallEdit();
}

// One step of 1, or 10 with Shift, whatever the wheel's delta.
void wheelStep() {
    const int32_t step = (GetAsyncKeyState(VK_SHIFT) & 0x8000) ? 10 : 1;
    editValue = clampEdit(wheelDelta > 0 ? editValue + step : editValue - step);
    commitEdit();
}

}  // namespace

// The panel's thread, from WM_LBUTTONDOWN with mouseX and mouseY stored.
// The first rectangle that holds the press decides. Inside a file dialog's
// loop the panel takes no press: a second Options menu could open a second dialog.
void onPanelPress() {
    if (fileDialogShown()) return;
    if (pointInRect(optionsRect)) {
        if (hostRunMode == 0) showOptionsMenu();
        return;
    }
    if (pointInRect(closeRect)) {
        closePanel();
        return;
    }
    if (pointInRect(bypassRect)) {
        pressBypass();
        return;
    }
    if (pointInRect(trackLinkRect)) {
        pressTrackLink();
        notifyHost(kNotifyParamChanged);
        return;
    }
    if (const int32_t field = fieldAtMouse()) {
        pressValueField(field);
        return;
    }
    movePanel();
}

// The panel's thread, from WM_MOUSEWHEEL with wheelDelta stored, at the
// position of the last press or move.
void onPanelWheel() {
    if (fileDialogShown()) return;
    if (const int32_t field = fieldAtMouse()) {
        if (!beginEdit(field)) return;
        wheelStep();
        endCallEdit();
        return;
    }
    movePanel();
}

// The edit state is read once: the host answers codes 23 and 100 inside the
// sends, and whatever it does there (re-target, close, end a drag) leaves
// this commit on the assignment and value it began with.
void commitEdit() {
    const int32_t field = editField;
    if (field < kParamSemitones || field > kParamSpeed) return;
    const PanelToken token = editToken;
    if (!panelTokenHolds(token)) return;
    const int32_t edited = token.use.index;
    const int32_t value = editValue;
    paramField(liveParams[edited], field) = value;
    applyParams(edited, field);
    if (useEnded(token.use)) return;
    reportParamEdit(edited, field, value, paramRanges[field].lowest, paramRanges[field].highest);
    // A panel switched to another assignment meanwhile keeps its own values.
    if (panelTokenHolds(token)) drawValueField(panelDC, field, value, true);
}

namespace {
// The tick count, or a test's stand-in for it.
DWORD editTicks() {
#ifdef CLWM_TEST_HOOKS
    return editTickCount();
#else
    return GetTickCount();
#endif
}
}  // namespace

// Unsigned differences of the tick count stay right across its wrap.
bool waitForMessage(DWORD timeout, UINT kind) {
    const DWORD start = editTicks();
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, kind, kind, PM_REMOVE | PM_NOYIELD)) return true;
        const DWORD elapsed = editTicks() - start;
        if (elapsed >= timeout) return false;
        // Sleeps until input or a posted message arrives, at most until the time is up.
        const DWORD left = timeout - elapsed;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_MOUSEBUTTON | QS_POSTMESSAGE);
    }
}
