#pragma once
// What a listener would measure between an input and its rendering.
#include <cstdint>
#include <string>
#include <vector>

// Interleaved stereo 32-bit frames from a raw little-endian file.
bool readFrames(const std::string& path, std::vector<int32_t>& samples);

// The pitch change from `in` to `out`, in semitones: the shift along a
// logarithmic frequency axis that best lines up their average spectra.
double measurePitchShift(const std::vector<int32_t>& in, const std::vector<int32_t>& out, int32_t sampleRate);
