#pragma once
// Fixed memory that preset files are read into and written from.
#include <windows.h>

constexpr SIZE_T kPresetBufferBytes = 131072;
extern void* presetBuffer;  // null when the allocation failed: preset commands then do nothing

void allocatePresetBuffer();
void freePresetBuffer();
