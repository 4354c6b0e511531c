#pragma once
// The files that render and play read and render writes: raw little-endian
// stereo 32-bit frames (the plug-in's own, at a rate the caller gives), or a
// WAV file, recognised by its name, that carries its rate and depth.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/samples.h"
#include "fxhost/options.h"
#include "fxhost/wavfile.h"

// A name ending in .wav, in any case.
bool isWavPath(const std::string& path);

// Refused: a file or an option that the command turns down with status 2.
enum class InputStatus { Ok, Unreadable, Refused };

class FrameReader {
public:
    FrameReader() = default;
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    ~FrameReader();
    bool openRaw(const std::string& path, std::string& error);
    // Refused with "PATH: what is wrong" for a file that is not a WAV it reads.
    InputStatus openWav(const std::string& path, std::string& error);
    // Up to `frames` stereo 32-bit frames; 0 at the end.
    size_t read(int32_t* stereo, size_t frames);
    bool rewind();
    // The input's length in frames; -1 for raw frames from a pipe.
    int64_t frames() const { return frames_; }
    bool isWav() const { return wav_; }
    const WavLayout& layout() const { return layout_; }

private:
    FILE* file_ = nullptr;
    bool wav_ = false;
    WavLayout layout_;
    int64_t frames_ = -1;
    int64_t position_ = 0;
    std::vector<uint8_t> bytes_;
};

class FrameWriter {
public:
    FrameWriter() = default;
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    ~FrameWriter();
    bool openRaw(const std::string& path);
    bool openWav(const std::string& path, const WavFormat& format);
    bool write(const int32_t* stereo, size_t frames);
    // Hands what is written to the system, for a reader that follows the file.
    bool flush();
    // Completes the file (a WAV's header gets its sizes); false when any write failed.
    bool close();
    const std::string& path() const { return path_; }
    // Why the last write or close failed.
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& why);
    FILE* file_ = nullptr;
    std::string path_, error_;
    bool wav_ = false;
    WavFormat format_;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> bytes_;
};

// What render and play write to OUT: a WAV (by its name) of the input's
// channels and rate at `bits`, or at the input's depth when `bits` is 0
// (32 for float and for raw frames); nullptr for raw frames. False with a
// message for --bits with raw frames.
bool outputFormat(const FrameReader& in, const std::string& outPath, int32_t bits, int32_t sampleRate,
                  WavFormat& format, bool& wav, std::string& error);
// Opens OUT as outputFormat gave it.
bool openOutput(FrameWriter& out, const std::string& outPath, const WavFormat& format, bool wav);

// Opens IN as render and play take it. A WAV file sets options.sampleRate
// from its header, which must be one the host takes; `rateGiven` (--rate)
// is refused with it, since that option belongs to raw frames. Refused:
// the message to give with status 2. `warning`: a WAV cut short.
InputStatus openInput(const std::string& path, bool rateGiven, RenderOptions& options, FrameReader& reader,
                      std::string& error, std::string& warning);
