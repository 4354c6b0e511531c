// Load, FxInit, sixteen assignments, the panel, audio, the settings, message
// 1, unload, again and again: the process must hold no more afterwards than
// the same runtime holds with a plug-in that does nothing.
#include <windows.h>

#include <cstdio>

#include "host/messages.h"
#include "fxhost/settingsfile.h"
#include "fxhost/validate/census.h"
#include "fxhost/validate/common.h"

namespace {

// When a load fails, loaded turns false and marks keeps only what was taken before that cycle.
struct CycleRun {
    bool loaded = true;
    std::vector<std::pair<int, Census>> marks;  // after cycles 1, 10, 50 and the last
};

// Expects a freshly loaded plug-in and leaves unloading to the caller. Init comes before the
// messages and shutdown last, with the panel and the processing each closed before the next step,
// so whatever remains afterwards was left behind by the cycle.
void oneCycle(FxHost& host) {
    host.init();
    assignStrips(host, 16);
    // The window handle travels as a 32-bit message argument; Windows keeps only 32 significant
    // bits in a handle, so nothing is lost.
    host.send(kMsgOpenPanel, 0, 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(host.window())), kStripTag);
    host.pump();
    host.send(kMsgClosePanel);
    host.block().runMode = 1;
    host.send(kMsgStartProcessing, 0);
    std::vector<int32_t> buffer = tone(4096, 440, 44100);
    // The tone fills 4096 frames; growing the buffer to the host's full size leaves room for an
    // answer longer than the input.
    buffer.resize(kHostBufferBytes / 4);
    host.process(0, buffer.data(), 4096 * kFrameBytes);
    host.send(kMsgStopProcessing, 0);
    const std::vector<uint8_t> saved = saveSettings(host, -1);
    if (!saved.empty()) restoreSettings(host, -1, saved);
    host.send(kMsgRemove, 15);
    host.shutdown();
}

CycleRun runCycles(const std::string& path, int cycles) {
    CycleRun run;
    // One host serves all cycles, so its own construction is not counted as growth per cycle.
    FxHost host;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (!host.load(path)) {
            run.loaded = false;
            return run;
        }
        oneCycle(host);
        host.unload();
        // The census is taken after unloading, when the plug-in should hold nothing. The test is a
        // single condition, so a last cycle of 10 or 50 is not recorded twice.
        if (cycle == 1 || cycle == 10 || cycle == 50 || cycle == cycles) run.marks.push_back({cycle, Census::take()});
    }
    return run;
}

// Growth after the first ten cycles, which warm the system's own caches up:
// whole objects over the cycles since, bytes per cycle.
struct Growth {
    int kernel, gdi, user;
    double privateBytes;
    int cycles;
};
Growth growthOf(const CycleRun& run) {
    const Census& from = run.marks[1].second;
    const Census& to = run.marks.back().second;
    const int cycles = run.marks.back().first - run.marks[1].first;
    return {to.kernel - from.kernel, to.gdi - from.gdi, to.user - from.user,
            static_cast<double>(to.privateBytes - from.privateBytes) / cycles, cycles};
}

// A loaded machine's own threads may hold an object or two more at one
// count than at another; a leak of one per cycle is 90 or more.
constexpr int kObjectTolerance = 8;
// The heap may round a cycle's blocks up to a page.
constexpr double kPrivateSlack = 4096;

// A leak line is printed once: as a failure, or as a figure when it passed.
void judged(Report& report, bool ok, const char* line) {
    report.check(ok, line);
    if (ok) report.figure(line);
}

void reportMarks(const char* who, const CycleRun& run, Report& report) {
    for (const auto& mark : run.marks) {
        char line[192];
        snprintf(line, sizeof line, "%s after cycle %d: %s", who, mark.first, mark.second.text().c_str());
        report.figure(line);
    }
}

}  // namespace

void validateLifecycle(const ValidateOptions& options, Report& report) {
    report.begin("life cycle");
    const int cycles = options.level >= 2 ? 300 : 100;
    const CycleRun plugin = runCycles(options.plugin, cycles);
    report.check(plugin.loaded, "the plug-in does not load or lacks its exports at ordinals 10, 20, 30, 40");
    if (!plugin.loaded || plugin.marks.size() < 3) return;
    reportMarks("plug-in", plugin, report);
    Growth runtime = {0, 0, 0, 0, 0};
    const char* against = "nothing";
    if (options.baseline != "none") {
        const CycleRun baseline = runCycles(options.baseline, cycles);
        report.check(baseline.loaded, "the reference plug-in " + options.baseline + " does not load");
        if (baseline.loaded && baseline.marks.size() >= 3) {
            reportMarks("reference", baseline, report);
            runtime = growthOf(baseline);
            against = "the runtime's";
        }
    }
    const Growth g = growthOf(plugin);
    char line[320];
    const struct {
        const char* what;
        int growth, allowed;
    } kinds[] = {{"kernel handles", g.kernel, runtime.kernel},
                 {"GDI objects", g.gdi, runtime.gdi},
                 {"USER objects", g.user, runtime.user}};
    for (const auto& k : kinds) {
        snprintf(line, sizeof line,
                 "%s grow by %d over cycles %d to %d (%.2f per cycle); threshold %d: %s %d plus %d of tolerance", k.what,
                 k.growth, plugin.marks[1].first, plugin.marks.back().first, static_cast<double>(k.growth) / g.cycles,
                 k.allowed + kObjectTolerance, against, k.allowed, kObjectTolerance);
        judged(report, k.growth <= k.allowed + kObjectTolerance, line);
    }
    snprintf(line, sizeof line, "private bytes grow by %.0f per cycle; threshold %.0f: %s %.0f plus %.0f of slack",
             g.privateBytes, runtime.privateBytes + kPrivateSlack, against, runtime.privateBytes, kPrivateSlack);
    judged(report, g.privateBytes <= runtime.privateBytes + kPrivateSlack + 1e-9, line);
}
