#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Frames per second of the plug-in's whole path against raw SoundTouch with
// the same settings, call order and mutex, on the same recording, in one
// process; prints a table and returns false if any output differed.
bool runBenchmark(const std::string& plugin, const std::vector<int32_t>& recording, int32_t sampleRate,
                  int repetitions);

// Microseconds for one uncontended wait for and release of "MYMUTEX" here:
// under Wine a round trip to the server each.
double holdPairMicroseconds();
