/*
 * Runs the same recording through the plug-in, driven by FxHost, and through a RawEngine per
 * assignment, timing each side and comparing their output byte for byte. runBenchmark first prints
 * the cost of a mutex hold, then calls benchCase for each row of kCases with 1 and with 16
 * assignments. benchCase builds a fresh host and fresh engines, feeds both sides the same blocks
 * in the same order, and leaves median rates in a Row. A difference in output does not stop the
 * run, but makes the final result false; a plug-in that cannot be loaded ends it at once.
 */
#include "fxhost/bench.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/messages.h"
#include "fxhost/clock.h"
#include "fxhost/fxhost.h"
#include "fxhost/options.h"
#include "fxhost/rawengine.h"
#include "fxhost/render.h"

namespace {
// Only whole blocks are fed: of 10000 frames, two blocks (8192 frames) run and the last 1808 are
// left out. The rates need at least one whole block, or there is no time to divide by.
constexpr int32_t kBlockFrames = 4096;

// Assignment a runs settings[a % settings.size()].
struct BenchCase {
    const char* name;
    std::vector<PluginSettings> settings;
};

// Pitch counts semitones from 12 as no change, so 15 is +3 and 0 is -12; tempo and speed are
// hundredths of a percent, so 15000 is 150%.
const BenchCase kCases[] = {
    {"tempo 150", {pitchTempoSpeed(12, 100, 15000, 10000)}},
    {"tempo 50", {pitchTempoSpeed(12, 100, 5000, 10000)}},
    {"tempo 100", {pitchTempoSpeed(12, 100, 10000, 10000)}},
    {"tempo 200", {pitchTempoSpeed(12, 100, 20000, 10000)}},
    {"+3 semitones", {pitchTempoSpeed(15, 100, 10000, 10000)}},
    {"+12 semitones", {pitchTempoSpeed(24, 100, 10000, 10000)}},
    {"-12 semitones", {pitchTempoSpeed(0, 100, 10000, 10000)}},
    {"speed 125", {pitchTempoSpeed(12, 100, 10000, 12500)}},
    {"speed 50", {pitchTempoSpeed(12, 100, 10000, 5000)}},
    {"speed 200", {pitchTempoSpeed(12, 100, 10000, 20000)}},
    // All three at once, and with 16 assignments a different mix on each in turn.
    {"mixed",
     {pitchTempoSpeed(7, 130, 15000, 8000), pitchTempoSpeed(17, 60, 7500, 12500),
      pitchTempoSpeed(12, 100, 20000, 5000), pitchTempoSpeed(0, 150, 5000, 20000)}},
};

}  // namespace

// The mutex is named, so this opens the same object as any other holder of the name in the
// session. 4000 pairs in 0.008 s give 2 us a pair.
double holdPairMicroseconds() {
    constexpr int kPairs = 4000;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "MYMUTEX");
    WaitForSingleObject(mutex, INFINITE);  // the first pays for the setting up
    ReleaseMutex(mutex);
    const double t0 = secondsNow();
    for (int k = 0; k < kPairs; ++k) {
        WaitForSingleObject(mutex, INFINITE);
        ReleaseMutex(mutex);
    }
    const double seconds = secondsNow() - t0;
    CloseHandle(mutex);
    return seconds / kPairs * 1e6;
}

