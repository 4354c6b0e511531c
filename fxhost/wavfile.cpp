/*
 * Parses and builds WAV headers and converts samples between a file's depth and the host's stereo
 * 32-bit frames. Reading starts with readWavLayout, which walks the chunks and fills a WavLayout;
 * its format then tells decodeFrames how to step through the bytes at dataOffset. Writing starts
 * with writeWavHeader, and encodeFrames makes the samples that follow it from the same WavFormat.
 * Nothing is kept between calls, and the caller owns every buffer and must size it from
 * wavHeaderBytes, blockAlign and the frame count.
 */
#include "fxhost/wavfile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint32_t kPlainFmtBytes = 16;
constexpr uint32_t kExtensibleFmtBytes = 40;
constexpr uint32_t kFloatFmtBytes = 18;
constexpr uint32_t kDs64Bytes = 28;  // RIFF and data sizes, sample count, and an empty table
constexpr uint32_t kNoSize = 0xFFFFFFFF;  // a 32-bit size that RF64's ds64 chunk gives instead
// What sox claims for a stream whose length it does not know.
constexpr uint64_t kStreamDataBytes = 0x7FFFF000;
constexpr int32_t kHighestRate = 192000;
// The sub-format GUID of an extensible header after its first two bytes,
// which carry the format tag it stands for.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is cast before its shift because a uint8_t promotes to int, where 0x80 << 24 would
// not fit.
uint32_t word32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Keeps only the low 16 bits of `v`, which put32 relies on for its lower half.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
uint64_t word64(const uint8_t* p) { return word32(p) | static_cast<uint64_t>(word32(p + 4)) << 32; }

// Appends to a header as it is built.
class HeaderBytes {
public:
    // `at` must have room for all that is appended; wavHeaderBytes gives that count for a whole
    // header.
    explicit HeaderBytes(uint8_t* at) : at_(at), start_(at) {}
    void tag(const char* four) { memcpy(at_, four, 4), at_ += 4; }
    void word(uint32_t v) { put16(at_, v), at_ += 2; }
    void dword(uint32_t v) { put32(at_, v), at_ += 4; }
    void qword(uint64_t v) { dword(static_cast<uint32_t>(v)), dword(static_cast<uint32_t>(v >> 32)); }
    void chunk(const char* four, uint32_t size) { tag(four), dword(size); }
    void zeros(size_t count) { memset(zerosAt(count), 0, count); }
    // The next `count` bytes, to be filled by the caller.
    uint8_t* zerosAt(size_t count) {
        uint8_t* at = at_;
        at_ += count;
        return at;
    }
    size_t length() const { return static_cast<size_t>(at_ - start_); }

private:
    uint8_t* at_;
    uint8_t* start_;
};

// Holds a size at 0xFFFFFFFF instead of letting it wrap: 5,000,000,000 would otherwise be written
// as 705,032,704.
uint32_t size32(uint64_t size) { return size < kNoSize ? static_cast<uint32_t>(size) : kNoSize; }

// Which header a format gets, as sox chooses: PCM of more than 16 bits (or
// more than two channels) is extensible, float is format 3, and both carry
// a fact chunk.
bool isExtensible(const WavFormat& f) { return f.encoding == WavEncoding::Pcm && (f.bits > 16 || f.channels > 2); }
// The size also identifies the layout, so writeFormat and hasFact test it instead of the format:
// 16-bit stereo PCM gives 16, float 18, 24-bit PCM 40.
uint32_t fmtBytes(const WavFormat& f) {
    return isExtensible(f) ? kExtensibleFmtBytes : f.encoding == WavEncoding::Float ? kFloatFmtBytes : kPlainFmtBytes;
}
bool hasFact(const WavFormat& f) { return fmtBytes(f) != kPlainFmtBytes; }

void writeFormat(const WavFormat& f, HeaderBytes& out) {
    const uint32_t bytes = fmtBytes(f);
    const uint16_t tag = f.encoding == WavEncoding::Float ? kTagFloat : kTagPcm;
    out.chunk("fmt ", bytes);
    out.word(isExtensible(f) ? kTagExtensible : tag);
    out.word(static_cast<uint32_t>(f.channels));
    out.dword(static_cast<uint32_t>(f.sampleRate));
    // Bytes per second: 44100 Hz in 24-bit stereo has a block align of 6, so 264600.
    out.dword(static_cast<uint32_t>(f.sampleRate) * static_cast<uint32_t>(f.blockAlign()));
    out.word(static_cast<uint32_t>(f.blockAlign()));
    out.word(static_cast<uint32_t>(f.bits));
    if (bytes == kPlainFmtBytes) return;
    // The size of the extension that follows this word: 18 - 18 = 0 for float, 40 - 18 = 22 for
    // extensible.
    out.word(bytes - kFloatFmtBytes);
    if (bytes != kExtensibleFmtBytes) return;
    out.word(static_cast<uint32_t>(f.bits));  // valid bits
    out.dword(f.channels == 1 ? 0x4 : 0x3);   // front centre; front left and right
    // The real tag opens the sub-format GUID and the 14 bytes of the tail complete it, which
    // brings the body to exactly 40 bytes.
    out.word(tag);
    memcpy(out.zerosAt(sizeof kSubFormatTail), kSubFormatTail, sizeof kSubFormatTail);
}

