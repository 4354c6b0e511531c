#include "fxhost/audiofile.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fxhost/widepath.h"

namespace {
constexpr size_t kRawFrameBytes = kFrameBytes;

// The reader's view of an open file, for the header walk.
class FileBytes : public ByteSource {
public:
    explicit FileBytes(FILE* file) : file_(file) {
        struct _stati64 info;
        // A size of 0 when the length cannot be had makes readAt() turn down every read of at
        // least one byte.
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

// How a message names a file: the standard streams by their role.
std::string shownName(const std::string& path, const char* stream) { return isStdStream(path) ? stream : path; }

FILE* binaryStream(FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
    return stream;
}

HANDLE handleOf(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

// An existing file opened for its attributes only; INVALID_HANDLE_VALUE when there is none.
HANDLE openForAttributes(const std::string& path) {
    return CreateFileW(longPath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// A regular file: on a disk and not a folder.
bool isRegular(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether OUT is a file that goes through a temporary: a regular one or none yet.
bool isRegularOrMissing(const std::string& path) {
    const HANDLE file = openForAttributes(path);
    if (file == INVALID_HANDLE_VALUE) return true;
    BY_HANDLE_FILE_INFORMATION info;
    const bool regular = isRegular(file, info);
    CloseHandle(file);
    return regular;
}

// The system deletes a file so marked when its last handle closes, also
// when the process is ended from outside.
bool setDeleteOnClose(HANDLE file, bool on) {
    BOOLEAN deleteFile = on ? TRUE : FALSE;  // FILE_DISPOSITION_INFO's one member
    return SetFileInformationByHandle(file, FileDispositionInfo, &deleteFile, sizeof deleteFile) != 0;
}

// The longest file name, in bytes, of the file systems a render writes to.
constexpr size_t kNameMaxBytes = 255;

std::string hashText(const std::string& text) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    char hex[12];
    snprintf(hex, sizeof hex, "~%08x", hash);
    return hex;
}

// NAME cut to at most `bytes`, at a character's start, with a hash of the
// whole, so that two long names that begin alike stay apart.
std::string shortened(const std::string& name, size_t bytes) {
    const std::string hash = hashText(name);
    size_t keep = bytes > hash.size() ? bytes - hash.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + hash;
}

// Wine's C runtime takes a write that a full disk cut short for EINVAL, with
// no system error set: the room left on the file's volume tells it apart.
// A standard output that Wine made from a Unix descriptor has no name: then
// `besideName` (the file it stands for) names the folder.
bool onFullVolume(HANDLE file, const std::string& besideName) {
    constexpr DWORD kLongest = 32768;
    constexpr ULONGLONG kFullBelow = 65536;  // less than one write of the writer's
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    std::wstring path(kLongest, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, &path[0], kLongest, FILE_NAME_NORMALIZED);
    if (length != 0 && length < kLongest) {
        path.resize(path.find_last_of(L'\\', length) + 1);
    } else {
        const size_t slash = besideName.find_last_of("/\\");
        path = longPath(slash == std::string::npos ? "." : besideName.substr(0, slash + 1));
    }
    ULARGE_INTEGER room;
    return GetDiskFreeSpaceExW(path.c_str(), &room, nullptr, nullptr) && room.QuadPart < kFullBelow;
}

}  // namespace

// A hidden name beside OUT, so that the rename stays on one volume.
std::string temporaryPath(const std::string& outPath) {
    const size_t slash = outPath.find_last_of("/\\:");
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    const std::string tail = "." + std::to_string(GetCurrentProcessId()) + ".part";
    std::string name = outPath.substr(at);
    if (1 + name.size() + tail.size() > kNameMaxBytes) name = shortened(name, kNameMaxBytes - 1 - tail.size());
    return outPath.substr(0, at) + "." + name + tail;
}

bool isStdStream(const std::string& path) { return path == "-"; }

bool isWavPath(const std::string& path) {
    // For a shorter name size() - 4 would wrap around and substr() would throw.
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    // tolower() takes unsigned char values or EOF, so a byte above 127 must not arrive as a
    // negative char.
    for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return tail == ".wav";
}

FrameReader::~FrameReader() {
    if (file_ && file_ != stdin) fclose(file_);
}

bool FrameReader::openRaw(const std::string& path, std::string& error) {
    path_ = path;
    file_ = isStdStream(path) ? binaryStream(stdin) : openFile(path, "rb");
    if (!file_) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    frames_ = rawFrames(file_);
    return true;
}

InputStatus FrameReader::openWav(const std::string& path, std::string& error) {
    path_ = path;
    file_ = openFile(path, "rb");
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
    if (!wav_) {
        const size_t got = fread(stereo, kRawFrameBytes, frames, file_);
        if (got < frames && ferror(file_) && readErrno_ == 0) readErrno_ = errno ? errno : EIO;
        return got;
    }
    const int64_t left = frames_ - position_;
    const size_t wanted = static_cast<int64_t>(frames) < left ? frames : static_cast<size_t>(left);
    const size_t align = static_cast<size_t>(layout_.format.blockAlign());
    bytes_.resize(wanted * align);
    const size_t got = fread(bytes_.data(), align, wanted, file_);
    if (got < wanted && ferror(file_) && readErrno_ == 0) readErrno_ = errno ? errno : EIO;
    decodeFrames(bytes_.data(), got, layout_.format, stereo);
    position_ += static_cast<int64_t>(got);
    return got;
}

bool FrameReader::rewind() {
    position_ = 0;
    return _fseeki64(file_, static_cast<int64_t>(wav_ ? layout_.dataOffset : 0), SEEK_SET) == 0;
}

bool FrameReader::failed() const { return readErrno_ != 0; }

std::string FrameReader::readError() const {
    return "cannot read " + shownName(path_, "standard input") + ": " + strerror(readErrno_);
}

bool FrameReader::isSameFile(const std::string& path) const {
    BY_HANDLE_FILE_INFORMATION mine, theirs;
    if (!file_ || isStdStream(path) || !isRegular(handleOf(file_), mine)) return false;
    const HANDLE other = openForAttributes(path);
    if (other == INVALID_HANDLE_VALUE) return false;
    const bool regular = isRegular(other, theirs);
    CloseHandle(other);
    return regular && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == theirs.nFileIndexHigh && mine.nFileIndexLow == theirs.nFileIndexLow;
}

FrameWriter::~FrameWriter() {
    if (file_ && file_ != stdout) fclose(file_);  // a temporary goes with its handle
}

bool FrameWriter::openRaw(const std::string& path) {
    path_ = path;
    if (isStdStream(path)) {
        file_ = binaryStream(stdout);
        return true;
    }
    if (!isRegularOrMissing(path)) {
        file_ = openFile(path, "wb");
        return file_ || failWithErrno(errno);
    }
    temporary_ = temporaryPath(path);
    const HANDLE file = CreateFileW(longPath(temporary_).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail("cannot write " + temporary_ + " beside " + path);
    const int descriptor = setDeleteOnClose(file, true) ? _open_osfhandle(reinterpret_cast<intptr_t>(file), 0) : -1;
    file_ = descriptor >= 0 ? _fdopen(descriptor, "wb") : nullptr;
    if (file_) return true;
    if (descriptor >= 0) _close(descriptor);
    else CloseHandle(file);
    DeleteFileW(longPath(temporary_).c_str());
    return fail("cannot write " + temporary_ + " beside " + path);
}

// The header claims a stream's sizes until close() knows the real ones, so
// that a file that cannot be completed reads as a stream to its end.
bool FrameWriter::openWav(const std::string& path, const WavFormat& format, const std::string& shownName) {
    shownName_ = shownName;
    if (!openRaw(path)) return false;
    wav_ = true;
    format_ = format;
    seekable_ = GetFileType(handleOf(file_)) == FILE_TYPE_DISK;
    uint8_t header[kWavMaxHeaderBytes];
    const size_t bytes = writeWavHeader(format_, kWavUnknownLength, seekable_, header);
    return fwrite(header, 1, bytes, file_) == bytes || failWithErrno(errno);
}

std::string FrameWriter::shownName() const {
    return !shownName_.empty() ? shownName_ : isStdStream(path_) ? "standard output" : path_;
}

// Keeps the first reason when several failures follow each other, and returns false so that it can
// end an || chain.
bool FrameWriter::fail(const std::string& why) {
    if (!failed_) error_ = why;
    failed_ = true;
    return false;
}

// A full disk is said as such, naming OUT, whatever file took the bytes.
bool FrameWriter::failWithErrno(int error) {
    if (error == ENOSPC || (file_ && onFullVolume(handleOf(file_), shownName_.empty() ? path_ : shownName_)))
        return fail(shownName() + ": no space left on device");
    return fail("cannot write " + shownName() + ": " + strerror(error ? error : EIO));
}

// Kept once closed; the rename follows the close.
bool FrameWriter::completeTemporary() {
    return setDeleteOnClose(handleOf(file_), false) || fail("cannot write " + temporary_);
}

bool FrameWriter::write(const int32_t* stereo, size_t frames) {
    if (failed_) return false;
    if (!wav_) return fwrite(stereo, kRawFrameBytes, frames, file_) == frames || failWithErrno(errno);
    const size_t bytes = frames * static_cast<size_t>(format_.blockAlign());
    bytes_.resize(bytes);
    encodeFrames(stereo, frames, format_, bytes_.data());
    dataBytes_ += bytes;
    return fwrite(bytes_.data(), 1, bytes, file_) == bytes || failWithErrno(errno);
}

bool FrameWriter::flush() { return !failed_ && (fflush(file_) == 0 || failWithErrno(errno)); }

bool FrameWriter::close() {
    if (!file_) return false;
    if (wav_ && !failed_) {
        const bool padded = (dataBytes_ & 1) == 0 || fputc(0, file_) != EOF;
        if (!padded) failWithErrno(errno);
        // A stream cannot go back to the header; it keeps the stream's sizes.
        uint8_t header[kWavMaxHeaderBytes];
        const size_t bytes = writeWavHeader(format_, dataBytes_, seekable_, header);
        if (padded && seekable_ &&
            (fflush(file_) != 0 || _fseeki64(file_, 0, SEEK_SET) != 0 || fwrite(header, 1, bytes, file_) != bytes))
            failWithErrno(errno);
    }
    if (!failed_ && fflush(file_) != 0) failWithErrno(errno);
    const bool kept = !failed_ && !temporary_.empty() && completeTemporary();
    const bool closed = fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) failWithErrno(errno);
    const std::wstring temporary = longPath(temporary_);
    if (kept && !failed_ && !MoveFileExW(temporary.c_str(), longPath(path_).c_str(), MOVEFILE_REPLACE_EXISTING))
        fail("cannot rename " + temporary_ + " to " + path_);
    if (kept && failed_) DeleteFileW(temporary.c_str());
    return !failed_;
}

bool parseOutputChoice(const std::string& bits, const std::string& channels, bool isFloat, OutputChoice& choice,
                       std::string& error) {
    if (!bits.empty() && bits != "16" && bits != "24" && bits != "32") {
        error = "--bits takes 16, 24 or 32 (got '" + bits + "')";
    } else if (!channels.empty() && channels != "1" && channels != "2") {
        error = "--channels takes 1 or 2 (got '" + channels + "')";
    } else if (isFloat && !bits.empty()) {
        error = "--float writes 32-bit float; leave out --bits";
    } else {
        choice.bits = bits.empty() ? 0 : atoi(bits.c_str());
        choice.channels = channels.empty() ? 0 : atoi(channels.c_str());
        choice.isFloat = isFloat;
        return true;
    }
    return false;
}

bool outputFormat(const FrameReader& in, const std::string& outPath, const OutputChoice& choice, int32_t sampleRate,
                  WavFormat& format, bool& wav, std::string& error) {
    wav = !choice.wavName.empty() || isWavPath(outPath);
    if (!wav) {
        const bool chosen = choice.bits != 0 || choice.isFloat || choice.channels != 0;
        if (chosen) error = "--bits, --float and --channels are for a WAV output; " + outPath + " takes raw 32-bit frames";
        return !chosen;
    }
    format = WavFormat();
    format.sampleRate = sampleRate;
    if (in.isWav()) format = in.layout().format, format.sampleRate = sampleRate;
    if (choice.channels != 0) format.channels = choice.channels;
    if (choice.isFloat) format.encoding = WavEncoding::Float, format.bits = 32;
    if (choice.bits != 0) format.encoding = WavEncoding::Pcm, format.bits = choice.bits;
    return true;
}

bool openOutput(FrameWriter& out, const std::string& outPath, const OutputChoice& choice, const WavFormat& format,
                bool wav) {
    return wav ? out.openWav(outPath, format, choice.wavName) : out.openRaw(outPath);
}

InputStatus openInput(const std::string& path, bool rateGiven, RenderOptions& options, FrameReader& reader,
                      std::string& error, std::string& warning) {
    if (!isWavPath(path)) return reader.openRaw(path, error) ? InputStatus::Ok : InputStatus::Unreadable;
    // Turned down before the file is opened, so the reader stays unused.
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
    // Set only after the range check, so a refused file leaves the options as they were.
    options.sampleRate = rate;
    if (layout.cutShort)
        warning = path + ": the data chunk claims " + std::to_string(layout.claimedBytes) + " bytes, the file holds " +
                  std::to_string(layout.dataBytes) + " of them; taking what is there";
    return InputStatus::Ok;
}
