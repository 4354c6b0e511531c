#pragma once
// The five parameters of an assignment, their ranges and texts, and the
// three per-assignment copies of them.
#include <cstdint>

#include "host/assignments.h"

constexpr int kParamCount = 5;

enum ParamNumber : int32_t {
    kParamBypass = 0,
    kParamSemitones = 1,
    kParamCents = 2,
    kParamTempo = 3,
    kParamSpeed = 4,
};

struct ParamSet {
    int32_t bypass;     // 0 processes, 1 bypassed
    int32_t semitones;  // index into semitoneTexts
    int32_t cents;      // index into centTexts
    int32_t tempo;      // hundredths of a percent
    int32_t speed;      // hundredths of a percent
};

struct ParamRange {
    int32_t lowest;
    int32_t highest;
    int32_t defaultValue;
};

// The one table of ranges and defaults: the panel, automation, presets and clamping read it.
extern const ParamRange paramRanges[kParamCount];

// A constant table of NUL-padded 16-byte texts.
constexpr int kTextBytes = 16;
template <int N>
struct TextTable {
    char entries[N][kTextBytes];
    constexpr const char* operator[](int k) const { return entries[k]; }
    static constexpr int size() { return N; }
};

// Entry k of a text table reads k - offset.
constexpr int32_t kSemitoneTextOffset = 12;
constexpr int32_t kCentTextOffset = 100;
extern const TextTable<25> semitoneTexts;  // "-12" .. "12"
extern const TextTable<201> centTexts;     // "-100" .. "100"

// Indexed by assignment number 0..15.
extern ParamSet liveParams[kAssignmentCount];      // in force: heard, shown, applied
extern ParamSet storedParams[kAssignmentCount];    // kept in the host project
extern ParamSet snapshotParams[kAssignmentCount];  // liveParams as message 100 last found them
extern int32_t appliedSemitones[kAssignmentCount]; // signed values the engine's pitch was last
extern int32_t appliedCents[kAssignmentCount];     // computed from

inline bool isParamNumber(int32_t n) { return n >= 0 && n < kParamCount; }

// Field n (0..4, checked by the caller) of a set.
int32_t& paramField(ParamSet& set, int32_t n);
int32_t paramField(const ParamSet& set, int32_t n);

// Every value that enters from outside (host messages, settings blocks,
// preset files) passes through here, so the copies always hold values in range.
int32_t clampParam(int32_t n, int32_t value);

ParamSet defaultParams();
int32_t signedSemitones(int32_t index);  // -12..12 from a valid index
int32_t signedCents(int32_t index);      // -100..100 from a valid index

// Display text of Semitones to Speed (n = 1..4), into a buffer of kTextBytes.
// An index outside a text table shows the table's nearest entry; tempo and
// speed show any value.
void paramDisplayText(int32_t n, int32_t value, char* text);

// Frees one assignment (0..15) or, with -1, all of them, and sets both
// parameter copies to the defaults. Engines, snapshots and applied values stay.
void resetAssignments(int32_t index);
