// Fuzzes the preset file reader on every input, at its own length and cut
// to each length near the file's size, then the writer against it. Each read
// is from a heap copy of exactly the bytes a load would have read, so
// AddressSanitizer reports any byte read beyond them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "presets/presetformat.h"
#include "presets/settingsblock.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;
// A bypass the reader must carry through, and values it must leave on refusal.
constexpr ParamSet kBefore = {1, 7, 33, 6100, 17100};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool sameParams(const ParamSet& a, const ParamSet& b) {
    for (int32_t n = 0; n < kParamCount; ++n)
        if (paramField(a, n) != paramField(b, n)) return false;
    return true;
}

void checkRead(const uint8_t* data, size_t size) {
    const int32_t length = static_cast<int32_t>(size < kPresetReadLimit ? size : kPresetReadLimit);
    const std::vector<uint8_t> file(data, data + length);
    ParamSet params = kBefore;
    const bool accepted = readPresetFile(file.data(), length, params);
    check(accepted == (length >= kPresetFileBytes && memcmp(data, kPresetSignature, kSignatureBytes) == 0));
    if (!accepted) {
        check(sameParams(params, kBefore));
        return;
    }
    check(params.bypass == kBefore.bypass);
    for (int32_t n = kParamSemitones; n < kParamCount; ++n) {
        const int32_t value = paramField(params, n);
        check(value >= paramRanges[n].lowest && value <= paramRanges[n].highest);
        check(value == clampParam(n, wordAt(data, kHeaderBytes + 4 * (n - kParamSemitones))));
    }

    // Written again: 48 bytes, nothing past them, and read back the same.
    std::vector<uint8_t> written(kPresetFileBytes + 16, kUntouched);
    check(writePresetFile(params, written.data()) == kPresetFileBytes);
    for (size_t k = kPresetFileBytes; k < written.size(); ++k) check(written[k] == kUntouched);
    for (int32_t k = kSignatureBytes; k < kHeaderBytes; ++k) check(written[k] == 0);
    written.resize(kPresetFileBytes);
    ParamSet again = {0, 0, 0, 0, 0};
    check(readPresetFile(written.data(), kPresetFileBytes, again));
    check(again.bypass == 0);
    again.bypass = params.bypass;
    check(sameParams(again, params));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkRead(data, size);
    // A file cut short: the reader must refuse it without touching the missing bytes.
    if (size > 0 && size <= kPresetFileBytes + 4) checkRead(data, size - 1);
    return 0;
}
