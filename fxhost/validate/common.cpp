#include "fxhost/validate/common.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/messages.h"
#include "fxhost/render.h"
#include "fxhost/validate/mutexwatch.h"

void assignStrips(FxHost& host, int count) {
    for (int k = 0; k < count; ++k) host.send(kMsgAssign, kStripTag, k + 1);
}

// One message goes out per value, numbered 0 to 4 in the order of values(), so that order is part
// of the protocol. The second argument, assignment + 1, matches the route that assignStrips gives.
void setLive(FxHost& host, int32_t assignment, const PluginSettings& s) {
    const auto values = s.values();
    for (int32_t n = 0; n < 5; ++n) host.send(kMsgApplyLiveParam, assignment, assignment + 1, n, 0, values[n]);
}

std::vector<int32_t> tone(int frames, double hz, double rate) {
    std::vector<int32_t> samples(2 * static_cast<size_t>(frames), 0);
    if (hz <= 0) return samples;
    for (int k = 0; k < frames; ++k)
        samples[2 * k] = samples[2 * k + 1] = static_cast<int32_t>(8e8 * std::sin(2 * 3.14159265358979 * hz * k / rate));
    return samples;
}

std::vector<int32_t> playThrough(FxHost& host, int32_t assignment, const std::vector<int32_t>& input, int block,
                                 int capacity) {
    std::vector<int32_t> out = feedThrough(host, assignment, input, block, capacity);
    // The tail has to be drained after the last block and appended last, or the frames the plug-in
    // still holds would be missing from the end.
    const std::vector<int32_t> tail = stopAndDrain(host, assignment);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

std::vector<int32_t> feedThrough(FxHost& host, int32_t assignment, const std::vector<int32_t>& input, int block,
                                 int capacity) {
    // Processing happens in place and may return more frames than it was given, so the buffer is
    // sized for the answer and not just for one block. Sizes here are in samples: two per frame,
    // four bytes each.
    std::vector<int32_t> out, buffer(std::max<size_t>(kHostBufferBytes / 4, 2 * static_cast<size_t>(std::max(capacity, block))));
    const int32_t bufferBytes = static_cast<int32_t>(buffer.size() * 4);
    // The block must be above 0, since it alone moves the position forward.
    for (size_t at = 0; at < input.size(); at += 2 * static_cast<size_t>(block)) {
        // The last block may be short: 1000 frames in blocks of 300 end with one of 100 frames, or
        // 200 samples.
        const size_t count = std::min(input.size() - at, 2 * static_cast<size_t>(block));
        std::copy(input.begin() + at, input.begin() + at + count, buffer.begin());
        const int32_t bytes = host.process(assignment, buffer.data(), static_cast<int32_t>(count * 4));
        // A byte count that is negative or larger than the buffer is dropped, so a bad answer
        // never causes a read past the end.
        if (bytes > 0 && bytes <= bufferBytes) out.insert(out.end(), buffer.begin(), buffer.begin() + bytes / 4);
    }
    return out;
}

double toneFrequency(const std::vector<int32_t>& samples, double rate) {
    long crossings = 0;
    size_t first = 0, last = 0;
    for (size_t k = 2; k < samples.size(); k += 2) {
        // Only a change of sign between neighbouring left samples counts, and zero goes with the
        // positive side.
        if ((samples[k - 2] < 0) == (samples[k] < 0)) continue;
        if (!crossings) first = k;
        last = k;
        ++crossings;
    }
    // N crossings span N - 1 half periods, and indices count two samples per frame. At 44100 Hz,
    // three crossings at samples 100, 200 and 300 give one period in 100 frames, so 441 Hz. Fewer
    // than two crossings give 0.
    return crossings > 1 ? (crossings - 1) / 2.0 * rate / ((last - first) / 2.0) : 0;
}

double durationRatio(const PluginSettings& s) { return s.bypass ? 1.0 : s.durationRatio(); }

// As the panel's fields show them: signed semitones and cents, percents with two decimals.
std::string settingsText(const PluginSettings& s) {
    char text[128];
    snprintf(text, sizeof text, "%ssemitones %d, cents %d, tempo %.2f, speed %.2f", s.bypass ? "Bypass on, " : "",
             s.semitones - 12, s.cents - 100, s.tempo * 0.01, s.speed * 0.01);
    return text;
}

// Bypass is on in one case of four; semitones run from 0 to 24, cents from 0 to 200, tempo and
// speed from 5000 to 20000. Reordering the draws would change every case that a given seed
// reproduces.
PluginSettings randomSettings(Random& random) {
    PluginSettings s;
    s.bypass = static_cast<int32_t>(random() % 4 == 0);
    s.semitones = static_cast<int32_t>(random() % 25);
    s.cents = static_cast<int32_t>(random() % 201);
    s.tempo = 5000 + static_cast<int32_t>(random() % 15001);
    s.speed = 5000 + static_cast<int32_t>(random() % 15001);
    return s;
}

std::string hexOf(const std::vector<uint8_t>& bytes, size_t limit) {
    std::string text;
    char pair[4];
    for (size_t k = 0; k < bytes.size() && k < limit; ++k) {
        snprintf(pair, sizeof pair, "%02x", bytes[k]);
        text += pair;
    }
    if (bytes.size() > limit) text += "...";
    return text;
}

namespace {
char caseText[512];

// The pair carries the owner in and the match out. Returning FALSE stops at the first visible
// owned window.
BOOL CALLBACK matchOwned(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<std::pair<HWND, HWND>*>(param);
    if (GetWindow(window, GW_OWNER) != found->first || !IsWindowVisible(window)) return TRUE;
    found->second = window;
    return FALSE;
}

BOOL CALLBACK countVisible(HWND window, LPARAM param) {
    auto* count = reinterpret_cast<std::pair<HWND, int>*>(param);
    count->second += window != count->first && IsWindowVisible(window);
    return TRUE;
}
}  // namespace

HWND findPanel(FxHost& host) { return findPanelOf(host, GetCurrentThreadId()); }

HWND findPanelOf(FxHost& host, DWORD thread) {
    std::pair<HWND, HWND> found = {host.window(), nullptr};
    // The result is not checked, because a callback that stops early also makes EnumThreadWindows
    // return FALSE; second stays null when nothing matched.
    EnumThreadWindows(thread, matchOwned, reinterpret_cast<LPARAM>(&found));
    return found.second;
}

int visibleWindows(FxHost& host) {
    std::pair<HWND, int> count = {host.window(), 0};
    EnumThreadWindows(GetCurrentThreadId(), countVisible, reinterpret_cast<LPARAM>(&count));
    return count.second;
}

bool cursorFree() {
    RECT clip;
    GetClipCursor(&clip);
    const RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                         GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                         GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // An unconfined cursor has the whole virtual screen as its clip rectangle, whose origin can be
    // negative with several monitors.
    return EqualRect(&clip, &screen) != 0;
}

// The text is copied into a fixed buffer, cut at 511 characters, so reading it back after a crash
// needs no heap.
void setCurrentCase(const std::string& text) { snprintf(caseText, sizeof caseText, "%s", text.c_str()); }
const char* currentCase() { return caseText; }

double percentile(std::vector<double> times, double p) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    // Takes the nearest rank without interpolating: of 100 times, the 99th percentile is index
    // 98.51 cut to 98, the second largest. The vector is passed by value because it gets sorted.
    const size_t k = std::min(times.size() - 1, static_cast<size_t>(p / 100.0 * (times.size() - 1) + 0.5));
    return times[k];
}

