// Sixteen assignments fed in turn by the host's audio thread while the
// message thread sends automation, settings and sample rates and a user
// works the panel. A watchdog ends the run if a thread stops moving; at the
// end the stored values must match what reached them, and the values in
// force must be heard.
#include <windows.h>

#include "host/samples.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "host/messages.h"
#include "fxhost/menudriver.h"
#include "fxhost/render.h"
#include "fxhost/settingsfile.h"
#include "fxhost/validate/census.h"
#include "fxhost/validate/common.h"
#include "fxhost/validate/dialogs.h"
#include "fxhost/validate/mutexwatch.h"

namespace {

constexpr DWORD kStuckMs = 10000;
constexpr int kSlots = 16;
const int32_t kRates[] = {8000, 22050, 44100, 48000, 96000, 192000};
constexpr int kRateCount = 6;

struct Soak {
    FxHost* host;
    volatile LONG stop = 0;
    volatile LONG audioBeat = 0, messageBeat = 0;
    const char* volatile audioAt = "starting";
    const char* volatile messageAt = "starting";
    CallSplit times;
    // The call times again by the sample rate in force: the engine's work
    // per buffer grows with it.
    volatile LONG rateInForce = 2;
    std::vector<double> timesAtRate[kRateCount];
    volatile LONG releaseAt = 0;  // tick count at which the user lets a held press go; 0: none
    HWND panel = nullptr;
    uint32_t userSeed;
    LONG menusAnswered = 0;
    LONG clicksToEnd = 0;
    // Edits and menus the plug-in reported, counted as they arrive; the
    // points of the panel that led to them are tried again more often.
    volatile LONG reactions = 0;
    LONG reactionsSeen = 0;
    POINT lastInput = {-1, -1};
    std::vector<POINT> livelyPoints;
    // The host answers back: some code 23s that arrive while the message
    // thread handles window messages are answered with a re-target or a
    // close, and the user's hand sends a close during some held presses.
    PluginSettings* model = nullptr;
    Random answerRandom;
    bool answering = false;
    HWND answers = nullptr;
    volatile LONG closeAt = 0;  // tick count at which the hand sends a close; 0: none
    long retargets = 0, closes = 0, removals = 0;
    // Stretches in run mode 0: the audio thread stops feeding and the panel's
    // Options menu works; what it opens is answered as a user would.
    volatile LONG audioPaused = 0;
    long stretches = 0;
    bool inStretch = false;
    std::vector<POINT> grid;
    int scanAt = 0;  // the next point of the grid that a stretch clicks
    long scanned = 0;
    DialogCounts dialogs;
    LONG listsChosen = 0, listsEscaped = 0, listsClickedAway = 0;
    const char* volatile answerAt = "none yet";
    HANDLE messageThread = nullptr, audio = nullptr;  // for the report of a thread that stopped
    DWORD messageThreadId = GetCurrentThreadId();
    bool reassigned = true;
    bool inAnswer = false;  // an answer's own messages send code 23s: they get no answer of their own
};

constexpr UINT kCloseMessage = WM_APP + 21;

// A re-target to another assignment (message 15 or 6) or a close (7, or 9
// with the assignment taken again at once by message 8, at its defaults).
void answerBack(Soak& soak, uint32_t kind) {
    // Nested in messages 9 and 8, a second 9 and 8 would take the lowest
    // free slot, the first answer's: a host answers one thing at a time.
    if (soak.inAnswer) return;
    soak.inAnswer = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{soak.inAnswer};
    FxHost& host = *soak.host;
    const int32_t a = static_cast<int32_t>(soak.answerRandom() % kSlots);
    static const char* const kAnswers[] = {"message 15", "message 6", "message 7", "messages 9 and 8"};
    soak.answerAt = kAnswers[kind % 4];
    switch (kind % 4) {
    case 0:
        host.send(kMsgSelectTrack, a + 1);
        ++soak.retargets;
        break;
    case 1:
        host.send(kMsgOpenPanel, a, a + 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(host.window())), kStripTag);
        ++soak.retargets;
        break;
    case 2:
        host.send(kMsgClosePanel);
        ++soak.closes;
        break;
    default:
        host.send(kMsgRemove, a);
        host.send(kMsgAssign, kStripTag, a + 1);
        soak.reassigned = soak.reassigned && host.block().resultIndex == a;
        soak.model[a] = PluginSettings();
        ++soak.removals;
        break;
    }
}