namespace {

// Takes a copy, since sorting reorders it. It needs at least one value, so the benchmark needs at
// least one repetition. {3, 1, 2} gives 2; {1, 2, 3, 4} gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

struct Row {
    double pluginFps, rawFps;
    bool identical;
};

// One case: `assignments` engines on each side, fed in turn block by block as
// a host's audio thread feeds its tracks; the two sides alternate which goes
// first from block to block.
bool benchCase(const std::string& plugin, const std::vector<int32_t>& recording, int32_t sampleRate,
               int repetitions, int assignments, const std::vector<PluginSettings>& settings, Row& row) {
    FxHostOptions options;
    options.sampleRate = sampleRate;
    FxHost host(options);
    if (!host.load(plugin)) return false;
    host.init();
    std::vector<std::unique_ptr<RawEngine>> raw;
    for (int a = 0; a < assignments; ++a) {
        // Both sides of assignment a get the same settings; with 16 assignments and four settings,
        // 0, 4, 8 and 12 share the first.
        const PluginSettings& own = settings[static_cast<size_t>(a) % settings.size()];
        startAssignment(host, 100 + a, own);
        raw.push_back(std::make_unique<RawEngine>());
        raw.back()->start(sampleRate, own);
    }

    std::vector<int32_t> pluginBuffer(kHostBufferBytes / 4), rawBuffer(kHostBufferBytes / 4);
    std::vector<double> pluginFps, rawFps;
    row.identical = true;
    const size_t frames = recording.size() / 2;
    // Repetition 0 warms caches and clocks and is not counted.
    for (int r = 0; r <= repetitions; ++r) {
        // Times start anew with each repetition, but the engines are not restarted: their state
        // runs on from the end of the recording into its beginning, alike on both sides.
        double pluginTime = 0, rawTime = 0;
        size_t fed = 0;
        for (size_t at = 0, block = 0; at + kBlockFrames <= frames; at += kBlockFrames, ++block) {
            const int32_t* source = recording.data() + 2 * at;
            for (int a = 0; a < assignments; ++a) {
                int32_t pluginFrames = 0, rawFrames = 0;
                auto runPlugin = [&] {
                    // Processing is in place and overwrites the input, so each run needs a new
                    // copy, made before the clock is read.
                    memcpy(pluginBuffer.data(), source, kBlockFrames * 8);
                    const double t0 = secondsNow();
                    pluginFrames = host.process(a, pluginBuffer.data(), kBlockFrames * 8) / 8;
                    pluginTime += secondsNow() - t0;
                };
                auto runRaw = [&] {
                    memcpy(rawBuffer.data(), source, kBlockFrames * 8);
                    const double t0 = secondsNow();
                    rawFrames = raw[a]->process(rawBuffer.data(), kBlockFrames);
                    rawTime += secondsNow() - t0;
                };
                if (block % 2) {
                    runRaw();
                    runPlugin();
                } else {
                    runPlugin();
                    runRaw();
                }
                // The counts are compared first, so memcmp runs only when one length holds for
                // both buffers. Repetition 0 is compared too, though not timed.
                if (pluginFrames != rawFrames ||
                    memcmp(pluginBuffer.data(), rawBuffer.data(), static_cast<size_t>(pluginFrames) * 8) != 0)
                    row.identical = false;
            }
            // Input frames summed over the assignments: one block with 16 of them counts 65536.
            fed += kBlockFrames * static_cast<size_t>(assignments);
        }
        if (r == 0) continue;
        pluginFps.push_back(fed / pluginTime);
        rawFps.push_back(fed / rawTime);
    }
    host.shutdown();
    row.pluginFps = median(pluginFps);
    row.rawFps = median(rawFps);
    return true;
}
}  // namespace

bool runBenchmark(const std::string& plugin, const std::vector<int32_t>& recording, int32_t sampleRate,
                  int repetitions) {
    printf("one MYMUTEX wait and release: %.1f us\n", holdPairMicroseconds());
    printf("%-14s %11s %14s %14s %8s %9s %9s\n", "case", "assignments", "plug-in fps", "raw fps", "ratio",
           "realtime", "identical");
    bool allIdentical = true;
    for (int assignments : {1, 16}) {
        for (const BenchCase& c : kCases) {
            Row row;
            if (!benchCase(plugin, recording, sampleRate, repetitions, assignments, c.settings, row)) {
                fprintf(stderr, "%s: cannot load %s\n", messageName("bench"), plugin.c_str());
                return false;
            }
            allIdentical = allIdentical && row.identical;
            // A ratio below 1 means the plug-in is slower than the raw engine. Realtime covers all
            // assignments together: 4410000 fps at 44100 Hz is 100x.
            printf("%-14s %11d %14.0f %14.0f %8.3f %8.1fx %9s\n", c.name, assignments, row.pluginFps, row.rawFps,
                   row.pluginFps / row.rawFps, row.pluginFps / sampleRate, row.identical ? "yes" : "NO");
            fflush(stdout);
        }
    }
    return allIdentical;
}
