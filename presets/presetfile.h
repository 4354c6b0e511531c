#pragma once
// Preset files: the shown assignment's pitch, tempo and speed in 48 bytes,
// chosen with the system's open and save dialogs, which start where the last
// confirmed one left off.
#include <windows.h>

#include <cstdint>

#include "host/module.h"

void loadPresetFile();  // Options command 5000, on panelAssignment
void savePresetFile();  // Options command 5002, on panelAssignment
void releaseFileDialogs();  // message 1: the common dialogs, if a dialog loaded them

// The file name (no folder) last confirmed in either dialog; proposed when one opens.
constexpr int kPresetNameChars = 256;  // 255 and the NUL
extern char lastPresetName[kPresetNameChars];

// Run the dialog on the shared record; non-zero when the user confirmed a
// file, whose full path is then in chosenPresetPath(). 0 when cancelled or failed.
int chooseLoadFile(const char* proposedName, const char* initialFolder, const char* filter, DWORD filterIndex,
                   const char* defaultExtension);
int chooseSaveFile(const char* proposedName, const char* initialFolder, const char* filter, DWORD filterIndex,
                   const char* defaultExtension);
const char* chosenPresetPath();

// presetFolder and lastPresetName from a chosen path and the offset of its
// file name. False, changing neither, when the offset lies outside the path
// or a part does not fit its buffer.
bool rememberPresetPlace(const char* path, int32_t fileOffset);
