// fxhost.exe: drives a plug-in DLL from the command line as a host would.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/messages.h"
#include "fxhost/arguments.h"
#include "fxhost/audiofile.h"
#include "fxhost/batch.h"
#include "fxhost/fxhost.h"
#include "fxhost/bench.h"
#include "fxhost/bpm.h"
#include "fxhost/measure.h"
#include "fxhost/panelhost.h"
#include "fxhost/player.h"
#include "fxhost/progress.h"
#include "fxhost/render.h"
#include "fxhost/renderjob.h"
#include "fxhost/screen.h"
#include "fxhost/settingsfile.h"
#include "fxhost/validate/validate.h"
#include "fxhost/widepath.h"

namespace {

// Each command's usage, in the order the whole usage lists them; which of
// the shared option lists follow it.
struct CommandUsage {
    // The word that selects the command. It must equal, letter for letter, a string that
    // runCommand compares with, since usageOf finds the entry by it.
    const char* command;
    const char* text;
    // The two flags make printUsage append the shared help texts, so an option in those lists is
    // described once and not in each command's text.
    bool renderOptions, playerOptions;
};

// Adding a command takes an entry here as well as a branch in runCommand. Without the entry,
// --help is not recognised for it and usage(command) has nothing to print.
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
    {"bpm",
     "fxhost bpm IN --rate HZ --channels N                 the beat rate of raw little-endian 32-bit float\n"
     "                                                      samples, N interleaved (- for standard input),\n"
     "                                                      by SoundTouch's detector: \"IN: 123.4 BPM\", or\n"
     "                                                      no beat found between 45 and 190 BPM (status 1)\n",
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

// The pointer leads into the static table, so it stays valid for the whole run. Null means the
// word is no command, and callers must test for it unless they pass a name known to be in the
// table.
const CommandUsage* usageOf(const std::string& command) {
    for (const CommandUsage& usage : kUsages)
        if (command == usage.command) return &usage;
    return nullptr;
}

// The text's lines under "usage: ", each further one indented as far.
void printUsageLines(FILE* to, const char* text, const char* first) {
    // Stops at the terminating zero. Since the step at the bottom passes over the newline too, a
    // text ending in a newline gives no empty last line.
    for (const char* line = text; *line;) {
        const char* end = strchr(line, '\n');
        const int length = static_cast<int>(end ? end - line : strlen(line));
        // The line is not zero-terminated inside the text, so its length goes in through %.*s. The
        // seven spaces are as wide as "usage: ", which keeps the further lines aligned with the
        // first.
        fprintf(to, "%s%.*s\n", line == text ? first : "       ", length, line);
        line += length + (end ? 1 : 0);
    }
}

void printUsage(FILE* to, const CommandUsage& usage) {
    // The stream is the caller's choice: runCommand sends requested help to standard output, while
    // usage(command) sends the same text to standard error.
    printUsageLines(to, usage.text, "usage: ");
    if (usage.renderOptions) fprintf(to, "options:\n%s", kRenderOptionsHelp);
    if (usage.playerOptions) fprintf(to, "play's own:\n%s", kPlayerOptionsHelp);
}

// The whole usage, for no command or one it does not know.
int usage() {
    fprintf(stderr, "usage: fxhost validate | render | render-batch | measure | bench | bpm | panel | play ... (fxhost COMMAND --help)\n");
    // Here seven spaces stand in for the "usage: " prefix, since the summary line above has
    // already used it.
    for (const CommandUsage& usage : kUsages) printUsageLines(stderr, usage.text, "       ");
    fprintf(stderr, "options:\n%splay's own:\n%s", kRenderOptionsHelp, kPlayerOptionsHelp);
    // Status 2 stands for arguments that do not fit, while the commands return 1 for work that was
    // started and failed. Scripts can tell the two apart.
    return 2;
}

// A command's arguments that do not fit: its own usage, status 2.
int usage(const char* command) {
    // The lookup is dereferenced untested, so the name must be one of those in kUsages. The
    // callers pass literals such as "render" and "measure".
    printUsage(stderr, *usageOf(command));
    return 2;
}

// Starts at index 2, after the program and the command. The word counts wherever it stands, even
// where an option's value would, so "fxhost render a.wav --help" prints help and renders nothing.
bool asksForHelp(int argc, char** argv) {
    for (int k = 2; k < argc; ++k)
        if (strcmp(argv[k], "--help") == 0 || strcmp(argv[k], "-h") == 0) return true;
    return false;
}

// Callers take this option before they count or parse the remaining words, because
// parseRenderOptions knows no --plugin and would refuse it as an unknown option. argc is a
// reference so that the caller's count follows.
std::string takePluginOption(int& argc, char** argv) {
    return takeOption(argc, argv, "--plugin", FxHost::defaultPluginPath());
}

// The reference plug-in of the same runtime, built beside fxhost.exe.
std::string besideThisProgram(const char* name) {
    const std::string plugin = FxHost::defaultPluginPath();
    // Cuts the last eight characters, the length of "clwm.dll", and puts the other name there.
    // This relies on the default path ending in that file name; a default of another length would
    // leave a wrong folder.
    return plugin.substr(0, plugin.size() - strlen("clwm.dll")) + name;
}

// Each refusal says what was wrong, before anything runs.
int validate(int argc, char** argv) {
    static const char kUsage[] = "usage: fxhost validate [PLUGIN.dll] [--level 1..3] [--seconds S] [--seed K] "
                                 "[--only GROUP] [--baseline DLL|none] [--expect-mutex]\n";
    ValidateOptions options;
    // The named options are taken out first, so that what is left after them can be judged as the
    // plug-in's path or as a mistake.
    options.baseline = takeOption(argc, argv, "--baseline", besideThisProgram("nullfx.dll"));
    options.only = takeOption(argc, argv, "--only", "");
    options.expectMutex = takeFlag(argc, argv, "--expect-mutex");
    // One row for each numeric option: its name, the text used when it is absent, and the
    // inclusive limits. The rows' order fixes the meaning of values[0], values[1] and values[2]
    // further down.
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
        // The fallback text goes through the same check as a typed one, so a default outside its
        // own limits would be refused too. "--level 4" fails here, as the row allows 1 to 3.
        if (!parseCount(text, c.low, c.high, values[k])) {
            fprintf(stderr, "%s: %s takes a whole number from %ld to %ld, not \"%s\"\n%s", messageName("validate"),
                    c.name, c.low, c.high, text.c_str(), kUsage);
            return 2;
        }
    }
    // With the known options gone, one word at index 2 is the plug-in. A word with a leading dash
    // is an unknown option or one that lacked its value, and a further word is a second plug-in.
    for (int k = 2; k < argc; ++k) {
        if (argv[k][0] == '-' || k > 2) {
            fprintf(stderr, "%s: %s \"%s\"\n%s", messageName("validate"),
                    argv[k][0] == '-' ? "no such option, or an option without its value:" : "more than one plug-in:",
                    argv[k], kUsage);
            return 2;
        }
    }
    // An empty string means that no group was asked for, which is why it is not looked up.
    if (!options.only.empty() && !isValidationGroup(options.only)) {
        fprintf(stderr, "%s: no group \"%s\" (%s)\n", messageName("validate"), options.only.c_str(),
                validationGroupNames().c_str());
        return 2;
    }
    // argc is 3 exactly when the one optional word is there, the loop above having refused
    // anything more.
    options.plugin = argc == 3 ? argv[2] : FxHost::defaultPluginPath();
    // The casts lose nothing, because the limits in the table keep the values within 32 bits, the
    // seed's up to 0x7FFFFFFF.
    options.level = static_cast<int>(values[0]);
    options.seconds = static_cast<int>(values[1]);
    options.seed = static_cast<uint32_t>(values[2]);
    return runValidation(options);
}

// fxhost render --times: where the time went, for scripts/bench-render.sh.
void printRenderTimes(FILE* report, const RenderCounts& counts) {
    // Worked out from the frame totals and not timed during the render, as the mutex figure below
    // is worked out from the number of buffers. Both are printed as parts of the FxProcessBuffer
    // time and must not be added to it.
    const double conversions = conversionSeconds(counts.framesIn, counts.framesOut);
    // The cost of one pair times the number of buffers, in seconds: 1000 buffers at 2 microseconds
    // a pair make 0.002 s.
    const double holds = counts.buffers * holdPairMicroseconds() * 1e-6;
    fprintf(report, "times: reading %.3f s, FxProcessBuffer %.3f s for %lld buffers (of which conversions %.3f s, "
           "mutex holds %.3f s), writing %.3f s, drain %.3f s\n",
           counts.reading, counts.processing, static_cast<long long>(counts.buffers), conversions, holds,
           counts.writing, counts.draining);
}

int render(int argc, char** argv) {
    const std::string plugin = takePluginOption(argc, argv);
    RenderJob job;
    std::string error;
    // A refusal with an empty error means that the words have the wrong shape, and the usage
    // answers that. Otherwise the error names the option at fault and is printed alone.
    if (!parseRenderJob(argc, argv, job, error)) {
        if (error.empty()) return usage("render");
        fprintf(stderr, "%s: %s\n", messageName("render"), error.c_str());
        return 2;
    }
    // Leaves before a file is opened or the plug-in loaded, so that --check judges the words
    // alone.
    if (job.checkOnly) return 0;
    // Set up before the files are opened and the rendering starts. The failure branch below asks
    // renderInterrupted() to tell an interrupt from an error.
    stopRenderOnInterrupt();
    FrameReader in;
    FrameWriter out;
    // The opener gets the message prefix and reports its own failures, so a status other than 0 is
    // passed on without another message.
    const int opened = openRenderFiles(job, in, out, std::string(messageName("render")) + ": ");
    if (opened != 0) return opened;
    const RenderOptions& options = job.options;
    // With the frames on standard output, what fxhost says goes to standard error.
    FILE* const report = isStdStream(job.outPath) ? stderr : stdout;
    // A length given on the command line goes before the reader's own count, as a pipe cannot tell
    // its length. A negative job.length means that none was given.
    ProgressLine progress(report, job.length >= 0 ? job.length : in.frames(), options.sampleRate);
    RenderCounts counts;
    if (!renderFrames(plugin, in, out, options, counts, error, &progress)) {
        fprintf(stderr, "%s: %s\n", messageName("render"), error.c_str());
        // An interrupted render gets a status of its own, so that a calling script can tell a stop
        // asked for by the user from a failed render.
        return renderInterrupted() ? kInterruptedStatus : 1;
    }
    // The measured ratio stands beside the one the settings promise: 44100 frames in and 88200 out
    // give 2.000000. No input frames give 0 in place of a division by zero, and bypass expects
    // exactly 1 whatever the tempo and speed say.
    fprintf(report, "frames in %lld, frames out %lld, ratio %.6f (expected %.6f)\n",
            static_cast<long long>(counts.framesIn), static_cast<long long>(counts.framesOut),
            counts.framesIn ? static_cast<double>(counts.framesOut) / counts.framesIn : 0.0,
            options.settings.bypass ? 1.0 : options.settings.durationRatio());
    if (job.times) printRenderTimes(report, counts);
    return 0;
}

int renderBatchCommand(int argc, char** argv) {
    const std::string plugin = takePluginOption(argc, argv);
    // Counted after --plugin is gone: the program, the command and LIST make three. Options for
    // the renders belong in LIST's lines, so any further word here is an error.
    if (argc != 3) return usage("render-batch");
    return renderBatch(plugin, argv[2]);
}

// The whole of a WAV file or of raw frames as stereo 32-bit frames; a WAV
// sets options.sampleRate. 0, or the status with its message given.
int readWhole(const std::string& path, bool rateGiven, RenderOptions& options, std::vector<int32_t>& samples) {
    FrameReader reader;
    std::string error, warning;
    const InputStatus opened = openInput(path, rateGiven, options, reader, error, warning);
    if (opened != InputStatus::Ok) {
        fprintf(stderr, "%s: %s\n", messageName("measure"), error.c_str());
        // A refused input is the caller's mistake and gives 2; the other failures give 1. The
        // command play makes the same distinction.
        return opened == InputStatus::Refused ? 2 : 1;
    }
    if (!warning.empty()) fprintf(stderr, "%s: warning: %s\n", messageName("measure"), warning.c_str());
    constexpr size_t kFramesPerRead = 65536;
    // got starts at 1 merely to enter the loop. A short read does not end it, only a read of no
    // frames does, so a pipe that delivers in pieces is read to its end.
    for (size_t got = 1; got != 0;) {
        const size_t at = samples.size();
        // Room for a full read is added first, two samples a frame, and cut back to what arrived.
        // If 1000 frames come, the vector keeps 2000 new samples; the last, empty read leaves it
        // as it was.
        samples.resize(at + 2 * kFramesPerRead);
        got = reader.read(samples.data() + at, kFramesPerRead);
        samples.resize(at + 2 * got);
    }
    return 0;
}

int measure(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    // IN and OUT must both be there before the options are parsed from index 4 on and before
    // argv[2] and argv[3] are used.
    if (argc < 4) return usage("measure");
    if (!parseRenderOptions(argc, argv, 4, options, error)) {
        fprintf(stderr, "%s: %s\n", messageName("measure"), error.c_str());
        return 2;
    }
    const bool rateGiven = hasOption(argc, argv, 4, "--rate");
    std::vector<int32_t> in, out;
    // Copied before IN is opened, since a WAV file sets the sample rate in the options it is
    // given. Each file therefore starts from the command line's options, and OUT cannot change the
    // rate taken from IN.
    RenderOptions outOptions = options;
    int status = readWhole(argv[2], rateGiven, options, in);
    if (status == 0) status = readWhole(argv[3], rateGiven, outOptions, out);
    if (status != 0) return status;
    // The input's size divides the output's in the measured ratio, so an empty input has to stop
    // here.
    if (in.empty()) {
        fprintf(stderr, "%s: %s holds no frames\n", messageName("measure"), argv[2]);
        return 2;
    }
    const double rate = options.sampleRate;
    const PluginSettings& settings = options.settings;
    // Sizes count samples of both channels, so they are halved into frames before the rate divides
    // them: 882000 samples at 44100 Hz are 10 s. The ratio needs no halving, as both files are
    // held in stereo. Bypass expects a ratio of 1 and no shift.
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
    // --plugin and --reps have been taken out by now, so their words cannot pass for IN.
    if (argc < 3) return usage("bench");
    if (!parseRenderOptions(argc, argv, 3, options, error)) {
        fprintf(stderr, "%s: %s\n", messageName("bench"), error.c_str());
        return 2;
    }
    std::vector<int32_t> recording;
    // This reader takes raw frames and no WAV header, so the rate comes from --rate or its
    // default. An empty file is treated like an unreadable one, as there would be nothing to time.
    if (!readFrames(argv[2], recording) || recording.empty()) {
        fprintf(stderr, "%s: cannot read %s\n", messageName("bench"), argv[2]);
        return 1;
    }
    return runBenchmark(plugin, recording, options.sampleRate, repetitions) ? 0 : 1;
}

// Time for the panel's window to reach the screen before it is photographed.
constexpr DWORD kScreenSettleMs = 500;

int panel(int argc, char** argv) {
    const std::string plugin = takePluginOption(argc, argv);
    // The panel's own options have to go before parseRenderOptions sees the words, since it
    // refuses every option it does not know.
    const std::string screenshot = takeOption(argc, argv, "--screenshot", "");
    const std::string saveTo = takeOption(argc, argv, "--save-settings", "");
    const std::string assignmentText = takeOption(argc, argv, "--assignment", "0");
    char* end = nullptr;
    const long assignment = strtol(assignmentText.c_str(), &end, 10);
    // A character left over after the number, as in "3x", leaves end short of the terminator and
    // is refused. So is an index outside 0 to 15.
    if (*end != '\0' || assignment < 0 || assignment > 15) {
        fprintf(stderr, "%s: --assignment takes an index from 0 to 15\n", messageName("panel"));
        return 2;
    }
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(argc, argv, 2, options, error)) {
        fprintf(stderr, "%s: %s\n", messageName("panel"), error.c_str());
        return 2;
    }
    FxHost host;
    if (!host.load(plugin)) {
        fprintf(stderr, "%s: cannot load %s or resolve its exports by ordinal\n", messageName("panel"), plugin.c_str());
        return 1;
    }
    host.init();
    const int32_t index = static_cast<int32_t>(assignment);
    // A block from --settings or --preset is handed over as it is, and otherwise the separate
    // parameters are used. parseRenderOptions refuses a mix of the two, so neither can silently
    // override the other.
    const bool accepted = options.settingsBlock.empty() ? openPanelAsHost(host, index, options.settings)
                                                        : openPanelAsHost(host, index, options.settingsBlock);
    if (!accepted) {
        // blockSource names where the block came from, which lets the message point at the preset
        // file when that was the source.
        fprintf(stderr, "%s: the plug-in refused %s\n", messageName("panel"), options.blockSource.c_str());
        return 1;
    }
    const HWND window = findPanelWindow();
    if (!window) {
        fprintf(stderr, "%s: the plug-in opened no panel\n", messageName("panel"));
        return 1;
    }
    // Without a screenshot the command lives as long as the window does. The wait ends when a
    // message arrives or after 100 ms, so the window's closing is noticed soon and the loop does
    // not spin.
    if (screenshot.empty()) {
        while (IsWindow(window)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            host.pump();
        }
    } else {
        // Pumps messages for the whole delay and does not merely sleep, because a window paints
        // itself only while its thread handles its messages.
        host.pump(kScreenSettleMs);
        RECT rect;
        GetWindowRect(window, &rect);
        // The picture is taken from the screen at the window's rectangle, so whatever covers the
        // panel there is in it too. A failure ends the command before any settings are saved.
        if (!savePng(captureScreen(rect), screenshot)) {
            fprintf(stderr, "%s: cannot write %s\n", messageName("panel"), screenshot.c_str());
            return 1;
        }
        printf("%s: %ld x %ld\n", screenshot.c_str(), rect.right - rect.left, rect.bottom - rect.top);
    }
    if (!saveTo.empty()) {
        // Asked for after the panel was closed or photographed, while the plug-in is still loaded,
        // so that changes made in the panel are in the block. An empty block counts as a failure
        // and no file is written for it.
        const std::vector<uint8_t> block = saveSettings(host, index);
        if (block.empty() || !writeFileBytes(saveTo, block)) {
            fprintf(stderr, "%s: cannot save the settings to %s\n", messageName("panel"), saveTo.c_str());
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
        fprintf(stderr, "%s: %s\n", messageName("play"), error.c_str());
        return 2;
    }
    // Listing devices needs no IN, so it has to come before the input is opened.
    if (options.listDevices) {
        listDevices(stdout);
        return 0;
    }
    FrameReader input;
    std::string warning;
    // hasOption looks from index 3, past IN at index 2. The opener is told whether --rate was
    // typed, because the options' sample rate alone does not show whether it is the default.
    const InputStatus opened =
        openInput(options.inPath, hasOption(argc, argv, 3, "--rate"), options.render, input, error, warning);
    if (opened != InputStatus::Ok) {
        fprintf(stderr, "%s: %s\n", messageName("play"), error.c_str());
        return opened == InputStatus::Refused ? 2 : 1;
    }
    // Checked before playFile is called with the output's name, since opening the file for writing
    // would destroy the input still to be read. An empty name means the audio device and needs no
    // check.
    if (!options.outPath.empty() && input.isSameFile(options.outPath)) {
        fprintf(stderr, "%s: %s is the same file as the input %s: playing into it would replace it\n",
                messageName("play"), options.outPath.c_str(), options.inPath.c_str());
        return 2;
    }
    if (!warning.empty()) fprintf(stderr, "%s: warning: %s\n", messageName("play"), warning.c_str());
    PlayerResult result;
    if (!playFile(options, input, result, error)) {
        fprintf(stderr, "%s: %s\n", messageName("play"), error.c_str());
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
    // Comes before the dispatch, so help is given even when the other words are wrong, and nothing
    // is loaded or opened. For an unknown command --help has no effect, and the whole usage
    // follows with status 2.
    if (const CommandUsage* asked = usageOf(command); asked && asksForHelp(argc, argv)) {
        printUsage(stdout, *asked);
        return 0;
    }
    if (command == "validate") return validate(argc, argv);
    if (command == "render") return render(argc, argv);
    if (command == "render-batch") return renderBatchCommand(argc, argv);
    if (command == "measure") return measure(argc, argv);
    if (command == "bench") return bench(argc, argv);
    if (command == "bpm") return bpmCommand(argc, argv);
    if (command == "panel") return panel(argc, argv);
    if (command == "play") return play(argc, argv);
    // Reached when no branch took the word. The comparisons are exact, so "Render" ends here as
    // well.
    return usage();
}

int main() {
    // The strings own the characters that argv points into, so this vector must stay alive and
    // unchanged until runCommand returns.
    std::vector<std::string> words = utf8Arguments();
    std::vector<char*> argv;
    // Taken by reference: a copy would leave a pointer to a string that is gone after the step.
    // The address of the first character is valid for an empty word too, where it is the
    // terminating zero.
    for (std::string& word : words) argv.push_back(&word[0]);
    // Ends the array with a null as a C program's argv ends. The count passed on comes from words
    // and leaves it out.
    argv.push_back(nullptr);
    return runCommand(static_cast<int>(words.size()), argv.data());
}
