#pragma once
// Preset files: the shown assignment's pitch, tempo and speed in 48 bytes,
// chosen with the system's open and save dialogs.

void loadPresetFile();  // Options command 5000, on panelAssignment
void savePresetFile();  // Options command 5002, on panelAssignment
