// The audio path against the host contract: every rate, buffer size and
// parameter end; nothing written outside the buffer or past what the
// plug-in reports; the duration ratio over long runs; silence; Bypass.
#include <windows.h>

#include "host/samples.h"

#include <cstdio>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "host/messages.h"
#include "fxhost/render.h"
#include "fxhost/settingsfile.h"
#include "fxhost/validate/census.h"
#include "fxhost/validate/common.h"
#include "fxhost/validate/mutexwatch.h"
#include "fxhost/validate/waits.h"

namespace {

constexpr uint32_t kPattern = 0x5A5A5A5Au;
constexpr size_t kPage = 4096;
constexpr size_t kCanaryBytes = 4096;

// A host buffer whose end touches a page that may not be touched, or, when
// larger than the contract's, that is followed by a canary.
class GuardedBuffer {
public:
    // Within the contract's size and at a multiple of the page, the data ends exactly at a
    // no-access page, so a write one byte past it faults at once. 8192 bytes reserve 16384: the
    // data lies at 4096 to 12287 and the last page is closed. Other sizes get a canary instead,
    // which fill() sets and untouchedFrom() checks afterwards.
    explicit GuardedBuffer(size_t bytes) : bytes_(bytes) {
        const size_t spare = bytes <= static_cast<size_t>(kHostBufferBytes) ? kPage : kCanaryBytes;
        const size_t reserved = (bytes + spare + kPage - 1) / kPage * kPage + kPage;
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, reserved, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        guarded_ = bytes % kPage == 0 && bytes <= static_cast<size_t>(kHostBufferBytes);
        const size_t offset = guarded_ ? reserved - kPage - bytes : 0;
        data_ = base_ + offset;
        DWORD old;
        if (guarded_) VirtualProtect(base_ + reserved - kPage, kPage, PAGE_NOACCESS, &old);
        canary_ = guarded_ ? nullptr : data_ + bytes;
        reserved_ = reserved;
    }
    // MEM_RELEASE wants the base address of the reservation and a size of 0, which is why base_ is
    // kept beside data_.
    ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
    int32_t* samples() { return reinterpret_cast<int32_t*>(data_); }
    size_t bytes() const { return bytes_; }
    // The input's first `inBytes` (none for a negative count), the pattern after them.
    void fill(const std::vector<int32_t>& input, int32_t inBytes) {
        // The whole buffer gets the pattern first and the input over it, so what lies past the
        // input is known before the call.
        for (size_t k = 0; k < bytes_ / 4; ++k) samples()[k] = kPattern;
        const size_t count = inBytes > 0 ? static_cast<size_t>(inBytes) : 0;
        memcpy(data_, input.data(), std::min({bytes_, input.size() * 4, count}));
        if (canary_) memset(canary_, 0xA5, kCanaryBytes);
    }
    // Untouched from `from` to the end, canary included.
    bool untouchedFrom(size_t from) const {
        // Rounds up to the next whole word, since the pattern is compared by words: from 4099 the
        // check starts at 4100.
        for (size_t k = (from + 3) / 4 * 4; k + 4 <= bytes_; k += 4)
            if (*reinterpret_cast<const uint32_t*>(data_ + k) != kPattern) return false;
        if (canary_)
            for (size_t k = 0; k < kCanaryBytes; ++k)
                if (canary_[k] != 0xA5) return false;
        return true;
    }

private:
    size_t bytes_, reserved_ = 0;
    uint8_t *base_, *data_, *canary_ = nullptr;
    bool guarded_ = false;
};

// In order: bypass, semitone index, cent index, then tempo and speed in hundredths of a percent.
// 12 and 100 leave the pitch alone, 10000 the pace. The rows are neutral, both stretches slow
// (four times as long), both fast (a quarter), lowest pitch, highest pitch, and Bypass over slow
// settings, where a stretch that still took place would show.
const PluginSettings kEnds[] = {
    {0, 12, 100, 10000, 10000}, {0, 12, 100, 5000, 5000}, {0, 12, 100, 20000, 20000},
    {0, 0, 0, 10000, 10000},    {0, 24, 200, 10000, 10000}, {1, 12, 100, 5000, 5000},
};

struct Plugin {
    // `watch`: its mutex calls wrapped before FxInit, which may create the
    // mutex; `assign`: assignment 0 made with message 8.
    explicit Plugin(const ValidateOptions& options, int32_t rate = 44100, bool watch = false, bool assign = true)
        : host(hostOptions(rate)) {
        ok = host.load(options.plugin);
        if (!ok) return;
        if (watch) mutexesWatched = watchMutexes(host.module());
        host.init();
        if (assign) assignStrips(host, 1);
        host.block().runMode = 1;
    }
    static FxHostOptions hostOptions(int32_t rate) {
        FxHostOptions o;
        o.sampleRate = rate;
        return o;
    }
    FxHost host;
    bool ok;
};

// One call with `inBytes` in a buffer of `capacity`: the output stays in it.
std::string checkCall(FxHost& host, GuardedBuffer& buffer, int32_t inBytes, const std::vector<int32_t>& input) {
    buffer.fill(input, inBytes);
    // An empty result means that the call passed. The copy is made after the fill, so for a
    // negative count, where fill() puts in no input, the buffer must still be all pattern
    // afterwards; the returned count is not judged in that case.
    const std::vector<int32_t> before(buffer.samples(), buffer.samples() + buffer.bytes() / 4);
    const int32_t out = host.process(0, buffer.samples(), inBytes);
    char why[160] = "";
    if (inBytes < 0) {
        if (!std::equal(before.begin(), before.end(), buffer.samples()))
            snprintf(why, sizeof why, "a count of %d changed the buffer", inBytes);
        return why;
    }
    // Bytes up to the larger of out and inBytes may differ from the pattern, as the input was
    // there: with 4096 handed in and 1024 reported, the check starts at 4096.
    if (out < 0 || static_cast<size_t>(out) > buffer.bytes())
        snprintf(why, sizeof why, "%d bytes reported back from a buffer of %zu", out, buffer.bytes());
    else if (!buffer.untouchedFrom(std::max<size_t>(out, inBytes)))
        snprintf(why, sizeof why, "bytes written past the %d reported (%d handed in)", out, inBytes);
    return why;
}

void rateCases(const ValidateOptions& options, Report& report) {
    const int32_t rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    for (int32_t rate : rates) {
        char name[96];
        // The second rate is picked by the thousands of the first: 8000 gives index 8, so 176400,
        // and 192000 gives 2, so 22050. 11025, 22050 and 44100 pick themselves, which sends the
        // same rate again.
        snprintf(name, sizeof name, "rate %d, then %d while playing", rate, rates[(rate / 1000) % 10]);
        setCurrentCase(name);
        Plugin p(options);
        p.host.send(kMsgSampleRate, rate);
        p.host.send(kMsgStartProcessing, 0);
        GuardedBuffer buffer(kHostBufferBytes);
        const std::vector<int32_t> input = tone(2048, 440, rate);
        std::string why;
        // Four calls at the first rate, then four at the second; a failed call ends the loop with
        // its reason in why.
        for (int k = 0; k < 8 && why.empty(); ++k) {
            if (k == 4) p.host.send(kMsgSampleRate, rates[(rate / 1000) % 10]);
            why = checkCall(p.host, buffer, 2048 * kFrameBytes, input);
        }
        p.host.send(kMsgStopProcessing, 0);
        report.check(why.empty(), std::string(name) + ": " + why);
    }
}

void bufferCases(const ValidateOptions& options, Report& report) {
    const int32_t sizes[] = {0, 1, 64, 137, 512, 4096, kWorkFrames, kWorkFrames + 1, 65536};
    Plugin p(options);
    p.host.send(kMsgStartProcessing, 0);
    for (const PluginSettings& s : kEnds) {
        setLive(p.host, 0, s);
        for (int32_t frames : sizes) {
            char name[160];
            snprintf(name, sizeof name, "%d frames, %s", frames, settingsText(s).c_str());
            setCurrentCase(name);
            GuardedBuffer buffer(std::max<size_t>(kHostBufferBytes, static_cast<size_t>(frames) * kFrameBytes));
            const std::vector<int32_t> input = tone(frames, 330, 44100);
            std::string why;
            for (int k = 0; k < 4 && why.empty(); ++k) why = checkCall(p.host, buffer, frames * kFrameBytes, input);
            report.check(why.empty(), std::string(name) + ": " + why);
        }
    }
    const int32_t odd[] = {7, 4099, kHostBufferBytes - 1, -8, INT32_MIN};
    for (int32_t bytes : odd) {
        char name[64];
        snprintf(name, sizeof name, "a byte count of %d", bytes);
        setCurrentCase(name);
        GuardedBuffer buffer(kHostBufferBytes);
        const std::string why = checkCall(p.host, buffer, bytes, tone(kWorkFrames, 330, 44100));
        report.check(why.empty(), std::string(name) + ": " + why);
    }
    p.host.send(kMsgStopProcessing, 0);
}

// Inside the contract's rule (frames in x ratio <= kWorkFrames), all that goes in comes out, scaled.
void durationCases(const ValidateOptions& options, Report& report) {
    const int seconds = options.level >= 2 ? 30 : 6;
    for (const PluginSettings& s : kEnds) {
        const double ratio = durationRatio(s);
        const int block = framesFittingWork(ratio, 4096);
        char name[160];
        snprintf(name, sizeof name, "%d s in blocks of %d, %s", seconds, block, settingsText(s).c_str());
        setCurrentCase(name);
        Plugin p(options);
        setLive(p.host, 0, s);
        p.host.send(kMsgStartProcessing, 0);
        const std::vector<int32_t> input = tone(44100 * seconds, 440, 44100);
        const std::vector<int32_t> out = playThrough(p.host, 0, input, block);
        const double expected = input.size() / 2 * ratio, got = out.size() / 2.0;
        char why[256];
        snprintf(why, sizeof why, "%s: %.0f frames out, %.0f expected", name, got, expected);
        report.check(std::abs(got - expected) <= 8192, why);  // within the engine's latency
        if (s.bypass) report.check(out == input, std::string(name) + ": bypassed audio is not bit-identical");
    }
    // Buffers larger than the contract's kWorkFrames frames, in a host buffer that
    // holds what they give back: none of their input may be lost.
    for (const PluginSettings& s : kEnds) {
        const double ratio = durationRatio(s);
        const int block = 32768;
        const int capacity = static_cast<int>(block * std::max(1.0, ratio)) + 1;
        char name[160];
        snprintf(name, sizeof name, "%d s in blocks of %d frames (a buffer of %d), %s", seconds, block, capacity,
                 settingsText(s).c_str());
        setCurrentCase(name);
        Plugin p(options);
        setLive(p.host, 0, s);
        p.host.send(kMsgStartProcessing, 0);
        const std::vector<int32_t> input = tone(44100 * seconds, 440, 44100);
        const std::vector<int32_t> out = playThrough(p.host, 0, input, block, capacity);
        const double expected = input.size() / 2 * ratio, got = out.size() / 2.0;
        char why[256];
        snprintf(why, sizeof why, "%s: %.0f frames out, %.0f expected", name, got, expected);
        report.check(std::abs(got - expected) <= 8192, why);
    }
    setCurrentCase("silence at tempo 150");
    Plugin p(options);
    setLive(p.host, 0, {0, 12, 100, 15000, 10000});
    p.host.send(kMsgStartProcessing, 0);
    const std::vector<int32_t> out = playThrough(p.host, 0, tone(88200, 0, 44100), 4096);
    bool silent = !out.empty();
    for (int32_t v : out) silent = silent && v == 0;
    report.check(silent, "silence in at tempo 150 does not give silence out");
}

// A refused sample rate leaves the rate in force: the audio after it is the
// audio of a plug-in that never saw it, at the duration ratio and pitch. At
// 22050 Hz, so that an engine first configured after it shows a wrong rate.
void refusedRateCases(const ValidateOptions& options, Report& report) {
    constexpr int32_t kRate = 22050;
    const PluginSettings s = {0, 17, 100, 8000, 10000};  // 5 semitones up, 1.25 times as long
    const std::vector<int32_t> input = tone(kRate * 4, 440, kRate);
    enum When { kNever, kBeforeAssigning, kWhilePlaying };
    // Each run feeds the same first second of input and then the other three, even with no message
    // between them, so that the blocks are cut alike and the results can be compared sample by
    // sample.
    auto play = [&](int32_t refused, When when) {
        FxHost host(Plugin::hostOptions(kRate));
        // A plug-in that does not load gives no frames, which the length test below then fails.
        if (!host.load(options.plugin)) return std::vector<int32_t>();
        host.init();
        if (when == kBeforeAssigning) host.send(kMsgSampleRate, refused);
        assignStrips(host, 1);
        host.block().runMode = 1;
        setLive(host, 0, s);
        host.send(kMsgStartProcessing, 0);
        const std::vector<int32_t> head(input.begin(), input.begin() + 2 * kRate);
        std::vector<int32_t> out = feedThrough(host, 0, head, 4096);
        if (when == kWhilePlaying) host.send(kMsgSampleRate, refused);
        const std::vector<int32_t> rest(input.begin() + 2 * kRate, input.end());
        const std::vector<int32_t> tail = playThrough(host, 0, rest, 4096);
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    setCurrentCase("refused rates: the reference");
    const std::vector<int32_t> reference = play(0, kNever);
    // Five semitones up from 440 Hz is about 587.3 Hz, and 88200 frames in should make 110250 out.
    const double expectedHz = 440 * std::pow(2.0, 5 / 12.0), expected = input.size() / 2 * durationRatio(s);
    for (int32_t refused : {0, -1, -44100, INT32_MIN, 192001}) {
        for (When when : {kBeforeAssigning, kWhilePlaying}) {
            char name[128];
            snprintf(name, sizeof name, "message 13 with a rate of %d %s at %d Hz", refused,
                     when == kWhilePlaying ? "while playing" : "before the assignment is made", kRate);
            setCurrentCase(name);
            const std::vector<int32_t> out = play(refused, when);
            // Skips the first two seconds of output. The message while playing comes after one
            // second of input, about 1.25 seconds of output, so the pitch is measured on sound
            // made after it. The min keeps a short output from being read past its end.
            const std::vector<int32_t> late(out.begin() + std::min(out.size(), static_cast<size_t>(2 * 2 * kRate)), out.end());
            const double hz = toneFrequency(late, kRate), frames = out.size() / 2.0;
            char why[256];
            snprintf(why, sizeof why, "%s: %.0f frames out (%.0f expected) at %.1f Hz (%.1f expected)%s", name, frames,
                     expected, hz, expectedHz, out == reference ? "" : "; the audio differs from a plug-in's that never saw the rate");
            // 3 percent is about half a semitone, so a pitch that is off by a whole one fails.
            report.check(std::abs(frames - expected) <= 8192 && std::abs(hz / expectedHz - 1) < 0.03 && out == reference, why);
        }
    }
}

const PluginSettings kHeaviest = {0, 24, 200, 5000, 5000};

void callTimes(const ValidateOptions& options, Report& report) {
    setCurrentCase("call times alone");
    Plugin p(options, 44100, true);
    setLive(p.host, 0, {0, 14, 100, 12000, 10000});
    p.host.send(kMsgStartProcessing, 0);
    std::vector<int32_t> buffer(kHostBufferBytes / 4);
    const std::vector<int32_t> input = tone(4096, 440, 44100);
    callTimesAlone.clear();
    for (int k = 0; k < (options.level >= 2 ? 10000 : 2000); ++k) {
        std::copy(input.begin(), input.end(), buffer.begin());
        callTimesAlone.process(p.host, 0, buffer.data(), 4096 * kFrameBytes);
    }
    for (const std::string& line : splitText("FxProcessBuffer alone, 4096 frames at 44100 Hz", callTimesAlone, mutexesWatched))
        report.figure(line);
    if (delayLoadsImports(p.host.module()))
        report.figure("WARNING: the plug-in delay-loads imports: its mutex and allocator calls through them are not seen");
    if (options.expectMutex)
        report.check(mutexAcquisitions() > 0, "no acquisition of a mutex seen: the wrapping of the plug-in's mutex calls is broken");

    // The heaviest work the soak asks for, alone: its highest rate, both
    // stretches at their slowest (four times the frames out) and the pitch at
    // its top, so that the soak's tail can be told from the work itself.
    setCurrentCase("call times alone, the soak's heaviest settings");
    Plugin heavy(options, 192000);
    setLive(heavy.host, 0, kHeaviest);
    heavy.host.send(kMsgStartProcessing, 0);
    CallSplit heaviest;
    for (int k = 0; k < 500; ++k) {
        std::copy(input.begin(), input.end(), buffer.begin());
        heaviest.process(heavy.host, 0, buffer.data(), 4096 * kFrameBytes);
    }
    report.figure("FxProcessBuffer alone at 192000 Hz, " + settingsText(kHeaviest) + ": " +
                  distributionText(heaviest.call, kRealTimeBudgetMs));
}

// The audio thread may not call the allocator from the first buffer after an
// assignment is made (message 8, then 2): the heap's one lock is the GUI's
// too. Each case is a fresh plug-in, watched from before FxInit.
struct AllocationRun {
    const char* what;
    int32_t rate;
    int slots;
    // Feeds the plug-in; every FxProcessBuffer through `split`.
    void (*play)(FxHost& host, CallSplit& split);
};

// Buffers within the host contract's rule (frames x ratio <= kWorkFrames).
int32_t framesFor(const PluginSettings& s, int32_t wanted) {
    return framesFittingWork(durationRatio(s), wanted);
}

void feed(FxHost& host, CallSplit& split, int32_t assignment, int32_t frames, int count) {
    static std::vector<int32_t> buffer(kHostBufferBytes / 4);
    static const std::vector<int32_t> input = tone(kWorkFrames, 330, 44100);
    for (int k = 0; k < count; ++k) {
        std::copy(input.begin(), input.begin() + 2 * frames, buffer.begin());
        split.process(host, assignment, buffer.data(), frames * kFrameBytes);
    }
}

const int32_t kSizes[] = {1, 2, 64, 137, 512, 1000, 1024, 2048, 4095, 4096, 4097, 8192, 12000, 16384, 20000, kWorkFrames};

// The ends of every parameter, and their combinations that bound the engine's work.
const PluginSettings kCorners[] = {
    {0, 0, 0, 5000, 5000},     {0, 0, 0, 20000, 5000},  {0, 0, 0, 5000, 20000},  {0, 0, 0, 20000, 20000},
    {0, 24, 200, 5000, 5000},  {0, 24, 200, 20000, 5000}, {0, 24, 200, 5000, 20000}, {0, 24, 200, 20000, 20000},
    {0, 12, 100, 10000, 10000}, {0, 12, 0, 5000, 10000}, {0, 0, 100, 10000, 20000},  {1, 12, 100, 10000, 10000},
};

// How a case puts assignment 0 at a setting.
using Setter = void (*)(FxHost& host, const PluginSettings& s);
void setLiveOfFirst(FxHost& host, const PluginSettings& s) { setLive(host, 0, s); }

// Every parameter at its ends, in buffers of 4096 and the most frames the rule allows.
void playCornersSetBy(FxHost& host, CallSplit& split, Setter set) {
    for (const PluginSettings& s : kCorners) {
        set(host, s);
        feed(host, split, 0, framesFor(s, 4096), 12);
        feed(host, split, 0, framesFor(s, kWorkFrames), 6);
    }
}
void playCorners(FxHost& host, CallSplit& split) { playCornersSetBy(host, split, setLiveOfFirst); }

const AllocationRun kAllocationRuns[] = {
    {"the first 8 buffers of 4096 frames", 44100, 1, [](FxHost& host, CallSplit& split) { feed(host, split, 0, 4096, 8); }},
    {"buffers of each size from 1 to 20480 frames, up and down", 44100, 1,
     [](FxHost& host, CallSplit& split) {
         for (int32_t frames : kSizes) feed(host, split, 0, frames, 2);
         for (int k = static_cast<int>(sizeof kSizes / sizeof kSizes[0]) - 1; k >= 0; --k) feed(host, split, 0, kSizes[k], 2);
     }},
    {"every parameter at its ends (message 104), in buffers of 4096 and the most frames the rule allows", 44100, 1,
     playCorners},
    {"every parameter at its ends at 192000 Hz", 192000, 1,
     playCorners},
    {"16 assignments in turn, settings changing between buffers, rates 8000 to 192000", 44100, 16,
     [](FxHost& host, CallSplit& split) {
         Random random(29);
         const int32_t rates[] = {8000, 44100, 192000, 22050, 96000};
         for (int round = 0; round < 40; ++round) {
             if (round % 8 == 0) host.send(kMsgSampleRate, rates[(round / 8) % 5]);
             for (int32_t a = 0; a < 16; ++a) {
                 const PluginSettings s = kCorners[random() % (sizeof kCorners / sizeof kCorners[0])];
                 if (random() % 3 == 0) setLive(host, a, s);
                 feed(host, split, a, framesFor(s, 4096), 1);
             }
         }
     }},
};

// A saved project as the plug-in itself writes it (message 11, both
// forms): assignment 0 at the heaviest settings, assignment 1 at its
// defaults. Empty when the plug-in saves nothing.
struct SavedProject {
    std::vector<uint8_t> all, one;
};
SavedProject saveProject(const ValidateOptions& options) {
    setCurrentCase("a project saved for the restored flows");
    Plugin p(options, 44100, false, false);
    SavedProject saved;
    if (!p.ok) return saved;
    assignStrips(p.host, 2);
    restoreSettings(p.host, 0, oneAssignmentBlock(1, kStripTag, kHeaviest));
    saved.all = saveSettings(p.host, -1);
    saved.one = saveSettings(p.host, 0);
    return saved;
}

// The ways a host brings an assignment to play besides message 8, each
// with no message 8 before the buffers: a project opened (message 10, both
// forms), and the repair of a slot the host believes in use (message 6 on
// a free slot, whose warning the host answers). The one-assignment form
// leaves the slot free, where automation does not reach: its settings
// change as they began, by message 10.
struct Flow {
    const char* what;
    void (*start)(FxHost& host, const SavedProject& saved);
    Setter set;
    const char* setBy;
};
void restoreFirst(FxHost& host, const PluginSettings& s) { restoreSettings(host, 0, oneAssignmentBlock(1, kStripTag, s)); }
const Flow kFlows[] = {
    {"from a restored project (message 10, all assignments)",
     [](FxHost& host, const SavedProject& saved) { restoreSettings(host, -1, saved.all); }, setLiveOfFirst, "message 104"},
    {"from a restored assignment (message 10, one assignment)",
     [](FxHost& host, const SavedProject& saved) { restoreSettings(host, 0, saved.one); }, restoreFirst, "message 10"},
    {"from the repair (message 6 on a free slot)",
     [](FxHost& host, const SavedProject&) {
         host.send(kMsgOpenPanel, 0, 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(host.window())), kStripTag);
     },
     setLiveOfFirst, "message 104"},
};

// `what` follows "allocations in FxProcessBuffer" in the case's name.
void judgeAllocations(const ValidateOptions& options, Report& report, const std::string& what, const CallSplit& split) {
    const std::string name = "allocations in FxProcessBuffer" + what;
    report.check(split.allocations == 0, name + ": " + allocationText(split));
    report.figure(name + ": " + allocationText(split) + "; " + holdsText(split));
    // Every hold of a named mutex is a round trip to the Wine server.
    if (options.expectMutex)
        report.check(split.mostHolds <= 1, "mutex holds in FxProcessBuffer" + what +
                                               ": a call of at most 20480 frames held the mutex more than once (" +
                                               holdsText(split) + ")");
}

void allocationCases(const ValidateOptions& options, Report& report) {
    for (const AllocationRun& run : kAllocationRuns) {
        const std::string what = std::string(", ") + run.what;
        setCurrentCase("allocations in FxProcessBuffer" + what);
        Plugin p(options, run.rate, true);
        if (!p.ok) continue;
        assignStrips(p.host, run.slots - 1);  // the first is made
        for (int32_t a = 0; a < run.slots; ++a) p.host.send(kMsgStartProcessing, a);
        CallSplit split;
        run.play(p.host, split);
        judgeAllocations(options, report, what, split);
    }
    const SavedProject saved = saveProject(options);
    if (saved.all.empty() || saved.one.empty())
        report.figure("the plug-in saved no project with message 11: the restored flows restore nothing");
    // The first buffers at the restored settings, and every parameter at its ends at the highest rate.
    for (const Flow& flow : kFlows)
        for (int32_t rate : {44100, 192000}) {
            const std::string what = std::string(" ") + flow.what + ", " +
                                     (rate == 44100 ? kAllocationRuns[0].what
                                                    : std::string("every parameter at its ends (") + flow.setBy + ") at 192000 Hz");
            setCurrentCase("allocations in FxProcessBuffer" + what);
            Plugin p(options, rate, true, false);
            if (!p.ok) continue;
            flow.start(p.host, saved);
            p.host.send(kMsgStartProcessing, 0);
            CallSplit split;
            if (rate == 44100) kAllocationRuns[0].play(p.host, split);
            else playCornersSetBy(p.host, split, flow.set);
            judgeAllocations(options, report, what, split);
        }
}

// What each engine costs in memory, and how long the message thread holds
// the plug-in's mutexes in the messages that configure an engine.
void engineCosts(const ValidateOptions& options, Report& report) {
    setCurrentCase("the engines' memory and the message thread's holds");
    FxHost host(Plugin::hostOptions(44100));
    if (!host.load(options.plugin)) return;
    const bool watched = watchMutexes(host.module());
    host.init();
    host.block().runMode = 1;
    const Census loaded = Census::take();
    struct Holds {
        std::vector<double> ms;       // of each send, all its holds
        std::vector<double> longest;  // of each send, its longest single hold
        long holds = 0, allocations = 0;
    } eight, two, thirteen;
    auto timed = [](Holds& holds, const std::function<void()>& send) {
        resetLongestMutexHold();
        const MutexTimes before = mutexTimes();
        send();
        const MutexTimes after = mutexTimes();
        holds.ms.push_back(after.holdMs - before.holdMs);
        holds.longest.push_back(longestMutexHoldMs(nullptr));
        holds.holds += after.acquisitions - before.acquisitions;
        holds.allocations += after.allocationsHolding - before.allocationsHolding;
    };
    for (int32_t a = 0; a < 16; ++a) timed(eight, [&] { host.send(kMsgAssign, kStripTag, a + 1); });
    for (int32_t a = 0; a < 16; ++a) timed(two, [&] { host.send(kMsgStartProcessing, a); });
    const Census assigned = Census::take();
    CallSplit split;
    for (int32_t rate : {192000, 44100, 96000, 192000}) {
        timed(thirteen, [&] { host.send(kMsgSampleRate, rate); });
        for (int32_t a = 0; a < 16; ++a)
            for (const PluginSettings& s : {kCorners[0], kCorners[4], kCorners[1]}) {
                setLive(host, a, s);
                feed(host, split, a, framesFor(s, 4096), 6);
            }
    }
    const Census played = Census::take();
    char line[384];
    snprintf(line, sizeof line,
             "memory per assignment (its engine): %.0f KB after messages 8 and 2, %.0f KB after playing at the "
             "ends of every parameter at 44100 to 192000 Hz",
             (assigned.privateBytes - loaded.privateBytes) / 16.0 / 1024, (played.privateBytes - loaded.privateBytes) / 16.0 / 1024);
    report.figure(line);
    if (!watched) return;
    const struct {
        const char* what;
        const Holds& holds;
    } kinds[] = {{"message 8", eight}, {"message 2", two}, {"message 13", thirteen}};
    for (const auto& k : kinds) {
        snprintf(line, sizeof line,
                 "the message thread's holds in %s: %zu sends, %ld holds; all of a send's: median %.3f ms, 90th %.3f, "
                 "max %.3f; a send's longest single hold: median %.3f ms, 90th %.3f, max %.3f; %ld allocator calls "
                 "inside them",
                 k.what, k.holds.ms.size(), k.holds.holds, percentile(k.holds.ms, 50), percentile(k.holds.ms, 90),
                 percentile(k.holds.ms, 100), percentile(k.holds.longest, 50), percentile(k.holds.longest, 90),
                 percentile(k.holds.longest, 100), k.holds.allocations);
        report.figure(line);
    }
}

}  // namespace

void validateAudio(const ValidateOptions& options, Report& report) {
    report.begin("audio");
    rateCases(options, report);
    bufferCases(options, report);
    durationCases(options, report);
    refusedRateCases(options, report);
    callTimes(options, report);
    allocationCases(options, report);
    engineCosts(options, report);
    waitCases(options, report);
}