std::string distributionText(std::vector<double> times, double budgetMs) {
    size_t over = 0, overTen = 0;
    for (double t : times) over += t > budgetMs, overTen += t > 10;
    char text[256];
    snprintf(text, sizeof text, "%zu calls: median %.3f ms, 99th %.3f, 99.9th %.3f, max %.3f; %zu over 10 ms, %zu over %.1f ms",
             times.size(), percentile(times, 50), percentile(times, 99), percentile(times, 99.9),
             percentile(times, 100), overTen, over, budgetMs);
    return text;
}

void CallSplit::process(FxHost& host, int32_t assignment, int32_t* buffer, int32_t bytes) {
    markAllocations();
    const MutexTimes before = mutexTimes();
    const double start = secondsNow();
    host.process(assignment, buffer, bytes);
    call.push_back(millisecondsSince(start));
    const MutexTimes after = mutexTimes();
    wait.push_back(after.waitMs - before.waitMs);
    hold.push_back(after.holdMs - before.holdMs);
    waited += after.waited != before.waited;
    const long holds = after.acquisitions - before.acquisitions;
    fewestHolds = fewestHolds < 0 ? holds : std::min(fewestHolds, holds);
    mostHolds = std::max(mostHolds, holds);
    if (after.allocations == before.allocations) return;
    allocations += after.allocations - before.allocations;
    if (firstAllocatingCall < 0) firstAllocatingCall = static_cast<long>(call.size()), firstAllocator = after.firstAllocator;
}

