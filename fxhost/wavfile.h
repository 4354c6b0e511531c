#pragma once
// RIFF WAVE files as fxhost reads and writes them: the header, and the
// samples to and from the host's stereo 32-bit frames. Pure code on bytes
// that a caller hands in, with no system call, so that the fuzz target
// builds it natively.
#include <cstddef>
#include <cstdint>
#include <string>

enum class WavEncoding { Pcm, Float };

struct WavFormat {
    WavEncoding encoding = WavEncoding::Pcm;
    int32_t channels = 2;
    int32_t sampleRate = 44100;
    int32_t bits = 32;  // the container's bits per sample: 16, 24 or 32
    int32_t blockAlign() const { return channels * bits / 8; }
};

// Where a file's samples are, as its header gives them.
struct WavLayout {
    WavFormat format;
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;     // whole frames that the file holds
    uint64_t claimedBytes = 0;  // what the data chunk's size says
    // A stream cut short: the data chunk claims more than the file holds.
    bool cutShort = false;
    int64_t frames() const { return static_cast<int64_t>(dataBytes / static_cast<uint64_t>(format.blockAlign())); }
};

// The bytes of a file, read at any offset: what the header reader walks.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Copies `count` bytes at `offset` into `out`; false when the file holds fewer.
    virtual bool readAt(uint64_t offset, uint8_t* out, size_t count) = 0;
};

// Finds the fmt and data chunks, skipping any others (odd sizes with their
// pad byte), in a RIFF file or in an RF64 one, whose ds64 chunk carries the
// sizes past 4 GiB. False with what is wrong, in words for a user, when the
// file is not a WAV that fxhost reads: PCM of 16, 24 or 32 bits or 32-bit
// float, plain or extensible, mono or stereo, at 1 to 192000 Hz.
bool readWavLayout(ByteSource& file, WavLayout& layout, std::string& error);

// A header as sox writes one: a plain fmt chunk for 16-bit PCM, an
// extensible one (with a fact chunk) for deeper PCM, and format 3 with a
// fact chunk for float. `reserve64` puts a 28-byte JUNK chunk first, which
// the header of a complete file longer than RIFF's 32-bit sizes allow turns
// into RF64's ds64 chunk (EBU Tech 3306); without it, as on a stream, the
// header has no room for that. `dataBytes` kWavUnknownLength gives the sizes
// that sox gives a stream whose length it does not know.
constexpr uint64_t kWavUnknownLength = ~uint64_t{0};
constexpr size_t kWavMaxHeaderBytes = 116;
size_t wavHeaderBytes(const WavFormat& format, bool reserve64);
// Writes wavHeaderBytes(format, reserve64) bytes; returns that count.
size_t writeWavHeader(const WavFormat& format, uint64_t dataBytes, bool reserve64, uint8_t* header);

// `frames` frames of `format` into stereo 32-bit frames, the samples scaled
// to full 32-bit range; a mono sample goes to both channels.
void decodeFrames(const uint8_t* bytes, size_t frames, const WavFormat& format, int32_t* stereo);
// Stereo 32-bit frames into `format`: each PCM sample rounded to the nearest
// step of the depth, halves up, and held at full scale; a float sample the
// 32-bit one over 2^31; a mono file takes the mean of the two channels.
void encodeFrames(const int32_t* stereo, size_t frames, const WavFormat& format, uint8_t* bytes);
