#pragma once
// The preset file: the settings block's 32-byte header, then Semitones,
// Cents, Tempo and Speed as little-endian 32-bit words. No bypass, no
// assignment, no terminator. Pure data work, no Windows call, so that it
// also builds natively for the fuzzer and the factory presets' check.
#include <cstdint>

#include "params/paramset.h"

constexpr int32_t kPresetFileBytes = 48;
// A load reads up to this much of a file; only the first kPresetFileBytes count.
constexpr int32_t kPresetReadLimit = 61440;

// Writes kPresetFileBytes: parameters 1 to 4 of `params`, bypass left out.
// Bytes 29 to 31 are written as 0, so that a file never carries what the
// buffer held before.
int32_t writePresetFile(const ParamSet& params, uint8_t* file);

// Checks the whole file before anything changes. False, leaving `params`
// as it was, for fewer than kPresetFileBytes or a signature that differs in
// any byte. Otherwise sets Semitones to Speed, repaired into range through
// clampParam, and keeps `params`'s bypass: the file has none. Reads at most
// kPresetFileBytes of `file`, and never past `length`.
bool readPresetFile(const uint8_t* file, int32_t length, ParamSet& params);