LRESULT CALLBACK answerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* soak = reinterpret_cast<Soak*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == kCloseMessage && soak) {
        answerBack(*soak, static_cast<uint32_t>(wParam));
        soak->answerAt = "done: a close during a press";
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI audioThread(LPVOID param) {
    auto* soak = static_cast<Soak*>(param);
    std::vector<int32_t> buffer(kHostBufferBytes / 4);
    const std::vector<int32_t> input = tone(4096, 220, 44100);
    setMutexActivity("FxProcessBuffer on the audio thread");
    for (int32_t a = 0; !soak->stop; a = (a + 1) % kSlots) {
        if (soak->audioPaused) {
            soak->audioAt = "paused: run mode 0";
            Sleep(5);
            InterlockedIncrement(&soak->audioBeat);
            continue;
        }
        std::copy(input.begin(), input.end(), buffer.begin());
        soak->audioAt = "FxProcessBuffer";
        const LONG rate = soak->rateInForce;
        soak->times.process(*soak->host, a, buffer.data(), 4096 * kFrameBytes);
        soak->timesAtRate[rate].push_back(soak->times.call.back());
        soak->audioAt = "between buffers";
        InterlockedIncrement(&soak->audioBeat);
    }
    return 0;
}

// The user lets the button go: at the panel as it is now (an answer of the
// host may have opened another), or, with no panel left, on the message
// thread's queue, where a modal loop that outlived its window waits for it.
void releaseButton(Soak& soak) {
    HWND panel = findPanelOf(*soak.host, soak.messageThreadId);
    if (panel) PostMessageA(panel, WM_LBUTTONUP, 0, 0);
    else PostThreadMessageA(soak.messageThreadId, WM_LBUTTONUP, 0, 0);
}

// Answers the menus the panel opens (a choice or Esc) and lets held presses go.
DWORD WINAPI userThread(LPVOID param) {
    auto* soak = static_cast<Soak*>(param);
    Random random(soak->userSeed);
    LONG beat = -1;
    DWORD beatSince = GetTickCount();
    while (!soak->stop) {
        Sleep(30);
        // A host's thread always has something posted (its timers, meters,
        // input); a modal loop of the plug-in that waits for the next posted
        // message must not wait for ever.
        PostMessageA(soak->host->window(), WM_NULL, 0, 0);
        // The panel follows the cursor (a move begun by the wheel over its
        // body) or waits for a click: a user clicks.
        if (soak->messageBeat != beat) {
            beat = soak->messageBeat;
            beatSince = GetTickCount();
        } else if (GetTickCount() - beatSince > 700 && !findShownMenu()) {
            releaseButton(*soak);
            InterlockedIncrement(&soak->clicksToEnd);
            beatSince = GetTickCount();
        }
        const LONG close = soak->closeAt;
        if (close && static_cast<LONG>(GetTickCount()) - close >= 0) {
            InterlockedExchange(&soak->closeAt, 0);
            DWORD_PTR ignored;
            SendMessageTimeoutA(soak->answers, kCloseMessage, 2 + random() % 2, 0, SMTO_NORMAL, 5000, &ignored);
        }
        const LONG release = soak->releaseAt;
        if (release && static_cast<LONG>(GetTickCount()) - release >= 0) {
            InterlockedExchange(&soak->releaseAt, 0);
            releaseButton(*soak);
        }
        answerDialogs(soak->panel, soak->dialogs);
        HWND menu = findShownMenu();
        if (!menu) continue;
        InterlockedIncrement(&soak->reactions);  // the point that opened it is worth trying again
        Sleep(20);
        HMENU items = reinterpret_cast<HMENU>(SendMessageA(menu, MN_GETHMENU, 0, 0));
        const int count = GetMenuItemCount(items);
        RECT r;
        const uint32_t answer = random() % 3;
        if (answer == 0 && count > 0 && GetMenuItemRect(nullptr, items, static_cast<int>(random() % count), &r)) {
            const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            PostMessageA(menu, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageA(menu, WM_LBUTTONUP, 0, at);
            InterlockedIncrement(&soak->listsChosen);
        } else if (answer == 1 && GetWindowRect(menu, &r)) {  // a click beside it, in screen coordinates
            const LPARAM away = MAKELPARAM(r.right + 40, r.bottom + 40);
            PostMessageA(menu, WM_LBUTTONDOWN, MK_LBUTTON, away);
            PostMessageA(menu, WM_LBUTTONUP, 0, away);
            InterlockedIncrement(&soak->listsClickedAway);
        } else {
            PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            InterlockedIncrement(&soak->listsEscaped);
        }
        InterlockedIncrement(&soak->menusAnswered);
        for (int waited = 0; IsWindow(menu) && IsWindowVisible(menu) && waited < 2000; waited += 10) Sleep(10);
    }
    return 0;
}

// A code address as module+offset, which the module's symbols resolve.
std::string codeAddress(DWORD address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(address)), &module))
        return "";
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof path);
    const char* name = strrchr(path, '\\') ? strrchr(path, '\\') + 1 : path;
    char text[MAX_PATH + 16];
    snprintf(text, sizeof text, "%s+0x%lx", name, static_cast<unsigned long>(address - reinterpret_cast<uintptr_t>(module)));
    return text;
}