std::string allocationText(const CallSplit& split) {
    char text[160];
    if (!split.allocations)
        snprintf(text, sizeof text, "no allocator call in %zu calls", split.call.size());
    else
        snprintf(text, sizeof text, "%ld allocator calls in %zu calls, the first in call %ld, in %s", split.allocations,
                 split.call.size(), split.firstAllocatingCall, split.firstAllocator);
    return text;
}

std::string holdsText(const CallSplit& split) {
    char text[64];
    if (split.fewestHolds == split.mostHolds) snprintf(text, sizeof text, "mutex holds per call: %ld", split.mostHolds);
    else snprintf(text, sizeof text, "mutex holds per call: from %ld to %ld", std::max(0L, split.fewestHolds), split.mostHolds);
    return text;
}

void CallSplit::clear() { *this = CallSplit(); }

namespace {
std::string quantiles(const std::vector<double>& times) {
    char text[128];
    snprintf(text, sizeof text, "median %.3f ms, 99th %.3f, 99.9th %.3f, max %.3f", percentile(times, 50),
             percentile(times, 99), percentile(times, 99.9), percentile(times, 100));
    return text;
}
}  // namespace

std::vector<std::string> splitText(const std::string& what, const CallSplit& split, bool watched) {
    std::vector<std::string> lines = {what + ": " + distributionText(split.call, kRealTimeBudgetMs)};
    if (!watched) {
        lines.push_back(what + ": the plug-in imports no mutex call, so no wait or hold is measured");
        return lines;
    }
    if (mutexAcquisitions() == 0) {
        lines.push_back(what + ": the plug-in took no mutex that CreateMutex or OpenMutex gave it");
        return lines;
    }
    char count[96];
    snprintf(count, sizeof count, "; %ld of %zu calls waited", split.waited, split.call.size());
    lines.push_back(what + ", waiting for a mutex: " + quantiles(split.wait) + count);
    lines.push_back(what + ", holding a mutex: " + quantiles(split.hold));
    // What the slowest calls were doing: waiting, holding, or neither (the
    // thread not running, or working outside the holds).
    std::string slow;
    int listed = 0;
    for (size_t k = 0; k < split.call.size(); ++k) {
        if (split.call[k] <= 10) continue;
        if (++listed > 6) {
            slow += ", ...";
            break;
        }
        char one[128];
        snprintf(one, sizeof one, "%scall %zu: %.1f ms, waiting %.1f, holding %.1f", listed > 1 ? "; " : "", k + 1,
                 split.call[k], split.wait[k], split.hold[k]);
        slow += one;
    }
    if (!slow.empty()) lines.push_back(what + ", the calls over 10 ms: " + slow);
    return lines;
}

CallSplit callTimesAlone;
bool mutexesWatched = false;
