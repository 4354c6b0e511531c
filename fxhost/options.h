#pragma once
// Command-line values as a user thinks of them, turned into the plug-in's encodings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PluginSettings {
    // Semitone and cent indices, hundredths of a percent: the parameter encodings.
    int32_t bypass = 0, semitones = 12, cents = 100, tempo = 10000, speed = 10000;
    // Duration out / duration in.
    double durationRatio() const { return 1e8 / (static_cast<double>(tempo) * speed); }
    // Pitch change in semitones.
    double pitchShift() const;
    // The five in parameter order (0 bypass .. 4 speed), as messages and blocks number them.
    std::array<int32_t, 5> values() const { return {bypass, semitones, cents, tempo, speed}; }
};

// Processing (bypass 0) at these encodings.
inline PluginSettings pitchTempoSpeed(int32_t semitones, int32_t cents = 100, int32_t tempo = 10000,
                                      int32_t speed = 10000) {
    return PluginSettings{0, semitones, cents, tempo, speed};
}

// The sample rates that --rate, and a WAV file's header, may give the host.
constexpr int32_t kLowestHostRate = 8000, kHighestHostRate = 192000;

struct RenderOptions {
    PluginSettings settings;
    int32_t blockFrames = 0;  // --block; 0 when not given
    int32_t sampleRate = 44100;
    // From --settings FILE or --preset FILE: the one-assignment block that
    // message 10 restores in place of the parameter options (`settings` then
    // shows its values), and what to call it when the plug-in refuses it.
    std::vector<uint8_t> settingsBlock;
    std::string blockSource = "the settings block";

    // Frames per host buffer: --block, or else the most whose output too fits
    // the plug-in's work buffer, so that each buffer takes one hold of its mutex:
    // min(20480, floor(20480 / duration ratio)).
    int32_t framesPerBuffer() const;
};

// Parses --tempo --speed --semitones --cents --bypass --block --rate,
// --settings and --preset from argv[first..argc). Returns false with a
// message for an unknown option or a value outside its range, an unreadable
// settings file, a preset file shorter than a preset, or --settings or
// --preset together with each other or a parameter option.
bool parseRenderOptions(int argc, char** argv, int first, RenderOptions& options, std::string& error);
extern const char kRenderOptionsHelp[];
