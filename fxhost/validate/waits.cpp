// How long the host's audio thread waits for the plug-in's mutex while the
// message thread makes assignments, automates another and changes the rate,
// against its waits alone: a strip that plays must not stall while the
// effect is put on another.
#include "fxhost/validate/waits.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "host/messages.h"
#include "host/samples.h"
#include "fxhost/validate/common.h"
#include "fxhost/validate/mutexwatch.h"

namespace {

constexpr int kOtherAssignments = 15;
constexpr int32_t kAutomated = 1;  // one of the fifteen, once made
constexpr DWORD kAloneMs = 1500;
constexpr int kAutomationMessages = 400;
const int32_t kRateChanges[] = {48000, 96000, 192000, 22050, 8000, 44100};

// A wait alone peaks at 3 to 5 ms on a shared machine when a thread is
// preempted, and other processes may take a named mutex too: a typical
// assignment's longest wait more than this above that of as long a stretch
// alone just after it is the assignment's own doing.
constexpr double kWaitMarginMs = 5;
constexpr DWORD kSettleMs = 5;  // after a message, before the stretch alone that pairs with it

struct Call {
    double start;  // seconds, secondsNow()
    double callMs, waitMs;
};

// The audio thread plays assignment 0 without pause; its records are
// reserved beforehand, so that its own bookkeeping takes no heap lock.
struct Player {
    FxHost* host = nullptr;
    volatile LONG stop = 0;
    std::vector<Call> calls;
    size_t recorded = 0;
};

DWORD WINAPI playWithoutPause(LPVOID param) {
    auto* player = static_cast<Player*>(param);
    std::vector<int32_t> buffer(kHostBufferBytes / 4);
    const std::vector<int32_t> input = tone(4096, 440, 44100);
    setMutexActivity("FxProcessBuffer on the audio thread");
    while (!player->stop) {
        std::copy(input.begin(), input.end(), buffer.begin());
        const double waited = mutexTimes().waitMs;
        const double start = secondsNow();
        player->host->process(0, buffer.data(), 4096 * kFrameBytes);
        const Call call = {start, millisecondsSince(start), mutexTimes().waitMs - waited};
        if (player->recorded < player->calls.size()) player->calls[player->recorded++] = call;
    }
    return 0;
}

// A stretch of the message thread's work: its messages' windows and their holds.
struct Phase {
    explicit Phase(const char* name) : what(name) {}
    const char* what;
    double from = 0, to = 0;
    std::vector<std::pair<double, double>> sends;  // each message's start and end, seconds
    std::vector<double> holdMs;                    // all of each message's holds
};

template <typename Send>
void timedSend(Phase& phase, Send send) {
    const double before = mutexTimes().holdMs, start = secondsNow();
    send();
    phase.sends.push_back({start, secondsNow()});
    phase.holdMs.push_back(mutexTimes().holdMs - before);
}

std::vector<double> waitsIn(const Player& player, double from, double to) {
    std::vector<double> waits;
    for (size_t k = 0; k < player.recorded; ++k) {
        const Call& c = player.calls[k];
        if (c.start <= to && c.start + c.callMs / 1000 >= from) waits.push_back(c.waitMs);
    }
    return waits;
}

// Of each window, the longest wait of a call that overlapped it.
std::vector<double> longestWaits(const Player& player, const std::vector<std::pair<double, double>>& windows) {
    std::vector<double> longest;
    for (const auto& window : windows) {
        const std::vector<double> waits = waitsIn(player, window.first, window.second);
        longest.push_back(waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()));
    }
    return longest;
}

// Of every call that overlapped one of the windows, its wait.
std::vector<double> waitsDuring(const Player& player, const std::vector<std::pair<double, double>>& windows) {
    std::vector<double> waits;
    for (size_t k = 0; k < player.recorded; ++k) {
        const Call& c = player.calls[k];
        for (const auto& w : windows)
            if (c.start <= w.second && c.start + c.callMs / 1000 >= w.first) {
                waits.push_back(c.waitMs);
                break;
            }
    }
    return waits;
}

// Alone, every call of the stretch; otherwise the calls that overlapped a message.
std::string waitLine(const Player& player, const Phase& phase) {
    const bool alone = phase.sends.empty();
    const std::vector<double> waits =
        alone ? waitsIn(player, phase.from, phase.to) : waitsDuring(player, phase.sends);
    char where[64] = "during the messages", line[256];
    if (alone) snprintf(where, sizeof where, "in %.0f ms", (phase.to - phase.from) * 1000);
    snprintf(line, sizeof line, "the audio thread's waits for the mutex %s: %zu calls %s, 99th percentile %.3f ms, max %.3f",
             phase.what, waits.size(), where, percentile(waits, 99), percentile(waits, 100));
    return line;
}

