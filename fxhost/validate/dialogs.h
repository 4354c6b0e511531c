#pragma once
// The simulated user's answers to what a plug-in's Options menu opens: its
// own windows (an About box) closed with a press, its dialogs (file dialogs,
// message boxes) cancelled, and the help viewer's question answered No. Never
// a confirmed file dialog: a Save would write into the plug-in's folder.
#include <windows.h>

struct DialogCounts {
    long windowsClosed = 0;   // windows the panel owns, closed with a press
    long dialogsCancelled = 0;
    long helpAnswered = 0;
};

// One look at the screen: answers what is open, counting it. `panel` is the
// plug-in's panel; warning boxes titled "WARNING!" are the host's to answer.
void answerDialogs(HWND panel, DialogCounts& counts);
