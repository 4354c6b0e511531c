/*
 * Keeps one global block; freeing it nulls the pointer, so a second free does nothing.
 */
#include "presets/presetstore.h"

void* presetBuffer;

void allocatePresetBuffer() { presetBuffer = GlobalAlloc(GMEM_FIXED, kPresetBufferBytes); }

void freePresetBuffer() {
    if (presetBuffer) GlobalFree(presetBuffer);
    presetBuffer = nullptr;
}