// Where a stopped thread is: its instruction and the words of its stack
// that point into a module's code, most recent first (return addresses,
// with some stale ones among them).
std::string whereThreadIs(HANDLE thread) {
    if (!thread || SuspendThread(thread) == static_cast<DWORD>(-1)) return "unknown";
    CONTEXT c = {};
    c.ContextFlags = CONTEXT_CONTROL;
    std::string text;
    if (GetThreadContext(thread, &c)) {
        text = "at " + codeAddress(c.Eip) + ", called from";
        DWORD words[2048] = {};
        SIZE_T read = 0;
        ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(c.Esp)), words, sizeof words, &read);
        int found = 0;
        for (SIZE_T k = 0; k < read / 4 && found < 12; ++k) {
            const std::string at = words[k] > 0x10000 ? codeAddress(words[k]) : "";
            if (at.empty()) continue;
            text += " " + at;
            ++found;
        }
    }
    ResumeThread(thread);
    return text;
}

// What is on the screen when a thread stops: the windows that may hold it.
BOOL CALLBACK printShown(HWND window, LPARAM) {
    if (!IsWindowVisible(window)) return TRUE;
    char name[64] = {};
    WCHAR title[64] = {};
    GetClassNameA(window, name, sizeof name);
    InternalGetWindowText(window, title, 64);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    printf("  shown: a window of class %s, \"%ls\", of %s\n", name, title,
           process == GetCurrentProcessId() ? "this process" : "another process");
    return TRUE;
}

