#pragma once
// What the validator's groups share: the host's side of the protocol and
// reproducible random input.
#include <cstdint>
#include <string>
#include <vector>

#include "fxhost/clock.h"
#include "fxhost/fxhost.h"
#include "fxhost/options.h"
#include "fxhost/validate/validate.h"

constexpr int32_t kStripTag = 3;

// Message 8 for assignments 0..count-1, each on route k + 1.
void assignStrips(FxHost& host, int count);
// The five parameters live through message 104.
void setLive(FxHost& host, int32_t assignment, const PluginSettings& s);
// Interleaved stereo: a sine at `hz`, or silence.
std::vector<int32_t> tone(int frames, double hz, double rate);
// Feeds `input` in buffers of `block` frames (a host buffer of 163840 bytes,
// or of `capacity` frames when that is more), then message 3 and the drained
// tail; returns every frame that came back.
std::vector<int32_t> playThrough(FxHost& host, int32_t assignment, const std::vector<int32_t>& input, int block,
                                 int capacity = 0);
// The same without message 3: the assignment goes on playing.
std::vector<int32_t> feedThrough(FxHost& host, int32_t assignment, const std::vector<int32_t>& input, int block,
                                 int capacity = 0);
// The frequency of a stereo tone from its left channel's zero crossings.
double toneFrequency(const std::vector<int32_t>& samples, double rate);
double durationRatio(const PluginSettings& s);  // 1 while bypassed
std::string settingsText(const PluginSettings& s);
PluginSettings randomSettings(Random& random);
std::string hexOf(const std::vector<uint8_t>& bytes, size_t limit = 64);

// The plug-in's panel: the visible window that the host's window owns, among
// this thread's windows; null when none is open.
HWND findPanel(FxHost& host);
// The same among the windows of `thread`, from any thread.
HWND findPanelOf(FxHost& host, DWORD thread);
// Visible windows of this thread other than the host's own.
int visibleWindows(FxHost& host);
// The cursor may go anywhere on the virtual screen.
bool cursorFree();

// Where a crash would leave the validator: printed by its exception filter.
void setCurrentCase(const std::string& text);
const char* currentCase();

// Call times of FxProcessBuffer in milliseconds (millisecondsSince), and their summary.
std::string distributionText(std::vector<double> times, double budgetMs);
double percentile(std::vector<double> times, double p);

// FxProcessBuffer's call times and, of each call, the time it spent waiting
// for the plug-in's mutexes and holding them, its holds, and its calls of the
// allocator (see mutexwatch.h).
struct CallSplit {
    std::vector<double> call, wait, hold;
    long waited = 0;  // calls that waited at all
    long fewestHolds = -1, mostHolds = 0;
    long allocations = 0;
    long firstAllocatingCall = -1;  // counted from 1
    const char* firstAllocator = "";
    void process(FxHost& host, int32_t assignment, int32_t* buffer, int32_t bytes);
    void clear();
};
// "no allocator call in N calls", or "K allocator calls in N calls, the first
// in call C, in FUNCTION".
std::string allocationText(const CallSplit& split);
// "mutex holds per call: 1" or "from 1 to 2".
std::string holdsText(const CallSplit& split);
// Figure lines: the three distributions, or the call times alone when the
// plug-in's mutex calls are not watched.
std::vector<std::string> splitText(const std::string& what, const CallSplit& split, bool watched);
extern CallSplit callTimesAlone;  // from the audio group, for the soak's comparison
extern bool mutexesWatched;       // the plug-in imports mutex calls, which the validator wraps
constexpr double kRealTimeBudgetMs = 4096 * 1000.0 / 44100;  // 4096 frames at 44100 Hz: 92.9 ms
