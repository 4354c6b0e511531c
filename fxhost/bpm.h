#pragma once
// fxhost bpm: a beat rate found by SoundTouch's own detector, fed as
// SoundTouch's command-line tool feeds it: the file's own samples, rate and
// channels, which the detector mixes itself.
#include <cstdio>
#include <string>

// The detector's range; outside it, or for a file too short, it finds nothing (0).
constexpr int kLowestBeatRate = 45;
constexpr int kHighestBeatRate = 190;

// The beat rate of the raw little-endian 32-bit float samples on `in`,
// `channels` interleaved, until its end; 0 when none was found. False with
// a message when reading failed.
bool detectBeatRate(FILE* in, int channels, int sampleRate, float& bpm, std::string& error);

// fxhost bpm IN --rate HZ --channels N: prints "NAME: 123.4 BPM" or that no
// beat was found (status 1); 2 for arguments refused.
int bpmCommand(int argc, char** argv);
