// Fuzzes the WAV header reader on every input, then the sample decoder and
// encoder and the header writer against what it accepted. The reader walks a
// heap copy of exactly the input's bytes, so AddressSanitizer reports any
// byte read beyond them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fxhost/wavfile.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

class MemoryBytes : public ByteSource {
public:
    explicit MemoryBytes(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, uint8_t* out, size_t count) override {
        if (offset > bytes_.size() || count > bytes_.size() - offset) return false;
        memcpy(out, bytes_.data() + offset, count);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
};

bool sameFormat(const WavFormat& a, const WavFormat& b) {
    return a.encoding == b.encoding && a.channels == b.channels && a.sampleRate == b.sampleRate && a.bits == b.bits;
}

// A file of `length` bytes that holds `header` and then zeros: a WAV past
// 4 GiB without the memory for one.
class HeaderOnly : public ByteSource {
public:
    HeaderOnly(const uint8_t* header, size_t bytes, uint64_t length) : header_(header, header + bytes), length_(length) {}
    uint64_t size() const override { return length_; }
    bool readAt(uint64_t offset, uint8_t* out, size_t count) override {
        if (offset > length_ || count > length_ - offset) return false;
        for (size_t k = 0; k < count; ++k) out[k] = offset + k < header_.size() ? header_[offset + k] : 0;
        return true;
    }

private:
    std::vector<uint8_t> header_;
    uint64_t length_;
};

// Past 4 GiB the header with room reserved becomes RF64's, whose 64-bit
// sizes the reader takes.
void checkLargeHeader(const WavFormat& format) {
    const uint64_t align = static_cast<uint64_t>(format.blockAlign());
    const uint64_t bytes = (uint64_t{5} << 30) / align * align + align;
    uint8_t header[kWavMaxHeaderBytes];
    const size_t length = writeWavHeader(format, bytes, true, header);
    HeaderOnly file(header, length, length + bytes + (bytes & 1));
    WavLayout layout;
    std::string error;
    check(memcmp(header, "RF64", 4) == 0 && readWavLayout(file, layout, error));
    check(layout.dataOffset == length && layout.claimedBytes == bytes && layout.dataBytes == bytes && !layout.cutShort);
    check(sameFormat(layout.format, format));
}

// What was accepted, decoded, encoded in its own format and written again,
// with and without room for RF64's sizes.
void checkSamples(const uint8_t* data, const WavLayout& layout) {
    const WavFormat& format = layout.format;
    const size_t frames = static_cast<size_t>(layout.frames());
    const std::vector<uint8_t> samples(data + layout.dataOffset, data + layout.dataOffset + layout.dataBytes);
    std::vector<int32_t> stereo(2 * frames);
    decodeFrames(samples.data(), frames, format, stereo.data());
    for (size_t k = 0; format.channels == 1 && k < frames; ++k) check(stereo[2 * k] == stereo[2 * k + 1]);

    for (bool reserve64 : {false, true}) {
        std::vector<uint8_t> file(kWavMaxHeaderBytes + layout.dataBytes);
        const size_t header = writeWavHeader(format, layout.dataBytes, reserve64, file.data());
        check(header == wavHeaderBytes(format, reserve64) && header <= kWavMaxHeaderBytes);
        encodeFrames(stereo.data(), frames, format, file.data() + header);
        file.resize(header + layout.dataBytes);
        // PCM comes back byte for byte; float as the same 32-bit samples.
        if (format.encoding == WavEncoding::Pcm)
            check(samples.empty() || memcmp(file.data() + header, samples.data(), samples.size()) == 0);

        MemoryBytes written(file);
        WavLayout again;
        std::string error;
        check(readWavLayout(written, again, error));
        check(sameFormat(again.format, format) && again.dataOffset == header && again.dataBytes == layout.dataBytes &&
              !again.cutShort);
        std::vector<int32_t> decoded(2 * frames);
        decodeFrames(file.data() + header, frames, format, decoded.data());
        check(decoded == stereo);
    }
}

void checkRead(const uint8_t* data, size_t size) {
    MemoryBytes file(std::vector<uint8_t>(data, data + size));
    WavLayout layout;
    std::string error;
    const bool accepted = readWavLayout(file, layout, error);
    check(accepted == error.empty());
    if (!accepted) return;
    const WavFormat& format = layout.format;
    check(format.channels == 1 || format.channels == 2);
    check(format.sampleRate >= 1 && format.sampleRate <= 192000);
    check(format.encoding == WavEncoding::Float ? format.bits == 32
                                                : format.bits == 16 || format.bits == 24 || format.bits == 32);
    const uint64_t align = static_cast<uint64_t>(format.blockAlign());
    check(layout.dataBytes % align == 0 && layout.dataOffset + layout.dataBytes <= size);
    check(layout.dataBytes <= layout.claimedBytes && layout.cutShort == (layout.claimedBytes > size - layout.dataOffset));
    checkSamples(data, layout);
    checkLargeHeader(format);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkRead(data, size);
    // A stream cut short in its samples or its header.
    if (size > 0) checkRead(data, size - 1);
    return 0;
}
