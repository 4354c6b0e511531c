/*
 * Turns four words of a ParamSet into a preset file and back; both directions loop over the same
 * parameters through offsetOfParam, so the layout has a single definition.
 */
#include "presets/presetformat.h"

#include <cstring>

#include "presets/settingsblock.h"

static_assert(kHeaderBytes + 4 * (kParamCount - 1) == kPresetFileBytes, "the header and four words");

namespace {
constexpr int32_t kFirstStoredParam = kParamSemitones;

// Parameter 1 lands at byte 32 and parameter 4 at 44, so the last word ends at 48.
int32_t offsetOfParam(int32_t n) { return kHeaderBytes + 4 * (n - kFirstStoredParam); }
}  // namespace

int32_t writePresetFile(const ParamSet& params, uint8_t* file) {
    memset(file, 0, kHeaderBytes);
    writePresetSignature(file);
    for (int32_t n = kFirstStoredParam; n < kParamCount; ++n) putWord(file, offsetOfParam(n), paramField(params, n));
    return kPresetFileBytes;
}

bool readPresetFile(const uint8_t* file, int32_t length, ParamSet& params) {
    if (length < kPresetFileBytes || !hasPresetSignature(file)) return false;
    for (int32_t n = kFirstStoredParam; n < kParamCount; ++n)
        paramField(params, n) = clampParam(n, wordAt(file, offsetOfParam(n)));
    return true;
}