std::string hex4(uint32_t value) {
    char text[8];
    snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// The fmt chunk's body into `format`; false with what is wrong.
bool readFormat(const uint8_t* body, uint32_t size, WavFormat& format, std::string& error) {
    // `body` must be a buffer of kExtensibleFmtBytes whatever `size` says; `size` only tells how
    // much of it came from the file.
    uint16_t tag = word16(body);
    if (tag == kTagExtensible) {
        if (size < kExtensibleFmtBytes || word16(body + 16) < kExtensibleFmtBytes - 18) {
            error = "the header is cut short: an extensible fmt chunk of " + std::to_string(size) + " bytes";
            return false;
        }
        // The GUID follows the 16 plain bytes, the extension's size (2), the valid bits (2) and
        // the channel mask (4).
        const uint8_t* guid = body + 24;
        if (memcmp(guid + 2, kSubFormatTail, sizeof kSubFormatTail) != 0) {
            error = "an extensible format of unknown sub-format; fxhost reads PCM and float";
            return false;
        }
        // From here an extensible header is treated as the plain format it wraps; its valid bits
        // and channel mask are not read.
        tag = word16(guid);
        if (tag != kTagPcm && tag != kTagFloat) {
            error = "an extensible format of sub-format " + hex4(tag) + "; fxhost reads PCM (1) and float (3)";
            return false;
        }
    } else if (tag != kTagPcm && tag != kTagFloat) {
        error = "format tag " + hex4(tag) + "; fxhost reads PCM (1), float (3) and extensible (0xFFFE)";
        return false;
    }
    const uint16_t channels = word16(body + 2);
    const uint32_t rate = word32(body + 4);
    const uint16_t blockAlign = word16(body + 12);
    const uint16_t bits = word16(body + 14);
    if (channels == 0 || channels > 2) {
        error = std::to_string(channels) + " channels; fxhost reads mono and stereo";
        return false;
    }
    // This bound also makes the later cast of the rate to int32_t lossless.
    if (rate == 0 || rate > kHighestRate) {
        error = "a sample rate of " + std::to_string(rate) + " Hz; a WAV's is 1 to 192000 Hz";
        return false;
    }
    const bool isFloat = tag == kTagFloat;
    if (isFloat ? bits != 32 : bits != 16 && bits != 24 && bits != 32) {
        error = std::to_string(bits) + "-bit " + (isFloat ? "float" : "PCM") +
                " samples; fxhost reads 16, 24 and 32-bit PCM and 32-bit float";
        return false;
    }
    // `format` is filled before the last check because blockAlign() computes from it, so a false
    // return can leave it changed. For 24-bit stereo it gives 2 * 24 / 8 = 6; a file that pads
    // such samples to 4 bytes says 8 and is refused.
    format.encoding = isFloat ? WavEncoding::Float : WavEncoding::Pcm;
    format.channels = channels;
    format.sampleRate = static_cast<int32_t>(rate);
    format.bits = bits;
    if (blockAlign != format.blockAlign()) {
        error = "a block align of " + std::to_string(blockAlign) + " bytes where " + std::to_string(channels) +
                " channel" + (channels == 1 ? "" : "s") + " of " + std::to_string(bits) + " bits make " +
                std::to_string(format.blockAlign());
        return false;
    }
    return true;
}

// `highest` is the positive limit and the negative one lies a step further out: 32767 allows
// -32768 to 32767.
int32_t saturate(int64_t value, int64_t highest) {
    return static_cast<int32_t>(value > highest ? highest : value < -highest - 1 ? -highest - 1 : value);
}

int32_t floatSample(const uint8_t* p) {
    const uint32_t raw = word32(p);
    float value;
    memcpy(&value, &raw, sizeof value);
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // Rounds to the nearest step, halves up, in double because a float cannot hold every 32-bit
    // value. An input of 1.0 gives 2147483648, one past the range, and is held at INT32_MAX;
    // infinities are caught by the same two tests.
    const double scaled = std::floor(static_cast<double>(value) * 2147483648.0 + 0.5);
    if (scaled >= 2147483647.0) return INT32_MAX;
    if (scaled <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// Shallower PCM is shifted to the top of the word, so that full scale and the sign bit fall in the
// same place at any depth: 16-bit 0x8000 becomes 0x80000000, INT32_MIN. The low bits are left
// zero.
int32_t decodeSample(const uint8_t* p, const WavFormat& format) {
    if (format.encoding == WavEncoding::Float) return floatSample(p);
    switch (format.bits) {
    case 16: return static_cast<int32_t>(static_cast<uint32_t>(word16(p)) << 16);
    case 24: return static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8);
    default: return static_cast<int32_t>(word32(p));
    }
}

// `sample` of `sampleBits` (32, or 33 for the sum of two channels) rounded to `bits`.
void encodeSample(int64_t sample, int32_t sampleBits, int32_t bits, uint8_t* p) {
    const int32_t shift = sampleBits - bits;
    // Adding half a step before the shift rounds to nearest. At equal depths there is nothing to
    // round, and a shift by -1 would be undefined.
    const int64_t half = shift ? int64_t{1} << (shift - 1) : 0;
    // Rounding can pass full scale: 0x7FFFFFFF to 16 bits gives 32768, which saturate holds at
    // 32767. With 33 sample bits the extra shift halves the sum of two channels: 3 + 4 at 32 bits
    // gives (7 + 1) >> 1 = 4.
    const uint32_t value = static_cast<uint32_t>(saturate((sample + half) >> shift, (int64_t{1} << (bits - 1)) - 1));
    for (int32_t k = 0; k < bits / 8; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
}

// `sample` of `sampleBits` as a float of full scale 1.0, the nearest one.
void floatOut(int64_t sample, int32_t sampleBits, uint8_t* p) {
    // Divides by 2^31 for one channel and by 2^32 for a sum of two, which yields their mean. A
    // double holds either integer exactly, so the only rounding is in the cast to float.
    const float value = static_cast<float>(std::ldexp(static_cast<double>(sample), 1 - sampleBits));
    uint32_t raw;
    memcpy(&raw, &value, sizeof raw);
    put32(p, raw);
}
}  // namespace

// One pass over the chunks, which ends as soon as both fmt and data are found, in either order.
// `layout` is complete only when this returns true; an error may leave it partly filled.
bool readWavLayout(ByteSource& file, WavLayout& layout, std::string& error) {
    const uint64_t size = file.size();
    uint8_t riff[12];
    // The RIFF size in bytes 4 to 7 is not looked at; chunks are measured against the file's real
    // size instead.
    const bool read = file.readAt(0, riff, sizeof riff) && memcmp(riff + 8, "WAVE", 4) == 0;
    const bool rf64 = read && (memcmp(riff, "RF64", 4) == 0 || memcmp(riff, "BW64", 4) == 0);
    if (!read || (!rf64 && memcmp(riff, "RIFF", 4) != 0)) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false, haveData = false, haveDs64 = false;
    uint64_t ds64Data = 0;
    for (uint64_t offset = sizeof riff; !(haveFormat && haveData) && offset + 8 <= size;) {
        uint8_t chunk[8];
        if (!file.readAt(offset, chunk, sizeof chunk)) break;
        // Held in 64 bits, since the size from ds64 may replace it below.
        uint64_t bytes = word32(chunk + 4);
        const uint64_t body = offset + 8;
        // The first chunk of each kind counts; a repeated one is skipped like an unknown chunk.
        if (memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            // Zeroed, because a chunk of 16 to 39 bytes fills only its start; of a longer one the
            // first 40 bytes are read.
            uint8_t fmt[kExtensibleFmtBytes] = {};
            if (bytes < kPlainFmtBytes || !file.readAt(body, fmt, bytes < sizeof fmt ? bytes : sizeof fmt)) {
                error = "the header is cut short: a fmt chunk of " + std::to_string(bytes) + " bytes";
                if (bytes >= kPlainFmtBytes) error += " in " + std::to_string(size - body) + " left";
                return false;
            }
            if (!readFormat(fmt, static_cast<uint32_t>(bytes), layout.format, error)) return false;
            haveFormat = true;
        } else if (memcmp(chunk, "ds64", 4) == 0 && rf64 && !haveDs64) {
            uint8_t sizes[16];
            if (bytes < 16 || !file.readAt(body, sizes, sizeof sizes)) {
                error = "the header is cut short: a ds64 chunk of " + std::to_string(bytes) + " bytes";
                return false;
            }
            // The body opens with two 64-bit sizes, the RIFF size and then the data size; only the
            // second is needed.
            ds64Data = word64(sizes + 8);
            haveDs64 = true;
        } else if (memcmp(chunk, "data", 4) == 0 && !haveData) {
            // Only the 0xFFFFFFFF marker hands over to ds64, which must then have come before the
            // data chunk. An RF64 file with an ordinary 32-bit data size keeps that size.
            if (rf64 && bytes == kNoSize) {
                if (!haveDs64) {
                    error = "an RF64 file whose ds64 chunk, with the data's size, is missing";
                    return false;
                }
                bytes = ds64Data;
            }
            layout.dataOffset = body;
            layout.claimedBytes = bytes;
            haveData = true;
        }
        // The size is compared with what is left before it is added, so that a huge claim cannot
        // wrap the offset; a chunk that reaches the end of the file ends the walk. A body of 5
        // bytes moves the offset on by 6.
        offset = bytes >= size - body ? size : body + bytes + (bytes & 1);
    }
    if (!haveFormat || !haveData) {
        error = std::string("the header is cut short: no ") + (haveFormat ? "data" : "fmt") + " chunk";
        return false;
    }
    const uint64_t held = size - layout.dataOffset;
    layout.cutShort = layout.claimedBytes > held;
    const uint64_t bytes = layout.cutShort ? held : layout.claimedBytes;
    const uint64_t align = static_cast<uint64_t>(layout.format.blockAlign());
    // Drops a partial last frame: 1003 bytes of 16-bit stereo become 1000. `align` cannot be zero,
    // as readFormat accepted the channels and bits.
    layout.dataBytes = bytes / align * align;
    return true;
}

// Must add up exactly what writeWavHeader appends: 12 for the RIFF opening, 8 for each chunk's
// head, and the bodies. Plain PCM without the reserve takes 12 + 8 + 16 + 8 = 44; extensible with
// it takes 116, kWavMaxHeaderBytes.
size_t wavHeaderBytes(const WavFormat& format, bool reserve64) {
    return 12 + (reserve64 ? 8 + kDs64Bytes : 0) + 8 + fmtBytes(format) + (hasFact(format) ? 12 : 0) + 8;
}

size_t writeWavHeader(const WavFormat& format, uint64_t dataBytes, bool reserve64, uint8_t* header) {
    const uint64_t align = static_cast<uint64_t>(format.blockAlign());
    const uint64_t data = dataBytes == kWavUnknownLength ? kStreamDataBytes / align * align : dataBytes;
    // The RIFF size leaves out its own 8-byte head but counts the pad byte after data of odd
    // length, though encodeFrames does not write that byte. A 44-byte header with 1000 bytes of
    // data gives 1036.
    const uint64_t riff = wavHeaderBytes(format, reserve64) - 8 + data + (data & 1);
    const uint64_t frames = data / align;
    const bool rf64 = reserve64 && riff > kNoSize;
    HeaderBytes out(header);
    out.tag(rf64 ? "RF64" : "RIFF");
    out.dword(rf64 ? kNoSize : size32(riff));
    out.tag("WAVE");
    if (rf64) {
        out.chunk("ds64", kDs64Bytes);
        out.qword(riff);
        out.qword(data);
        out.qword(frames);
        out.dword(0);  // no table of other chunks' sizes
    } else if (reserve64) {
        // As long as the ds64 chunk, so the samples start at the same offset either way and a
        // header rewritten with the final length fits over the first one.
        out.chunk("JUNK", kDs64Bytes);
        out.zeros(kDs64Bytes);
    }
    writeFormat(format, out);
    if (hasFact(format)) {
        out.chunk("fact", 4);
        out.dword(size32(frames));
    }
    out.chunk("data", rf64 ? kNoSize : size32(data));
    return out.length();
}

// `stereo` must hold 2 * frames values, for a mono file too.
void decodeFrames(const uint8_t* bytes, size_t frames, const WavFormat& format, int32_t* stereo) {
    const size_t sampleBytes = static_cast<size_t>(format.bits / 8);
    for (size_t k = 0; k < frames; ++k) {
        const uint8_t* frame = bytes + k * static_cast<size_t>(format.blockAlign());
        stereo[2 * k] = decodeSample(frame, format);
        stereo[2 * k + 1] = format.channels == 1 ? stereo[2 * k] : decodeSample(frame + sampleBytes, format);
    }
}

void encodeFrames(const int32_t* stereo, size_t frames, const WavFormat& format, uint8_t* bytes) {
    const size_t sampleBytes = static_cast<size_t>(format.bits / 8);
    const bool isFloat = format.encoding == WavEncoding::Float;
    for (size_t k = 0; k < frames; ++k) {
        uint8_t* frame = bytes + k * static_cast<size_t>(format.blockAlign());
        // Widened to 64 bits so that the mono sum below cannot overflow; it needs up to 33 bits.
        const int64_t left = stereo[2 * k], right = stereo[2 * k + 1];
        if (format.channels == 1) {
            if (isFloat) floatOut(left + right, 33, frame);
            else encodeSample(left + right, 33, format.bits, frame);
        } else if (isFloat) {
            floatOut(left, 32, frame);
            floatOut(right, 32, frame + sampleBytes);
        } else {
            encodeSample(left, 32, format.bits, frame);
            encodeSample(right, 32, format.bits, frame + sampleBytes);
        }
    }
}
