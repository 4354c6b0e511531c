#include "params/paramset.h"

#include <cstdio>

const ParamRange paramRanges[kParamCount] = {
    {0, 1, 0},              // bypass
    {0, 24, 12},            // semitones: index of "0"
    {0, 200, 100},          // cents: index of "0"
    {5000, 20000, 10000},   // tempo: 50.00 .. 200.00 %
    {5000, 20000, 10000},   // speed
};

namespace {

// Entry k holds the decimal text of k - offset, NUL-padded, no plus sign.
template <int N>
constexpr TextTable<N> makeSignedTexts(int offset) {
    TextTable<N> table{};
    for (int k = 0; k < N; ++k) {
        int value = k - offset;
        char digits[8] = {};
        int count = 0;
        int magnitude = value < 0 ? -value : value;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        int pos = 0;
        if (value < 0) table.entries[k][pos++] = '-';
        while (count > 0) table.entries[k][pos++] = digits[--count];
    }
    return table;
}

int32_t ParamSet::*const kFields[kParamCount] = {
    &ParamSet::bypass, &ParamSet::semitones, &ParamSet::cents, &ParamSet::tempo, &ParamSet::speed};

}  // namespace

constexpr TextTable<25> semitoneTexts = makeSignedTexts<25>(kSemitoneTextOffset);
constexpr TextTable<201> centTexts = makeSignedTexts<201>(kCentTextOffset);

int32_t& paramField(ParamSet& set, int32_t n) { return set.*kFields[n]; }
int32_t paramField(const ParamSet& set, int32_t n) { return set.*kFields[n]; }

int32_t clampParam(int32_t n, int32_t value) {
    // The audio path bypasses for any value but 0: so does every copy.
    if (n == kParamBypass) return value != 0 ? 1 : 0;
    const ParamRange& range = paramRanges[n];
    if (value < range.lowest) return range.lowest;
    if (value > range.highest) return range.highest;
    return value;
}

ParamSet defaultParams() {
    ParamSet set;
    for (int32_t n = 0; n < kParamCount; ++n) paramField(set, n) = paramRanges[n].defaultValue;
    return set;
}

// The text tables are the source of the signed values.
int32_t signedSemitones(int32_t index) { return index - kSemitoneTextOffset; }
int32_t signedCents(int32_t index) { return index - kCentTextOffset; }

void paramDisplayText(int32_t n, int32_t value, char* text) {
    switch (n) {
    case kParamSemitones:
        snprintf(text, kTextBytes, "%s", semitoneTexts[clampParam(n, value)]);
        break;
    case kParamCents:
        snprintf(text, kTextBytes, "%s", centTexts[clampParam(n, value)]);
        break;
    default:
        // Hundredths of a percent, 5000..20000: a float product lies within
        // 0.0001 of the exact percent, so "%.2f" prints exactly its digits.
        snprintf(text, kTextBytes, "%.2f", value * 0.01f);
        break;
    }
}
