#pragma once
// Preset files: the shown assignment's pitch, tempo and speed in 48 bytes,
// chosen with the system's open and save dialogs, which start where the last
// confirmed one left off.
#include <windows.h>

#include <commdlg.h>

#include <cstdint>

#include "host/module.h"
#include "panel/panel.h"

// Options commands 5000 and 5002, on the assignment of the token taken when
// the Options button was pressed; the dialog's result counts only while it holds.
void loadPresetFile(const PanelToken& chosenOn);
void savePresetFile(const PanelToken& chosenOn);
// Message 1: the common dialogs, if a dialog loaded them; inside a dialog's
// loop only once the dialog has returned into this module.
void releaseFileDialogs();
// A file dialog's loop runs on the panel's thread: the panel takes no input
// meanwhile, so that no second dialog opens over the first.
bool fileDialogShown();

// The file name (no folder) last confirmed in either dialog; proposed when one opens.
constexpr int kPresetNameChars = 256;  // 255 and the NUL
extern char lastPresetName[kPresetNameChars];

// One dialog's record and the full path it fills in: every dialog has its
// own, so that its result is the one its user chose.
struct FileChoice {
    OPENFILENAMEA record;
    char path[kPathChars];
};

// Run the dialog on `choice`; non-zero when the user confirmed a file, whose
// full path is then in choice.path. 0 when cancelled or failed.
int chooseLoadFile(FileChoice& choice, const char* proposedName, const char* initialFolder, const char* filter,
                   DWORD filterIndex, const char* defaultExtension);
int chooseSaveFile(FileChoice& choice, const char* proposedName, const char* initialFolder, const char* filter,
                   DWORD filterIndex, const char* defaultExtension);

// presetFolder and lastPresetName from a chosen path and the offset of its
// file name. False, changing neither, when the offset lies outside the path
// or a part does not fit its buffer.
bool rememberPresetPlace(const char* path, int32_t fileOffset);
