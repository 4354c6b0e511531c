#include "fxhost/batch.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "fxhost/audiofile.h"
#include "fxhost/fxhost.h"
#include "fxhost/render.h"
#include "fxhost/renderjob.h"
#include "fxhost/settingsfile.h"
#include "fxhost/widepath.h"

namespace {

// A batch's lines: IN, OUT and render's options, one field each, separated
// by tabs, so that names may hold spaces. The words a line may not hold:
// the batch has one plug-in, and nothing of a line goes to standard output.
const char* const kNotInBatchLines[] = {"--plugin", "--times", "--wav", "--input-frames", "--check"};

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return fields;
        at = tab + 1;
    }
}

// One line into `job`; false with why it is malformed.
bool parseBatchLine(const std::string& line, RenderJob& job, std::string& error) {
    std::vector<std::string> words = splitFields(line);
    if (words.size() < 2 || words[0].empty() || words[1].empty()) {
        error = "a line is IN, a tab, OUT, then the options, each after a tab";
        return false;
    }
    for (const std::string& word : words) {
        for (const char* refused : kNotInBatchLines)
            if (word == refused) error = word + " is not for a line of a batch";
        if (word == "-") error = "IN and OUT of a batch are files, not -";
    }
    if (!error.empty()) return false;
    words.insert(words.begin(), {"fxhost", "render-batch"});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    return parseRenderJob(static_cast<int>(argv.size()), argv.data(), job, error);
}

// The whole LIST (a file, or - for standard input); false when it cannot be read.
bool readList(const std::string& path, std::string& text) {
    if (path == "-") {
        _setmode(_fileno(stdin), _O_BINARY);
        for (int c; (c = fgetc(stdin)) != EOF;) text.push_back(static_cast<char>(c));
        return !ferror(stdin);
    }
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// What names one file for the batch's checks: its volume and index when it
// exists, else its full name in lower case (the system matches names
// without regard to case, so that X.wav finds x.wav once it is written).
std::string fileKey(const std::string& path) {
    std::wstring name = longPath(path);
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = GetFileInformationByHandle(file, &info) != 0;
        CloseHandle(file);
        if (known)
            return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) +
                   ":" + std::to_string(info.nFileIndexLow);
    }
    CharLowerBuffW(&name[0], static_cast<DWORD>(name.size()));
    return "name " + narrow(name);
}

struct BatchLine {
    size_t number;  // in LIST, blank lines counted
    RenderJob job;
};

// An OUT that another line also writes, or that another line reads, would
// lose a file's render or render another's output: the line is refused.
bool checkOutputsApart(const std::vector<BatchLine>& lines) {
    std::map<std::string, size_t> ins, outs;
    for (const BatchLine& line : lines) ins.emplace(fileKey(line.job.inPath), line.number);
    for (const BatchLine& line : lines) {
        const std::string key = fileKey(line.job.outPath);
        const auto written = outs.emplace(key, line.number);
        const auto read = ins.find(key);
        std::string error;
        if (!written.second) error = "OUT is line " + std::to_string(written.first->second) + "'s OUT too";
        else if (read != ins.end() && read->second != line.number)
            error = "OUT is line " + std::to_string(read->second) + "'s IN: the batch would replace it";
        if (!error.empty()) {
            fprintf(stderr, "%s: line %zu: %s\n", messageName("render-batch"), line.number, error.c_str());
            return false;
        }
    }
    return true;
}

// What an editor may put before the first line of a UTF-8 file.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// Every line is parsed, and the OUTs checked, before anything runs, so that
// a malformed line stops the batch with nothing written; blank lines are skipped.
bool parseBatch(const std::string& text, std::vector<BatchLine>& lines) {
    size_t number = 0;
    for (size_t at = text.compare(0, 3, kUtf8Mark) == 0 ? 3 : 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        lines.push_back(BatchLine{number, RenderJob()});
        std::string error;
        if (!parseBatchLine(line, lines.back().job, error)) {
            fprintf(stderr, "%s: line %zu: %s\n", messageName("render-batch"), number, error.c_str());
            return false;
        }
    }
    return checkOutputsApart(lines);
}

// One line of a batch: 0 when OUT was written ("wrote OUT" on standard
// output), else the status, the failure said as "IN: reason".
int renderBatchLine(FxHost& host, RenderJob& job) {
    const std::string said = job.inPath + ": ";
    FrameReader in;
    FrameWriter out;
    if (openRenderFiles(job, in, out, said) != 0) return 1;
    RenderCounts counts;
    std::string error;
    if (!renderFrames(host, in, out, job.options, counts, error)) {
        fprintf(stderr, "%s%s\n", said.c_str(), error.c_str());
        return renderInterrupted() ? kInterruptedStatus : 1;
    }
    printf("wrote %s\n", job.outPath.c_str());
    fflush(stdout);  // a line per file as it is done, for a reader that follows
    return 0;
}

}  // namespace

int renderBatch(const std::string& plugin, const std::string& listPath) {
    std::string text;
    if (!readList(listPath, text)) {
        fprintf(stderr, "%s: cannot read %s\n", messageName("render-batch"), listPath.c_str());
        return 2;
    }
    // Lines for a script to read: each ends in \n alone, not the runtime's \r\n.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<BatchLine> lines;
    if (!parseBatch(text, lines)) return 2;
    stopRenderOnInterrupt();
    FxHost host;
    if (!host.load(plugin)) {
        fprintf(stderr, "%s: cannot load %s\n", messageName("render-batch"), plugin.c_str());
        return 1;
    }
    host.init();
    int status = 0;
    for (BatchLine& line : lines) {
        const int done = renderInterrupted() ? kInterruptedStatus : renderBatchLine(host, line.job);
        if (done == kInterruptedStatus) return kInterruptedStatus;
        if (done != 0) status = 1;
    }
    host.shutdown();
    return status;
}
