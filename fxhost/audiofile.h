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

// "-" for IN is standard input, for OUT standard output: raw frames through
// pipes whose ends the shell opened, so that each writer waits for its reader
// and a reader that is gone is a broken pipe, never a wait.
bool isStdStream(const std::string& path);

// Refused: a file or an option that the command turns down with status 2.
enum class InputStatus { Ok, Unreadable, Refused };

// The name under which FrameWriter writes a regular OUT until it is complete,
// for a reader that follows the file as it grows: `.NAME.PID.part` beside
// it, NAME shortened (and told apart by a hash of it) where the whole would
// pass the 255 bytes a file name holds.
std::string temporaryPath(const std::string& outPath);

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
    // Whether reading stopped on an error rather than at the end; why, naming the file.
    bool failed() const;
    std::string readError() const;
    // Whether `path` names this very file (a link to it, or under Wine a name
    // differing in case): the same volume and file index. A file that is not
    // regular, or that does not exist, is never the same.
    bool isSameFile(const std::string& path) const;
    // The input's length in frames; -1 for raw frames from a pipe.
    int64_t frames() const { return frames_; }
    bool isWav() const { return wav_; }
    const WavLayout& layout() const { return layout_; }

private:
    FILE* file_ = nullptr;
    std::string path_;
    int readErrno_ = 0;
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
    // A regular OUT is written under a temporary name beside it, which the
    // system deletes when the handle closes, however the process ends, unless
    // close() completed it; then it is renamed to OUT. A pipe or device is
    // written as it comes.
    bool openRaw(const std::string& path);
    // A regular file gets a header with room for RF64's sizes, used only
    // when the file passes 4 GiB; a stream the sizes that sox gives one.
    // `shownName`: what messages call OUT when it is standard output.
    bool openWav(const std::string& path, const WavFormat& format, const std::string& shownName = "");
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
    bool failWithErrno(int error);
    bool completeTemporary();
    std::string shownName() const;
    FILE* file_ = nullptr;
    std::string path_, error_, shownName_;
    std::string temporary_;  // empty when OUT is written directly
    bool wav_ = false;
    WavFormat format_;
    bool seekable_ = false;  // the header can be rewritten at close
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
    std::vector<uint8_t> bytes_;
};

// What render and play write to OUT as their options choose it: --bits N
// (16, 24 or 32-bit integers), --float (32-bit float), --channels N (1 or
// 2), and for render --wav NAME (OUT - carries a WAV file, which NAME names).
struct OutputChoice {
    int32_t bits = 0;  // 0: the input's
    bool isFloat = false;
    int32_t channels = 0;  // 0: the input's
    std::string wavName;
};
// The options' texts into `choice`; false with a message for a value refused.
bool parseOutputChoice(const std::string& bits, const std::string& channels, bool isFloat, OutputChoice& choice,
                       std::string& error);

// What render and play write to OUT: a WAV (by its name, or --wav) of the
// input's channels, rate, depth and kind (32-bit integers for raw frames),
// each as `choice` changes it; nullptr for raw frames. False with a message
// for a choice that raw frames cannot take.
bool outputFormat(const FrameReader& in, const std::string& outPath, const OutputChoice& choice, int32_t sampleRate,
                  WavFormat& format, bool& wav, std::string& error);
// Opens OUT as outputFormat gave it.
bool openOutput(FrameWriter& out, const std::string& outPath, const OutputChoice& choice, const WavFormat& format,
                bool wav);

// Opens IN as render and play take it. A WAV file sets options.sampleRate
// from its header, which must be one the host takes; `rateGiven` (--rate)
// is refused with it, since that option belongs to raw frames. Refused:
// the message to give with status 2. `warning`: a WAV cut short.
InputStatus openInput(const std::string& path, bool rateGiven, RenderOptions& options, FrameReader& reader,
                      std::string& error, std::string& warning);
