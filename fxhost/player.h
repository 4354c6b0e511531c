#pragma once
// fxhost play: a small standalone player. The panel on one assignment, an
// audio thread that feeds the plug-in and keeps a few device buffers queued,
// and a status line; or, with an output file, the same paced in real time.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fxhost/audiofile.h"
#include "fxhost/options.h"

// Input frames handed to the plug-in per call: at the slowest tempo and
// speed the set on the panel allows (a duration ratio of 4) they come back
// as 8192 frames, well inside the host buffer's 20480.
constexpr int32_t kPlayerInputFrames = 2048;
// The device queue: this many buffers of this many frames.
constexpr int kPlayerQueueBuffers = 4;
constexpr int32_t kPlayerBufferFrames = 4096;

struct PlayerOptions {
    RenderOptions render;  // the parameters or --settings, and --rate
    std::string inPath;    // a WAV file, or raw little-endian stereo 32-bit frames
    std::string outPath;   // --out: written in place of the device, paced as it would play
    OutputChoice output;   // --bits, --float, --channels: what a WAV --out holds
    std::string plugin;
    bool loop = false;               // --loop: the input starts again at its end
    bool recordAutomation = false;   // --automation: the host records, automationOn 1
    UINT device = WAVE_MAPPER;       // --device N
    bool listDevices = false;        // --list-devices: the devices are listed, nothing plays
    FILE* log = stdout;              // change lines, the status line on a console
};

// A change of the parameters as the player saw it: where it took effect in
// the input and the output (to within one input buffer), and the values after it.
struct ParamChange {
    int64_t inputFrame = 0;
    int64_t outputFrame = 0;
    PluginSettings settings;
    bool automation = false;  // read from an automation event, not from message 11
};

struct PlayerResult {
    int64_t framesIn = 0;
    int64_t framesOut = 0;
    std::string error;  // why --out FILE was not written whole; empty when it was
    std::vector<ParamChange> changes;
};

// argv[first..argc): --list-devices (then nothing else is read), --loop, --out FILE, --bits N, --float,
// --channels N, --device N, --automation, --plugin DLL and the render options but --block.
bool parsePlayerOptions(int argc, char** argv, int first, PlayerOptions& options, std::string& error);
extern const char kPlayerOptionsHelp[];

// The waveOut devices, a line each with the number that --device takes.
void listDevices(FILE* out);

class FrameReader;
// Plays the input until it ends (or, with --loop, until the panel is closed
// or Ctrl+C), on the thread that calls it, which owns the panel and pumps
// its messages. False with a message when nothing could start.
bool playFile(const PlayerOptions& options, PlayerResult& result, std::string& error);
// The same from an input already open, at options.render.sampleRate.
bool playFile(const PlayerOptions& options, FrameReader& input, PlayerResult& result, std::string& error);

// The stereo 32-bit frames as 16-bit PCM, the top 16 bits of each sample.
void toPcm16(const int32_t* samples, int16_t* pcm, size_t count);