DWORD WINAPI watchdogThread(LPVOID param) {
    auto* soak = static_cast<Soak*>(param);
    LONG audio = -1, message = -1;
    DWORD audioSince = GetTickCount(), messageSince = audioSince;
    while (!soak->stop) {
        Sleep(250);
        const DWORD t = GetTickCount();
        if (soak->audioBeat != audio) audio = soak->audioBeat, audioSince = t;
        if (soak->messageBeat != message) message = soak->messageBeat, messageSince = t;
        const char* stuck = t - audioSince > kStuckMs ? "the audio thread" : t - messageSince > kStuckMs ? "the message thread" : nullptr;
        if (!stuck) continue;
        printf("DEADLOCK: %s has not moved for %lu s; audio thread at \"%s\", message thread at \"%s\", the host's last "
               "answer back: %s; holding a mutex: %s (%s)\n",
               stuck, kStuckMs / 1000, soak->audioAt, soak->messageAt, soak->answerAt, mutexHolders().c_str(), currentCase());
        printf("  the message thread: %s\n  the audio thread: %s\n", whereThreadIs(soak->messageThread).c_str(),
               whereThreadIs(soak->audio).c_str());
        EnumWindows(printShown, 0);
        printf("\n0 passed, 1 failed\n");
        fflush(stdout);
        TerminateProcess(GetCurrentProcess(), kExitStuck);
    }
    return 0;
}

