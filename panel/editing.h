#pragma once
// Value field editing: the edit state that a click, a wheel step, the value
// list and the drag share, and the one commit they all go through.
#include <windows.h>

#include <cstdint>

#include "params/paramset.h"

// One set for all assignments; editField is the parameter number 1..4, or 0
// while nothing is edited. The assignment is taken once, when the edit
// begins (press, wheel turn), and every step of the edit stays on it.
extern int32_t editField;
extern int32_t editAssignment;
extern uint32_t editAssignmentFrees;  // slotFrees[editAssignment] when the edit began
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

// Stores editValue into liveParams[editAssignment], applies it to the engine
// under both locks, notifies 23 after them, reports it and redraws the field
// if the panel still shows the assignment. A host that answers code 23 by
// freeing the assignment leaves nothing to report.
// The panel's thread: clicks, wheel turns, list choices and the drag's steps.
void commitEdit();
// The panel is still open on the edit's assignment: an edit goes on after a
// wait or a menu only then.
bool editStillShown();

// True when a message of `kind` arrived within `timeout` ms. It takes only
// that kind from the queue: everything else stays for the thread's own loop.
bool waitForMessage(DWORD timeout, UINT kind);
// The millisecond tick count waitForMessage reads; tests replace it.
extern DWORD(WINAPI* editTickCount)();