std::string holdLine(const Phase& phase) {
    char line[256];
    snprintf(line, sizeof line,
             "the message thread's holds per message %s: %zu messages, median %.3f ms, 90th %.3f, 99th %.3f, max %.3f",
             phase.what, phase.holdMs.size(), percentile(phase.holdMs, 50), percentile(phase.holdMs, 90),
             percentile(phase.holdMs, 99), percentile(phase.holdMs, 100));
    return line;
}

void automate(FxHost& host, Random& random) {
    static const int32_t kHighest[] = {1, 24, 200, 20000, 20000};
    const int32_t code = kMsgLoadStoredParams + static_cast<int32_t>(random() % 6);
    const int32_t n = static_cast<int32_t>(random() % 5);
    host.send(code, kAutomated, kAutomated + 1, n, 0, static_cast<int32_t>(random() % (kHighest[n] + 1)));
}

}  // namespace

void waitCases(const ValidateOptions& options, Report& report) {
    setCurrentCase("the audio thread's waits while assignments are made");
    FxHost host;
    if (!host.load(options.plugin)) return;
    const bool watched = watchMutexes(host.module());
    host.init();
    assignStrips(host, 1);
    host.block().runMode = 1;
    host.send(kMsgStartProcessing, 0);
    Player player;
    player.host = &host;
    player.calls.resize(1 << 19);
    HANDLE audio = CreateThread(nullptr, 0, playWithoutPause, &player, 0, nullptr);
    Random random(options.seed + 5);

    Phase alone("alone"), assignments("while 15 assignments are made (message 8)"),
        automation("during automation (messages 100 to 105)"), rates("while the rate changes (message 13)");
    alone.from = secondsNow();
    Sleep(kAloneMs);
    alone.to = secondsNow();

    // After each assignment, a stretch alone as long as it took (10 ms at
    // least), whose waits are what the machine gives at that moment.
    setMutexActivity("message 8");
    std::vector<std::pair<double, double>> pairedAlone;
    assignments.from = secondsNow();
    for (int k = 0; k < kOtherAssignments; ++k) {
        timedSend(assignments, [&] { host.send(kMsgAssign, kStripTag, k + 2); });
        const double took = assignments.sends.back().second - assignments.sends.back().first;
        Sleep(kSettleMs);
        const double from = secondsNow();
        Sleep(std::max<DWORD>(10, static_cast<DWORD>(took * 1000 + 1)));
        pairedAlone.push_back({from, from + std::max(took, 0.010)});
    }
    assignments.to = secondsNow();

    setMutexActivity("messages 100 to 105");
    automation.from = secondsNow();
    for (int k = 0; k < kAutomationMessages; ++k) {
        timedSend(automation, [&] { automate(host, random); });
        Sleep(1);  // a host automates once per buffer or so, not back to back
    }
    automation.to = secondsNow();

    setMutexActivity("message 13");
    rates.from = secondsNow();
    for (int32_t rate : kRateChanges) {
        timedSend(rates, [&] { host.send(kMsgSampleRate, rate); });
        Sleep(20);
    }
    rates.to = secondsNow();
    setMutexActivity("");

    player.stop = 1;
    WaitForSingleObject(audio, INFINITE);
    CloseHandle(audio);

    if (!watched || mutexAcquisitions() == 0) {
        report.figure(std::string("the audio thread's waits while assignments are made: ") +
                      (!watched ? "the plug-in imports no mutex call" : "the plug-in took no mutex") +
                      ", so no wait is measured");
        return report.check(true, "");
    }
    for (const Phase* phase : {&alone, &assignments, &automation, &rates}) {
        report.figure(waitLine(player, *phase));
        if (phase != &alone) report.figure(holdLine(*phase));
    }
    // The typical assignment's stall, which one preempted thread cannot move.
    const std::vector<double> perAssignment = longestWaits(player, assignments.sends);
    const std::vector<double> perAlone = longestWaits(player, pairedAlone);
    const double typical = percentile(perAssignment, 50), threshold = percentile(perAlone, 50) + kWaitMarginMs;
    char line[384];
    snprintf(line, sizeof line,
             "the audio thread's longest wait in each of the 15 assignments: median %.3f ms, max %.3f; in as long a "
             "stretch alone after each: median %.3f ms, max %.3f; threshold %.3f (that median plus %.0f ms)",
             typical, percentile(perAssignment, 100), percentile(perAlone, 50), percentile(perAlone, 100), threshold,
             kWaitMarginMs);
    report.check(typical <= threshold, std::string("while 15 assignments are made, ") + line);
    if (typical <= threshold) report.figure(line);
    if (player.recorded == player.calls.size())
        report.figure("the audio thread's records filled up: the last calls are not counted");
}