// Names the window message the message thread is about to handle, for the
// longest hold of a mutex.
LRESULT CALLBACK nameWindowMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        switch (m->message) {
        case WM_LBUTTONDOWN: setMutexActivity("WM_LBUTTONDOWN"); break;
        case WM_LBUTTONUP: setMutexActivity("WM_LBUTTONUP"); break;
        case WM_RBUTTONDOWN: setMutexActivity("WM_RBUTTONDOWN"); break;
        case WM_MOUSEMOVE: setMutexActivity("WM_MOUSEMOVE"); break;
        case WM_MOUSEWHEEL: setMutexActivity("WM_MOUSEWHEEL"); break;
        case WM_TIMER: setMutexActivity("WM_TIMER"); break;
        case WM_PAINT: setMutexActivity("WM_PAINT"); break;
        case WM_KEYDOWN: setMutexActivity("WM_KEYDOWN"); break;
        default: setMutexActivity("another window message"); break;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The message thread's holds of a mutex, by what the step of the soak's loop
// that took them was: of each step, its longest single hold, as the
// longest-hold figure measures, and the allocator calls inside its holds.
struct StepHolds {
    std::vector<double> longest;
    long holds = 0, allocations = 0;
};
struct HoldsByMessage {
    std::map<std::string, StepHolds> steps;
    double longestMs = 0;
    std::string longestIn;
    void note(const char* what, MutexTimes& since) {
        const MutexTimes now = mutexTimes();
        const char* activity;
        const double ms = longestMutexHoldMs(&activity);
        if (now.acquisitions > since.acquisitions) {
            StepHolds& step = steps[what];
            step.longest.push_back(ms);
            step.holds += now.acquisitions - since.acquisitions;
            step.allocations += now.allocationsHolding - since.allocationsHolding;
            if (ms > longestMs) longestMs = ms, longestIn = std::string(activity) + " (a step of " + what + ")";
        }
        resetLongestMutexHold();
        since = now;
    }
};

struct Counts {
    long automation = 0, settings = 0, rates = 0, input = 0;
};

void automationMessage(FxHost& host, Random& random) {
    static const int32_t kHighest[] = {1, 24, 200, 20000, 20000};
    static const char* const kNames[] = {"message 100", "message 101", "message 102", "message 103", "message 104", "message 105"};
    const int32_t code = kMsgLoadStoredParams + static_cast<int32_t>(random() % 6);
    setMutexActivity(kNames[code - kMsgLoadStoredParams]);
    const int32_t a = static_cast<int32_t>(random() % kSlots);
    const int32_t n = static_cast<int32_t>(random() % 5);
    const int32_t value = static_cast<int32_t>(random() % (kHighest[n] + 1));
    const bool all = (code == kMsgLoadStoredParams || code == kMsgRedrawChangedParams) && random() % 4 == 0;
    host.send(code, all ? -1 : a, a + 1, n, 0, value);
}

void onNotification(void* param, const Notification& n) {
    auto* soak = static_cast<Soak*>(param);
    if (n.code == kNotifyAutomationEvent || n.code == kNotifyPopupOpens) InterlockedIncrement(&soak->reactions);
    if (n.code == kNotifyParamChanged && soak->answering && soak->answerRandom() % 6 == 0) {
        answerBack(*soak, soak->answerRandom());
        soak->answerAt = "done: an answer to code 23";
    }
}

// Uniform points of the client area at first; later half of them near the
// points that made the plug-in react, so that its controls get worked.
POINT nextPoint(Soak& soak, Random& random, const RECT& client) {
    if (soak.reactions != soak.reactionsSeen) {
        soak.reactionsSeen = soak.reactions;
        if (soak.lastInput.x >= 0 && soak.livelyPoints.size() < 64) soak.livelyPoints.push_back(soak.lastInput);
    }
    POINT p = {static_cast<LONG>(random() % (client.right + 1)), static_cast<LONG>(random() % (client.bottom + 1))};
    if (!soak.livelyPoints.empty() && random() % 2) {
        const POINT lively = soak.livelyPoints[random() % soak.livelyPoints.size()];
        p.x = std::min<LONG>(client.right, std::max<LONG>(0, lively.x + static_cast<LONG>(random() % 7) - 3));
        p.y = std::min<LONG>(client.bottom, std::max<LONG>(0, lively.y + static_cast<LONG>(random() % 7) - 3));
    }
    return p;
}

bool panelInput(Soak& soak, Random& random) {
    FxHost& host = *soak.host;
    if (!soak.panel || !IsWindow(soak.panel)) {
        const int32_t a = static_cast<int32_t>(random() % kSlots);
        host.send(kMsgOpenPanel, a, a + 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(host.window())), kStripTag);
        soak.panel = findPanel(host);
        return true;
    }
    if (soak.releaseAt) return false;  // a press is held
    RECT client;
    GetClientRect(soak.panel, &client);
    // In run mode 0 half the clicks walk a grid of the panel's points every
    // 20 pixels, in an order of the seed's, from where the last stretch
    // stopped, so that a control that answers only then (Options) is found
    // and, once it opened a menu, tried again.
    const bool scan = soak.inStretch && random() % 2;
    POINT at = nextPoint(soak, random, client);
    if (scan) {
        if (soak.grid.empty()) {
            for (LONG y = 8; y < client.bottom; y += 20)
                for (LONG x = 8; x < client.right; x += 20) soak.grid.push_back({x, y});
            std::shuffle(soak.grid.begin(), soak.grid.end(), random);
        }
        at = soak.grid[soak.scanAt];
        soak.scanAt = (soak.scanAt + 1) % static_cast<int>(soak.grid.size());
        ++soak.scanned;
    }
    soak.lastInput = at;
    const int x = at.x, y = at.y;
    POINT screen = {x, y};
    ClientToScreen(soak.panel, &screen);
    SetCursorPos(screen.x, screen.y);
    const uint32_t kind = scan ? 1 : random() % 8;
    if (kind == 0) {  // held: a drag on a field's arrows, a menu on its list half, a move elsewhere
        InterlockedExchange(&soak.releaseAt, static_cast<LONG>(GetTickCount() + 250 + random() % 250));
        if (random() % 3 == 0)  // within the release wait, or in the drag that follows it
            InterlockedExchange(&soak.closeAt, static_cast<LONG>(GetTickCount() + (random() % 2 ? 60 + random() % 100 : 300)));
        PostMessageA(soak.panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    } else if (kind <= 4) {
        PostMessageA(soak.panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageA(soak.panel, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    } else if (kind <= 6) {
        PostMessageA(soak.panel, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        PostMessageA(soak.panel, WM_MOUSEWHEEL, MAKEWPARAM(0, random() % 2 ? 120 : -120), MAKELPARAM(screen.x, screen.y));
    } else {
        PostMessageA(soak.panel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    }
    return true;
}

}  // namespace

void validateSoak(const ValidateOptions& options, Report& report) {
    report.begin("soak");
    FxHost host;
    if (!host.load(options.plugin)) {
        report.check(false, "the plug-in does not load");
        return;
    }
    const bool watched = watchMutexes(host.module());
    host.init();
    assignStrips(host, kSlots);
    host.block().runMode = 1;
    for (int32_t a = 0; a < kSlots; ++a) host.send(kMsgStartProcessing, a);
    host.block().automationOn = 1;  // panel edits are then events, and the stored values follow restores only

    Soak soak;
    soak.host = &host;
    host.setNotificationHandler(onNotification, &soak);
    soak.userSeed = options.seed * 7919u + 1;
    PluginSettings model[kSlots];
    soak.model = model;
    soak.answerRandom.seed(options.seed * 104729u + 3);
    soak.answers = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(soak.answers, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&soak));
    SetWindowLongPtrA(soak.answers, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(answerProc));
    Random random(options.seed);
    Counts counts;
    HANDLE threads[] = {CreateThread(nullptr, 0, audioThread, &soak, 0, nullptr),
                        CreateThread(nullptr, 0, userThread, &soak, 0, nullptr),
                        CreateThread(nullptr, 0, watchdogThread, &soak, 0, nullptr)};
    soak.audio = threads[0];
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &soak.messageThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    const Census before = Census::take();
    HoldsByMessage holdsIn;
    resetLongestMutexHold();
    HHOOK nameWindowMessages = SetWindowsHookExA(WH_GETMESSAGE, nameWindowMessage, nullptr, GetCurrentThreadId());
    const double start = secondsNow();
    // Every 5 s, 2 s in run mode 0 (as when the host's transport stops),
    // in which the user works the panel more.
    double stretchEndsMs = 0;
    auto setRunMode = [&host](int32_t mode) {
        setMutexActivity(mode ? "message 2 (run mode 1)" : "message 3 (run mode 0)");
        host.block().runMode = mode;
        for (int32_t a = 0; a < kSlots; ++a) host.send(mode ? kMsgStartProcessing : kMsgStopProcessing, a);
    };
    while (millisecondsSince(start) < options.seconds * 1000.0) {
        const double now = millisecondsSince(start);
        if (!stretchEndsMs && static_cast<long>(now) % 5000 >= 3000 && now < options.seconds * 1000.0 - 2500) {
            soak.messageAt = "run mode 0 begins";
            InterlockedExchange(&soak.audioPaused, 1);
            MutexTimes held = mutexTimes();
            setRunMode(0);
            holdsIn.note("message 3 (run mode 0)", held);
            stretchEndsMs = now + 2000;
            soak.inStretch = true;
            ++soak.stretches;
        } else if (stretchEndsMs && now >= stretchEndsMs) {
            soak.messageAt = "run mode 1 again";
            MutexTimes held = mutexTimes();
            setRunMode(1);
            holdsIn.note("message 2 (run mode 1)", held);
            InterlockedExchange(&soak.audioPaused, 0);
            stretchEndsMs = 0;
            soak.inStretch = false;
        }
        InterlockedIncrement(&soak.messageBeat);
        soak.messageAt = "its own loop";
        setMutexActivity("window messages");
        soak.answering = true;
        MutexTimes held = mutexTimes();
        host.pump();
        holdsIn.note("window messages", held);
        soak.answering = false;
        const uint32_t pick = stretchEndsMs ? 60 + random() % 40 : random() % 100;
        char what[96];
        snprintf(what, sizeof what, "soak, seed %u, message %ld", options.seed, counts.automation + counts.settings + counts.rates + counts.input);
        setCurrentCase(what);
        if (pick < 40) {
            soak.messageAt = "an automation message";
            automationMessage(host, random);
            holdsIn.note("messages 100 to 105", held);
            ++counts.automation;
        } else if (pick < 45) {
            soak.messageAt = "message 13";
            setMutexActivity(soak.messageAt);
            const int rate = static_cast<int>(random() % kRateCount);
            host.send(kMsgSampleRate, kRates[rate]);
            soak.rateInForce = rate;
            holdsIn.note("message 13", held);
            ++counts.rates;
        } else if (pick < 55) {
            soak.messageAt = "message 10";
            setMutexActivity(soak.messageAt);
            const int32_t a = static_cast<int32_t>(random() % kSlots);
            const PluginSettings s = randomSettings(random);
            if (restoreSettings(host, a, oneAssignmentBlock(a + 1, kStripTag, s))) model[a] = s;
            holdsIn.note("message 10", held);
            ++counts.settings;
        } else if (pick < 60) {
            soak.messageAt = "message 11";
            setMutexActivity(soak.messageAt);
            report.check(saveSettings(host, -1).size() == 36 + 56 * kSlots, "message 11 lost assignments during the soak");
            holdsIn.note("message 11", held);
            ++counts.settings;
        } else {
            soak.messageAt = "panel input";
            setMutexActivity("message 6 (opening the panel)");
            if (panelInput(soak, random)) ++counts.input;
            holdsIn.note("message 6", held);
        }
    }
    soak.answering = true;
    if (stretchEndsMs) {
        setRunMode(1);
        InterlockedExchange(&soak.audioPaused, 0);
    }
    InterlockedExchange(&soak.closeAt, 0);
    setMutexActivity("window messages");
    MutexTimes lastHeld = mutexTimes();
    host.pump(800);  // let a held press go
    holdsIn.note("window messages", lastHeld);
    soak.answering = false;
    UnhookWindowsHookEx(nameWindowMessages);
    soak.stop = 1;
    // The user's thread may be sending to a window of this thread: pump while waiting.
    for (HANDLE t : threads) {
        while (MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) host.pump();
        CloseHandle(t);
    }
    host.block().automationOn = 0;
    host.setNotificationHandler(nullptr, nullptr);
    DestroyWindow(soak.answers);
    report.check(cursorFree(), "the cursor is left clipped after the soak");
    ClipCursor(nullptr);  // the display is shared: never leave it pinned
    host.send(kMsgClosePanel);
    host.pump(50);
    report.check(visibleWindows(host) == 0, std::to_string(visibleWindows(host)) + " window(s) of the plug-in left after message 7");
    // Not judged: the soak's own records grow too; the life cycle group judges leaks.
    report.figure("the process before the soak: " + before.text() + "; after it and message 7: " + Census::take().text());
    report.check(soak.reassigned, "message 8 after a message 9 did not take the freed slot again");

    char line[256];
    snprintf(line, sizeof line,
             "soak of %d s: %zu buffers, %ld automation messages, %ld settings messages, %ld rate changes, %ld panel "
             "inputs, %ld menus answered, %ld clicks to end a move",
             options.seconds, soak.times.call.size(), counts.automation, counts.settings, counts.rates, counts.input,
             soak.menusAnswered, soak.clicksToEnd);
    report.figure(line);
    snprintf(line, sizeof line, "the host answered back: %ld re-targets (15, 6), %ld closes (7), %ld removals (9, then 8)",
             soak.retargets, soak.closes, soak.removals);
    report.figure(line);
    snprintf(line, sizeof line,
             "the user's menus: %ld items chosen, %ld escaped, %ld clicked away; in %ld stretches of run mode 0 (%ld clicks "
             "on the panel's grid): %ld windows of the panel closed, %ld dialogs cancelled, %ld help questions answered",
             soak.listsChosen, soak.listsEscaped, soak.listsClickedAway, soak.stretches, soak.scanned, soak.dialogs.windowsClosed,
             soak.dialogs.dialogsCancelled, soak.dialogs.helpAnswered);
    report.figure(line);
    long edits = 0, lists = 0, changes = 0;
    for (const Notification& n : host.notifications()) {
        edits += n.code == kNotifyAutomationEvent;
        lists += n.code == kNotifyPopupOpens;
        changes += n.code == kNotifyParamChanged;
    }
    snprintf(line, sizeof line, "the plug-in sent %ld recorded edits (code 100), %ld menus (code 25), %ld changes (code 23)",
             edits, lists, changes);
    report.figure(line);
    for (const std::string& split : splitText("FxProcessBuffer during the soak", soak.times, watched)) report.figure(split);
    std::string byRate = "FxProcessBuffer during the soak by the sample rate in force, 99.9th percentile:";
    for (int r = 0; r < kRateCount; ++r) {
        char part[64];
        snprintf(part, sizeof part, "%s %d Hz %.3f ms (%zu calls)", r ? ";" : "", kRates[r],
                 percentile(soak.timesAtRate[r], 99.9), soak.timesAtRate[r].size());
        byRate += part;
    }
    report.figure(byRate);
    if (watched) {
        snprintf(line, sizeof line, "the message thread's longest hold of a mutex: %.3f ms, in %s", holdsIn.longestMs,
                 holdsIn.longestIn.c_str());
        report.figure(line);
        for (const auto& in : holdsIn.steps) {
            const StepHolds& step = in.second;
            snprintf(line, sizeof line,
                     "the message thread's holds in %s: %zu steps that held a mutex, %ld holds; the longest hold of each "
                     "step: median %.3f ms, 99.9th %.3f, max %.3f; %ld allocator calls inside the holds",
                     in.first.c_str(), step.longest.size(), step.holds, percentile(step.longest, 50),
                     percentile(step.longest, 99.9), percentile(step.longest, 100), step.allocations);
            report.figure(line);
        }
    }
    report.figure("FxProcessBuffer during the soak: " + allocationText(soak.times) + "; " + holdsText(soak.times));
    report.check(soak.times.allocations == 0, "allocations in FxProcessBuffer during the soak: " + allocationText(soak.times));
    if (!callTimesAlone.call.empty()) {
        const std::vector<double>& alone = callTimesAlone.call;
        snprintf(line, sizeof line, "during the soak / alone: median %.2f, 99th percentile %.2f, 99.9th %.2f",
                 percentile(soak.times.call, 50) / std::max(1e-6, percentile(alone, 50)),
                 percentile(soak.times.call, 99) / std::max(1e-6, percentile(alone, 99)),
                 percentile(soak.times.call, 99.9) / std::max(1e-6, percentile(alone, 99.9)));
        report.figure(line);
    }
    report.check(!soak.times.call.empty(), "the audio thread processed nothing");
    if (options.expectMutex)
        report.check(mutexAcquisitions() > 0, "no acquisition of a mutex seen: the wrapping of the plug-in's mutex calls is broken");

    // Stored values: only the restores reached them. Values in force: heard.
    host.send(kMsgSampleRate, 44100);
    for (int32_t a = 0; a < kSlots; ++a) {
        setCurrentCase("soak, the values of assignment " + std::to_string(a));
        PluginSettings stored;
        const bool read = settingsOfBlock(saveSettings(host, a), stored);
        const PluginSettings& m = model[a];
        const bool same = read && stored.bypass == m.bypass && stored.semitones == m.semitones &&
                          stored.cents == m.cents && stored.tempo == m.tempo && stored.speed == m.speed;
        report.check(same, "assignment " + std::to_string(a) + " stores " + settingsText(stored) + ", expected " +
                               settingsText(m) + " (seed " + std::to_string(options.seed) + ")");
        host.send(kMsgLoadStoredParams, a, a + 1);  // the stored values in force
        host.send(kMsgStartProcessing, a);
        const double ratio = durationRatio(m);
        const std::vector<int32_t> input = tone(44100 * 2, 440, 44100);
        const std::vector<int32_t> out = playThrough(host, a, input, framesFittingWork(ratio, 4096));
        snprintf(line, sizeof line, "assignment %d plays %zu frames for %zu at %s", a, out.size() / 2, input.size() / 2,
                 settingsText(m).c_str());
        report.check(std::abs(out.size() / 2.0 - input.size() / 2 * ratio) <= 8192, line);
    }
}
