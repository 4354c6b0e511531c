// fxhost.exe: drives a plug-in DLL from the command line as a host would.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "host/messages.h"
#include "fxhost/audiofile.h"
#include "fxhost/fxhost.h"
#include "fxhost/bench.h"
#include "fxhost/measure.h"
#include "fxhost/panelhost.h"
#include "fxhost/player.h"
#include "fxhost/progress.h"
#include "fxhost/render.h"
#include "fxhost/screen.h"
#include "fxhost/settingsfile.h"
#include "fxhost/validate/validate.h"
#include "fxhost/widepath.h"

namespace {

// Each command's usage, in the order the whole usage lists them; which of
// the shared option lists follow it.
struct CommandUsage {
    const char* command;
    const char* text;
    bool renderOptions, playerOptions;
};

const CommandUsage kUsages[] = {
    {"validate",
     "fxhost validate [DLL] [--level N] [--seconds S] [--seed K] [--only GROUP] [--baseline DLL|none]\n"
     "                [--expect-mutex]                      (fails when no mutex acquisition is seen)\n"
     "                                                      the host protocol checked: life cycle, audio, a\n"
     "                                                      soak, a host that answers back, state and fuzzing;\n"
     "                                                      a table and N passed, N failed\n",
     false, false},
    {"render",
     "fxhost render IN OUT [options] [--bits 16|24|32 | --float] [--channels 1|2] [--wav NAME]\n"
     "              [--input-frames N] [--plugin DLL] [--times]\n"
     "                                                      IN and OUT each a WAV file (by the name's .wav)\n"
     "                                                      or raw little-endian stereo 32-bit frames;\n"
     "                                                      - for raw frames on standard input or output;\n"
     "                                                      a WAV OUT has IN's channels, depth and kind\n"
     "                                                      (32-bit integers for raw frames), RF64 past\n"
     "                                                      4 GiB; --bits: integers of that depth,\n"
     "                                                      --float: 32-bit float, --channels: mono or\n"
     "                                                      stereo; --wav: OUT - is a WAV file, NAME its\n"
     "                                                      name in messages; --input-frames: IN's\n"
     "                                                      length, for the progress line, when IN is a\n"
     "                                                      pipe; --times: where the time went\n"
     "fxhost render --check [options]                       validate the options only\n",
     true, false},
    {"render-batch",
     "fxhost render-batch LIST [--plugin DLL]              renders each line of LIST (a file, or - for\n"
     "                                                      standard input) with one loaded plug-in: IN,\n"
     "                                                      OUT and render's options for that file, each\n"
     "                                                      field after a tab; \"wrote OUT\" for each file\n"
     "                                                      done, \"IN: reason\" on standard error for each\n"
     "                                                      that failed, and the batch goes on; status 1\n"
     "                                                      when any failed, 2 for a LIST unreadable or\n"
     "                                                      a line malformed (nothing runs)\n",
     true, false},
    {"measure",
     "fxhost measure IN OUT [options]                       IN and OUT each a WAV file or raw frames: their\n"
     "                                                      durations, the duration ratio and pitch shift\n"
     "                                                      those options ask for and those measured\n",
     true, false},
    {"bench",
     "fxhost bench IN [--rate HZ] [--reps N] [--plugin DLL]\n"
     "                                                      plug-in against raw SoundTouch on IN's raw\n"
     "                                                      frames\n",
     false, false},
    {"panel",
     "fxhost panel [--assignment N] [options] [--screenshot FILE.png] [--save-settings FILE]\n"
     "             [--plugin DLL]                           opens the panel as a host does and runs until\n"
     "                                                      it is closed, or writes what the screen shows\n"
     "                                                      of it; then saves the assignment's settings\n"
     "                                                      block (the form --settings reads) to FILE\n",
     true, false},
    {"play",
     "fxhost play IN [options] [--loop] [--out FILE] [--bits 16|24|32 | --float] [--channels 1|2]\n"
     "            [--device N] [--automation] [--plugin DLL]\n"
     "                                                      plays a WAV file or raw frames through the\n"
     "                                                      plug-in with its panel open, on the audio\n"
     "                                                      device or into FILE\n"
     "fxhost play --list-devices                            the audio devices with their numbers\n",
     true, true},
};

const CommandUsage* usageOf(const std::string& command) {
    for (const CommandUsage& usage : kUsages)
        if (command == usage.command) return &usage;
    return nullptr;
}

// The text's lines under "usage: ", each further one indented as far.
void printUsageLines(FILE* to, const char* text, const char* first) {
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        const int length = static_cast<int>(end ? end - line : strlen(line));
        fprintf(to, "%s%.*s\n", line == text ? first : "       ", length, line);
        line += length + (end ? 1 : 0);
    }
}

