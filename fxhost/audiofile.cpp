#include "fxhost/audiofile.h"

#include <sys/stat.h>

#include <cctype>

namespace {
constexpr size_t kRawFrameBytes = kFrameBytes;

// The reader's view of an open file, for the header walk.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(FILE* file) : file_(file) {
        struct _stati64 info;
        size_ = _fstati64(_fileno(file), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    }
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, uint8_t* out, size_t count) override {
        return offset + count <= size_ && _fseeki64(file_, static_cast<int64_t>(offset), SEEK_SET) == 0 &&
               fread(out, 1, count, file_) == count;
    }

private:
    FILE* file_;
    uint64_t size_ = 0;
};

// A regular file's length in frames; -1 for a pipe, whose length is unknown.
int64_t rawFrames(FILE* file) {
    struct _stati64 info;
    if (_fstati64(_fileno(file), &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG) return -1;
    return static_cast<int64_t>(info.st_size) / static_cast<int64_t>(kRawFrameBytes);
}
}  // namespace

bool isWavPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

FrameReader::~FrameReader() {
    if (file_) fclose(file_);
}

bool FrameReader::openRaw(const std::string& path, std::string& error) {
    file_ = fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot read " + path;
        return false;
    }
    frames_ = rawFrames(file_);
    return true;
}

InputStatus FrameReader::openWav(const std::string& path, std::string& error) {
    file_ = fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot read " + path;
        return InputStatus::Unreadable;
    }
    FileBytes bytes(file_);
    std::string what;
    if (!readWavLayout(bytes, layout_, what)) {
        error = path + ": " + what;
        return InputStatus::Refused;
    }
    wav_ = true;
    frames_ = layout_.frames();
    if (rewind()) return InputStatus::Ok;
    error = "cannot read " + path;
    return InputStatus::Unreadable;
}

size_t FrameReader::read(int32_t* stereo, size_t frames) {
    if (!wav_) return fread(stereo, kRawFrameBytes, frames, file_);
    const int64_t left = frames_ - position_;
    const size_t wanted = static_cast<int64_t>(frames) < left ? frames : static_cast<size_t>(left);
    const size_t align = static_cast<size_t>(layout_.format.blockAlign());
    bytes_.resize(wanted * align);
    const size_t got = fread(bytes_.data(), align, wanted, file_);
    decodeFrames(bytes_.data(), got, layout_.format, stereo);
    position_ += static_cast<int64_t>(got);
    return got;
}

bool FrameReader::rewind() {
    position_ = 0;
    return _fseeki64(file_, static_cast<int64_t>(wav_ ? layout_.dataOffset : 0), SEEK_SET) == 0;
}

FrameWriter::~FrameWriter() {
    if (file_) fclose(file_);
}

bool FrameWriter::openRaw(const std::string& path) {
    path_ = path;
    file_ = fopen(path.c_str(), "wb");
    return file_ || fail("cannot write " + path);
}

// The header claims the largest size until close() knows the real one, so
// that a file that cannot be completed reads as a stream to its end.
bool FrameWriter::openWav(const std::string& path, const WavFormat& format) {
    if (!openRaw(path)) return false;
    wav_ = true;
    format_ = format;
    uint8_t header[kWavHeaderBytes];
    writeWavHeader(format_, kWavMaxDataBytes, header);
    return fwrite(header, 1, sizeof header, file_) == sizeof header || fail("cannot write " + path);
}

bool FrameWriter::fail(const std::string& why) {
    if (!failed_) error_ = why;
    failed_ = true;
    return false;
}

bool FrameWriter::write(const int32_t* stereo, size_t frames) {
    if (failed_) return false;
    if (!wav_) return fwrite(stereo, kRawFrameBytes, frames, file_) == frames || fail("cannot write " + path_);
    const size_t bytes = frames * static_cast<size_t>(format_.blockAlign());
    if (dataBytes_ + bytes > kWavMaxDataBytes) return fail(path_ + " would pass the 4 GB that a WAV file holds");
    bytes_.resize(bytes);
    encodeFrames(stereo, frames, format_, bytes_.data());
    dataBytes_ += bytes;
    return fwrite(bytes_.data(), 1, bytes, file_) == bytes || fail("cannot write " + path_);
}

bool FrameWriter::flush() { return !failed_ && (fflush(file_) == 0 || fail("cannot write " + path_)); }

bool FrameWriter::close() {
    if (!file_) return false;
    if (wav_ && !failed_) {
        uint8_t header[kWavHeaderBytes];
        writeWavHeader(format_, dataBytes_, header);
        const bool padded = (dataBytes_ & 1) == 0 || fputc(0, file_) != EOF;
        // A pipe cannot go back to the header; it keeps the stream's sizes.
        const bool rewound = _fseeki64(file_, 0, SEEK_SET) == 0;
        if (!padded || (rewound && fwrite(header, 1, sizeof header, file_) != sizeof header))
            fail("cannot write " + path_);
    }
    const bool closed = fclose(file_) == 0;
    file_ = nullptr;
    return (closed || fail("cannot write " + path_)) && !failed_;
}

bool outputFormat(const FrameReader& in, const std::string& outPath, int32_t bits, int32_t sampleRate,
                  WavFormat& format, bool& wav, std::string& error) {
    wav = isWavPath(outPath);
    if (!wav) {
        if (bits != 0) error = "--bits is for a WAV output; " + outPath + " takes raw 32-bit frames";
        return bits == 0;
    }
    format = WavFormat();
    format.sampleRate = sampleRate;
    if (in.isWav()) {
        format.channels = in.layout().format.channels;
        if (in.layout().format.encoding == WavEncoding::Pcm) format.bits = in.layout().format.bits;
    }
    if (bits != 0) format.bits = bits;
    return true;
}

bool openOutput(FrameWriter& out, const std::string& outPath, const WavFormat& format, bool wav) {
    return wav ? out.openWav(outPath, format) : out.openRaw(outPath);
}

InputStatus openInput(const std::string& path, bool rateGiven, RenderOptions& options, FrameReader& reader,
                      std::string& error, std::string& warning) {
    if (!isWavPath(path)) return reader.openRaw(path, error) ? InputStatus::Ok : InputStatus::Unreadable;
    if (rateGiven) {
        error = "--rate is for raw frames; " + path + " carries its own sample rate";
        return InputStatus::Refused;
    }
    const InputStatus opened = reader.openWav(path, error);
    if (opened != InputStatus::Ok) return opened;
    const WavLayout& layout = reader.layout();
    const int32_t rate = layout.format.sampleRate;
    if (rate < kLowestHostRate || rate > kHighestHostRate) {
        error = path + ": a sample rate of " + std::to_string(rate) + " Hz; the host plays " +
                std::to_string(kLowestHostRate) + " to " + std::to_string(kHighestHostRate) + " Hz";
        return InputStatus::Refused;
    }
    options.sampleRate = rate;
    if (layout.cutShort)
        warning = path + ": the data chunk claims " + std::to_string(layout.claimedBytes) + " bytes, the file holds " +
                  std::to_string(layout.dataBytes) + " of them; taking what is there";
    return InputStatus::Ok;
}
