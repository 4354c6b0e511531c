#pragma once
// Value field editing: the edit state that a click, a wheel step, the value
// list and the drag share, and the one commit they all go through.
#include <windows.h>

#include <cstdint>

#include "panel/panel.h"
#include "params/paramset.h"

// One set for all assignments; editField is the parameter number 1..4, or 0
// while nothing is edited. The panel's token is taken once, when the edit
// begins (press, wheel turn): every step of the edit stays on its assignment
// and writes only while it holds.
extern int32_t editField;
extern PanelToken editToken;
extern int32_t editValue;
extern int32_t editMin, editMax, editDefault;
extern int32_t editStep;                    // between neighbouring items of the value list
extern const char (*editStrings)[kTextBytes];  // the field's text table; none for Tempo and Speed
extern RECT editRect;

// Value list items are numbered from here, laid out in columns of this many.
constexpr UINT kFirstValueItem = 5100;
constexpr int32_t kValueListColumn = 30;
// A press held longer than this on a field's arrows becomes a drag.
constexpr DWORD kClickOrDragMs = 200;

// The field's range: every value the panel produces passes through it.
int32_t clampEdit(int32_t value);

// Edits do not nest. One that would begin inside another's wait, value list
// or notifications (a wheel message sent to the panel meanwhile, a press the
// host posts in its answer to code 23) is refused and does nothing, so the
// edit under way keeps its state. A press or wheel turn holds the edit for
// its call; a drag takes it over and holds it until the drag ends.
bool editUnderWay();
void handEditToDrag();  // startDrag
void endDragEdit();     // every end of a drag, also one the tracking thread ended

// While editToken holds: stores editValue into its assignment's liveParams,
// applies it to the engine under both locks, notifies 23 after them, reports
// it and redraws the field if the token still holds. A host that answers
// code 23 by freeing the assignment or shutting the module down leaves
// nothing to report.
// The panel's thread: clicks, wheel turns, list choices, the drag's steps and its reset.
void commitEdit();

// Presses and wheel turns on the panel (window thread).
void onPanelPress();
void onPanelWheel();

// True when a message of `kind` arrived within `timeout` ms. It takes only
// that kind from the queue: everything else stays for the thread's own loop.
bool waitForMessage(DWORD timeout, UINT kind);
#ifdef CLWM_TEST_HOOKS
// The millisecond tick count waitForMessage reads, a test hook: tests replace it.
extern DWORD(WINAPI* editTickCount)();
#endif