void printUsage(FILE* to, const CommandUsage& usage) {
    printUsageLines(to, usage.text, "usage: ");
    if (usage.renderOptions) fprintf(to, "options:\n%s", kRenderOptionsHelp);
    if (usage.playerOptions) fprintf(to, "play's own:\n%s", kPlayerOptionsHelp);
}

// The whole usage, for no command or one it does not know.
int usage() {
    fprintf(stderr, "usage: fxhost validate | render | render-batch | measure | bench | panel | play ... (fxhost COMMAND --help)\n");
    for (const CommandUsage& usage : kUsages) printUsageLines(stderr, usage.text, "       ");
    fprintf(stderr, "options:\n%splay's own:\n%s", kRenderOptionsHelp, kPlayerOptionsHelp);
    return 2;
}

// A command's arguments that do not fit: its own usage, status 2.
int usage(const char* command) {
    printUsage(stderr, *usageOf(command));
    return 2;
}

bool asksForHelp(int argc, char** argv) {
    for (int k = 2; k < argc; ++k)
        if (strcmp(argv[k], "--help") == 0 || strcmp(argv[k], "-h") == 0) return true;
    return false;
}

// Takes "NAME VALUE" out of the arguments after the command; `fallback` when it is not there.
std::string takeOption(int& argc, char** argv, const char* name, const std::string& fallback) {
    for (int k = 2; k + 1 < argc; ++k) {
        if (strcmp(argv[k], name) == 0) {
            const std::string value = argv[k + 1];
            for (int j = k; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            return value;
        }
    }
    return fallback;
}

// Takes the flag NAME out of the arguments after the command; whether it was there.
bool takeFlag(int& argc, char** argv, const char* name) {
    for (int k = 2; k < argc; ++k) {
        if (strcmp(argv[k], name) == 0) {
            for (int j = k; j + 1 <= argc; ++j) argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

std::string takePluginOption(int& argc, char** argv) {
    return takeOption(argc, argv, "--plugin", FxHost::defaultPluginPath());
}

// The reference plug-in of the same runtime, built beside fxhost.exe.
std::string besideThisProgram(const char* name) {
    const std::string plugin = FxHost::defaultPluginPath();
    return plugin.substr(0, plugin.size() - strlen("clwm.dll")) + name;
}

bool parseCount(const std::string& text, long low, long high, long& value) {
    char* end = nullptr;
    value = strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// Each refusal says what was wrong, before anything runs.
int validate(int argc, char** argv) {
    static const char kUsage[] = "usage: fxhost validate [PLUGIN.dll] [--level 1..3] [--seconds S] [--seed K] "
                                 "[--only GROUP] [--baseline DLL|none] [--expect-mutex]\n";
    ValidateOptions options;
    options.baseline = takeOption(argc, argv, "--baseline", besideThisProgram("nullfx.dll"));
    options.only = takeOption(argc, argv, "--only", "");
    options.expectMutex = takeFlag(argc, argv, "--expect-mutex");
    const struct {
        const char* name;
        const char* fallback;
        long low, high;
        long value;
    } counts[] = {{"--level", "1", 1, 3, 0}, {"--seconds", "20", 1, 86400, 0}, {"--seed", "1", 0, 0x7FFFFFFF, 0}};
    long values[3];
    for (int k = 0; k < 3; ++k) {
        const auto& c = counts[k];
        const std::string text = takeOption(argc, argv, c.name, c.fallback);
        if (!parseCount(text, c.low, c.high, values[k])) {
            fprintf(stderr, "fxhost validate: %s takes a whole number from %ld to %ld, not \"%s\"\n%s", c.name, c.low,
                    c.high, text.c_str(), kUsage);
            return 2;
        }
    }
    for (int k = 2; k < argc; ++k) {
        if (argv[k][0] == '-' || k > 2) {
            fprintf(stderr, "fxhost validate: %s \"%s\"\n%s",
                    argv[k][0] == '-' ? "no such option, or an option without its value:" : "more than one plug-in:",
                    argv[k], kUsage);
            return 2;
        }
    }
    if (!options.only.empty() && !isValidationGroup(options.only)) {
        fprintf(stderr, "fxhost validate: no group \"%s\" (%s)\n", options.only.c_str(), validationGroupNames().c_str());
        return 2;
    }
    options.plugin = argc == 3 ? argv[2] : FxHost::defaultPluginPath();
    options.level = static_cast<int>(values[0]);
    options.seconds = static_cast<int>(values[1]);
    options.seed = static_cast<uint32_t>(values[2]);
    return runValidation(options);
}

// fxhost render --times: where the time went, for scripts/bench-render.sh.
void printRenderTimes(FILE* report, const RenderCounts& counts) {
    const double conversions = conversionSeconds(counts.framesIn, counts.framesOut);
    const double holds = counts.buffers * holdPairMicroseconds() * 1e-6;
    fprintf(report, "times: reading %.3f s, FxProcessBuffer %.3f s for %lld buffers (of which conversions %.3f s, "
           "mutex holds %.3f s), writing %.3f s, drain %.3f s\n",
           counts.reading, counts.processing, static_cast<long long>(counts.buffers), conversions, holds,
           counts.writing, counts.draining);
}

bool hasOption(int argc, char** argv, int first, const char* name) {
    for (int k = first; k < argc; ++k)
        if (strcmp(argv[k], name) == 0) return true;
    return false;
}

// A render's IN, OUT and options, as render takes them and each line of a batch.
struct RenderJob {
    std::string inPath, outPath;
    bool checkOnly = false;  // render --check: the options alone
    RenderOptions options;
    OutputChoice choice;
    bool rateGiven = false, times = false;
    long length = -1;  // --input-frames
};

// argv[2..argc) as render takes them (--plugin already taken out). False
// with the message in `error`; an empty message: the usage.
bool parseRenderJob(int argc, char** argv, RenderJob& job, std::string& error) {
    job.times = takeFlag(argc, argv, "--times");
    const std::string bitsText = takeOption(argc, argv, "--bits", "");
    const std::string channelsText = takeOption(argc, argv, "--channels", "");
    const bool isFloat = takeFlag(argc, argv, "--float");
    const std::string wavName = takeOption(argc, argv, "--wav", "");
    const std::string lengthText = takeOption(argc, argv, "--input-frames", "");
    job.checkOnly = argc > 2 && strcmp(argv[2], "--check") == 0;
    const int firstOption = job.checkOnly ? 3 : 4;
    if (!job.checkOnly && argc < 4) return false;
    if (!job.checkOnly) job.inPath = argv[2], job.outPath = argv[3];
    const bool chosen = parseOutputChoice(bitsText, channelsText, isFloat, job.choice, error);
    if (chosen && !wavName.empty() && !job.checkOnly && !isStdStream(job.outPath))
        error = "--wav NAME is for OUT -, a WAV file on standard output";
    else if (chosen && !lengthText.empty() && !parseCount(lengthText, 0, 0x7FFFFFFF, job.length))
        error = "--input-frames takes a frame count (got '" + lengthText + "')";
    job.choice.wavName = wavName;
    if (!error.empty() || !parseRenderOptions(argc, argv, firstOption, job.options, error)) return false;
    job.rateGiven = hasOption(argc, argv, firstOption, "--rate");
    return true;
}

// IN and OUT of a render: 0 when both are open, else the exit status, with
// the message given after `said` (2 for a file or an option refused, before
// OUT exists).
int openRenderFiles(RenderJob& job, FrameReader& in, FrameWriter& out, const std::string& said) {
    std::string error, warning;
    const InputStatus opened = openInput(job.inPath, job.rateGiven, job.options, in, error, warning);
    WavFormat format;
    bool wav = false;
    int status = opened == InputStatus::Ok ? 0 : opened == InputStatus::Refused ? 2 : 1;
    if (status == 0 && in.isSameFile(job.outPath)) {
        error = job.outPath + " is the same file as the input " + job.inPath + ": the render would replace it";
        status = 2;
    }
    if (status == 0 && !outputFormat(in, job.outPath, job.choice, job.options.sampleRate, format, wav, error))
        status = 2;
    if (status == 0 && !openOutput(out, job.outPath, job.choice, format, wav)) {
        error = out.error();
        status = 1;
    }
    if (status != 0) fprintf(stderr, "%s%s\n", said.c_str(), error.c_str());
    if (status == 0 && !warning.empty()) fprintf(stderr, "%swarning: %s\n", said.c_str(), warning.c_str());
    return status;
}

int render(int argc, char** argv) {
    const std::string plugin = takePluginOption(argc, argv);
    RenderJob job;
    std::string error;
    if (!parseRenderJob(argc, argv, job, error)) {
        if (error.empty()) return usage("render");
        fprintf(stderr, "fxhost render: %s\n", error.c_str());
        return 2;
    }
    if (job.checkOnly) return 0;
    stopRenderOnInterrupt();
    FrameReader in;
    FrameWriter out;
    const int opened = openRenderFiles(job, in, out, "fxhost render: ");
    if (opened != 0) return opened;
    const RenderOptions& options = job.options;
    // With the frames on standard output, what fxhost says goes to standard error.
    FILE* const report = isStdStream(job.outPath) ? stderr : stdout;
    ProgressLine progress(report, job.length >= 0 ? job.length : in.frames(), options.sampleRate);
    RenderCounts counts;
    if (!renderFrames(plugin, in, out, options, counts, error, &progress)) {
        fprintf(stderr, "fxhost render: %s\n", error.c_str());
        return renderInterrupted() ? kInterruptedStatus : 1;
    }
    fprintf(report, "frames in %lld, frames out %lld, ratio %.6f (expected %.6f)\n",
            static_cast<long long>(counts.framesIn), static_cast<long long>(counts.framesOut),
            counts.framesIn ? static_cast<double>(counts.framesOut) / counts.framesIn : 0.0,
            options.settings.bypass ? 1.0 : options.settings.durationRatio());
    if (job.times) printRenderTimes(report, counts);
    return 0;
}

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
            fprintf(stderr, "fxhost render-batch: line %zu: %s\n", line.number, error.c_str());
            return false;
        }
    }
    return true;
}

// Every line is parsed, and the OUTs checked, before anything runs, so that
// a malformed line stops the batch with nothing written; blank lines are skipped.
bool parseBatch(const std::string& text, std::vector<BatchLine>& lines) {
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        lines.push_back(BatchLine{number, RenderJob()});
        std::string error;
        if (!parseBatchLine(line, lines.back().job, error)) {
            fprintf(stderr, "fxhost render-batch: line %zu: %s\n", number, error.c_str());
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

int renderBatch(int argc, char** argv) {
    const std::string plugin = takePluginOption(argc, argv);
    if (argc != 3) return usage("render-batch");
    std::string text;
    if (!readList(argv[2], text)) {
        fprintf(stderr, "fxhost render-batch: cannot read %s\n", argv[2]);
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
        fprintf(stderr, "fxhost render-batch: cannot load %s\n", plugin.c_str());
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

// The whole of a WAV file or of raw frames as stereo 32-bit frames; a WAV
// sets options.sampleRate. 0, or the status with its message given.
int readWhole(const std::string& path, bool rateGiven, RenderOptions& options, std::vector<int32_t>& samples) {
    FrameReader reader;
    std::string error, warning;
    const InputStatus opened = openInput(path, rateGiven, options, reader, error, warning);
    if (opened != InputStatus::Ok) {
        fprintf(stderr, "fxhost measure: %s\n", error.c_str());
        return opened == InputStatus::Refused ? 2 : 1;
    }
    if (!warning.empty()) fprintf(stderr, "fxhost measure: warning: %s\n", warning.c_str());
    constexpr size_t kFramesPerRead = 65536;
    for (size_t got = 1; got != 0;) {
        const size_t at = samples.size();
        samples.resize(at + 2 * kFramesPerRead);
        got = reader.read(samples.data() + at, kFramesPerRead);
        samples.resize(at + 2 * got);
    }
    return 0;
}

int measure(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    if (argc < 4) return usage("measure");
    if (!parseRenderOptions(argc, argv, 4, options, error)) {
        fprintf(stderr, "fxhost measure: %s\n", error.c_str());
        return 2;
    }
    const bool rateGiven = hasOption(argc, argv, 4, "--rate");
    std::vector<int32_t> in, out;
    RenderOptions outOptions = options;
    int status = readWhole(argv[2], rateGiven, options, in);
    if (status == 0) status = readWhole(argv[3], rateGiven, outOptions, out);
    if (status != 0) return status;
    if (in.empty()) {
        fprintf(stderr, "fxhost measure: %s holds no frames\n", argv[2]);
        return 2;
    }
    const double rate = options.sampleRate;
    const PluginSettings& settings = options.settings;
    printf("in %.3f s, out %.3f s, duration ratio expected %.4f measured %.4f, "
           "pitch shift expected %.2f measured %.2f semitones\n",
           in.size() / 2 / rate, out.size() / 2 / rate, settings.bypass ? 1.0 : settings.durationRatio(),
           static_cast<double>(out.size()) / in.size(), settings.bypass ? 0.0 : settings.pitchShift(),
           measurePitchShift(in, out, options.sampleRate));
    return 0;
}

int bench(int argc, char** argv) {
    const std::string plugin = takePluginOption(argc, argv);
    // --reps is the benchmark's own; the rest are render options.
    const int repetitions = std::max(1, atoi(takeOption(argc, argv, "--reps", "7").c_str()));
    RenderOptions options;
    std::string error;
    if (argc < 3) return usage("bench");
    if (!parseRenderOptions(argc, argv, 3, options, error)) {
        fprintf(stderr, "fxhost bench: %s\n", error.c_str());
        return 2;
    }
    std::vector<int32_t> recording;
    if (!readFrames(argv[2], recording) || recording.empty()) {
        fprintf(stderr, "fxhost bench: cannot read %s\n", argv[2]);
        return 1;
    }
    return runBenchmark(plugin, recording, options.sampleRate, repetitions) ? 0 : 1;
}

// Time for the panel's window to reach the screen before it is photographed.
constexpr DWORD kScreenSettleMs = 500;

int panel(int argc, char** argv) {
    const std::string plugin = takePluginOption(argc, argv);
    const std::string screenshot = takeOption(argc, argv, "--screenshot", "");
    const std::string saveTo = takeOption(argc, argv, "--save-settings", "");
    const std::string assignmentText = takeOption(argc, argv, "--assignment", "0");
    char* end = nullptr;
    const long assignment = strtol(assignmentText.c_str(), &end, 10);
    if (*end != '\0' || assignment < 0 || assignment > 15) {
        fprintf(stderr, "fxhost panel: --assignment takes an index from 0 to 15\n");
        return 2;
    }
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(argc, argv, 2, options, error)) {
        fprintf(stderr, "fxhost panel: %s\n", error.c_str());
        return 2;
    }
    FxHost host;
    if (!host.load(plugin)) {
        fprintf(stderr, "fxhost panel: cannot load %s or resolve its exports by ordinal\n", plugin.c_str());
        return 1;
    }
    host.init();
    const int32_t index = static_cast<int32_t>(assignment);
    const bool accepted = options.settingsBlock.empty() ? openPanelAsHost(host, index, options.settings)
                                                        : openPanelAsHost(host, index, options.settingsBlock);
    if (!accepted) {
        fprintf(stderr, "fxhost panel: the plug-in refused %s\n", options.blockSource.c_str());
        return 1;
    }
    const HWND window = findPanelWindow();
    if (!window) {
        fprintf(stderr, "fxhost panel: the plug-in opened no panel\n");
        return 1;
    }
    if (screenshot.empty()) {
        while (IsWindow(window)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            host.pump();
        }
    } else {
        host.pump(kScreenSettleMs);
        RECT rect;
        GetWindowRect(window, &rect);
        if (!savePng(captureScreen(rect), screenshot)) {
            fprintf(stderr, "fxhost panel: cannot write %s\n", screenshot.c_str());
            return 1;
        }
        printf("%s: %ld x %ld\n", screenshot.c_str(), rect.right - rect.left, rect.bottom - rect.top);
    }
    if (!saveTo.empty()) {
        const std::vector<uint8_t> block = saveSettings(host, index);
        if (block.empty() || !writeFileBytes(saveTo, block)) {
            fprintf(stderr, "fxhost panel: cannot save the settings to %s\n", saveTo.c_str());
            return 1;
        }
        printf("saved the settings of assignment %d to %s\n", index, saveTo.c_str());
    }
    return 0;
}

int play(int argc, char** argv) {
    PlayerOptions options;
    std::string error;
    if (!parsePlayerOptions(argc, argv, 2, options, error)) {
        fprintf(stderr, "fxhost play: %s\n", error.c_str());
        return 2;
    }
    if (options.listDevices) {
        listDevices(stdout);
        return 0;
    }
    FrameReader input;
    std::string warning;
    const InputStatus opened =
        openInput(options.inPath, hasOption(argc, argv, 3, "--rate"), options.render, input, error, warning);
    if (opened != InputStatus::Ok) {
        fprintf(stderr, "fxhost play: %s\n", error.c_str());
        return opened == InputStatus::Refused ? 2 : 1;
    }
    if (!options.outPath.empty() && input.isSameFile(options.outPath)) {
        fprintf(stderr, "fxhost play: %s is the same file as the input %s: playing into it would replace it\n",
                options.outPath.c_str(), options.inPath.c_str());
        return 2;
    }
    if (!warning.empty()) fprintf(stderr, "fxhost play: warning: %s\n", warning.c_str());
    PlayerResult result;
    if (!playFile(options, input, result, error)) {
        fprintf(stderr, "fxhost play: %s\n", error.c_str());
        return 1;
    }
    printf("frames in %lld, frames out %lld\n", static_cast<long long>(result.framesIn),
           static_cast<long long>(result.framesOut));
    return 0;
}

}  // namespace

// The commands take their words in UTF-8, as the system gives them in UTF-16.
int runCommand(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (const CommandUsage* asked = usageOf(command); asked && asksForHelp(argc, argv)) {
        printUsage(stdout, *asked);
        return 0;
    }
    if (command == "validate") return validate(argc, argv);
    if (command == "render") return render(argc, argv);
    if (command == "render-batch") return renderBatch(argc, argv);
    if (command == "measure") return measure(argc, argv);
    if (command == "bench") return bench(argc, argv);
    if (command == "panel") return panel(argc, argv);
    if (command == "play") return play(argc, argv);
    return usage();
}

int main() {
    std::vector<std::string> words = utf8Arguments();
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    return runCommand(static_cast<int>(words.size()), argv.data());
}
