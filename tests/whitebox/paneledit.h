#pragma once
// The panel as a user edits it, with real window messages, and the host's
// other threads: the fixture that the editing and drag tests share.
#include <cstring>
#include <string>
#include <vector>

#include "panel/layout.h"
#include "panel/panel.h"
#include "fxhost/panelhost.h"
#include "tests/support/panelpicture.h"
#include "whitebox/whitebox.h"

inline std::vector<int32_t> codesOf(const std::vector<Notification>& notes) {
    std::vector<int32_t> codes;
    for (const Notification& n : notes) codes.push_back(n.code);
    return codes;
}

inline PluginSettings shownSettings(const ParamSet& p) { return {p.bypass, p.semitones, p.cents, p.tempo, p.speed}; }

inline EngineOp engineOpOf(int32_t field) {
    return field == kParamTempo ? EngineOp::TempoChange : field == kParamSpeed ? EngineOp::RateChange : EngineOp::Pitch;
}

class PanelEditTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        for (int32_t k = 0; k < 2; ++k) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(k));
        host->send(kMsgOpenPanel, 0, routeOfStrip(0), static_cast<int32_t>(reinterpret_cast<uintptr_t>(host->window())));
        ASSERT_NE(panelWindow, nullptr);
        host->pump();
        clearEngineCalls();
        host->clearRecords();
    }
    // A value in force before the edit, as the panel shows it.
    void start(int32_t field, int32_t value) {
        paramField(liveParams[0], field) = value;
        paramField(storedParams[0], field) = value;
        repaint();
        clearEngineCalls();
        host->clearRecords();
    }
    void repaint() {
        InvalidateRect(panelWindow, nullptr, FALSE);
        UpdateWindow(panelWindow);
    }
    POINT onScreen(int x, int y) {
        POINT p = {x, y};
        ClientToScreen(panelWindow, &p);
        return p;
    }
    // Press and release queued together: a click, whatever the machine's speed.
    void click(int x, int y) {
        SetCursorPos(onScreen(x, y).x, onScreen(x, y).y);
        PostMessageA(panelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageA(panelWindow, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        host->pump();
    }
    // A press alone: the value list opens on it, or it is held.
    void press(int x, int y) {
        SetCursorPos(onScreen(x, y).x, onScreen(x, y).y);
        PostMessageA(panelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        host->pump();
    }
    void wheel(int x, int y, int delta, bool shift) {
        PostMessageA(panelWindow, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
        const POINT p = onScreen(x, y);
        PostMessageA(panelWindow, WM_MOUSEWHEEL, MAKEWPARAM(shift ? MK_SHIFT : 0, static_cast<WORD>(delta)),
                     MAKELPARAM(p.x, p.y));
        host->pump();
        if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    }
    std::string pictureDifference() {
        const HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(host->block().hostFont));
        return firstDifference(captureWindow(panelWindow),
                               expectedPanel(GetModuleHandleA(nullptr), font, {shownSettings(liveParams[0]), false}));
    }
    // One committed edit of `field` to `value`: in force, stored, applied once, told, drawn.
    void expectCommitted(int32_t field, int32_t value) {
        EXPECT_EQ(paramField(liveParams[0], field), value);
        EXPECT_EQ(paramField(storedParams[0], field), value);
        const std::vector<EngineCall> calls = engineCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].engine, 0);
        EXPECT_EQ(calls[0].op, engineOpOf(field));
        EXPECT_EQ(codesOf(host->notifications()), std::vector<int32_t>{kNotifyParamChanged});
        EXPECT_EQ(pictureDifference(), "");
    }
    void expectNothingCommitted(const ParamSet& before) {
        EXPECT_TRUE(liveParams[0] == before);
        EXPECT_TRUE(engineCalls().empty());
        EXPECT_EQ(pictureDifference(), "");
    }
};

// Audio on a thread of its own, as in a host: buffers of a tone, fed until stopped.
class AudioFeeder {
public:
    AudioFeeder(FxHost& host, int32_t slot) : host_(host), slot_(slot) {
        thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    ~AudioFeeder() { stop(); }
    LONG stop() {
        if (thread_) {
            InterlockedExchange(&stop_, 1);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return buffers_;
    }

private:
    static DWORD WINAPI run(LPVOID self) {
        auto* feeder = static_cast<AudioFeeder*>(self);
        std::vector<int32_t> buffer(kHostBufferBytes / 4);
        for (int32_t k = 0; !feeder->stop_; ++k) {
            for (int f = 0; f < 1024; ++f) buffer[2 * f] = buffer[2 * f + 1] = ((f + k) % 100 - 50) * 10000000;
            feeder->host_.process(feeder->slot_, buffer.data(), 1024 * 8);
            InterlockedIncrement(&feeder->buffers_);
        }
        return 0;
    }
    FxHost& host_;
    int32_t slot_;
    volatile LONG stop_ = 0;
    volatile LONG buffers_ = 0;
    HANDLE thread_;
};

// The host window's answer to code 23: a helper thread must be able to take
// "MYMUTEX" and panelLock while the module waits for the answer, and the
// host then sends a message of its own, as hosts do.
struct LockProbe {
    FxHost* host;
    int probes = 0, mutexTaken = 0, panelLockTaken = 0;

    static DWORD WINAPI takeBoth(LPVOID self) {
        auto* probe = static_cast<LockProbe*>(self);
        HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kEngineMutexName);
        // Generous: the audio thread holds the mutex for a buffer at a time.
        if (mutex && WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0) {
            ++probe->mutexTaken;
            ReleaseMutex(mutex);
        }
        if (mutex) CloseHandle(mutex);
        for (int waited = 0; waited < 5000; ++waited) {
            if (TryEnterCriticalSection(&panelLock)) {
                ++probe->panelLockTaken;
                LeaveCriticalSection(&panelLock);
                break;
            }
            Sleep(1);
        }
        return 0;
    }
    static void onNotification(void* self, const Notification& note) {
        auto* probe = static_cast<LockProbe*>(self);
        if (note.code != kNotifyParamChanged) return;
        ++probe->probes;
        // One failed probe fails the test: no need to wait out the others.
        if (probe->mutexTaken + 1 < probe->probes || probe->panelLockTaken + 1 < probe->probes) return;
        HANDLE helper = CreateThread(nullptr, 0, takeBoth, probe, 0, nullptr);
        WaitForSingleObject(helper, INFINITE);
        CloseHandle(helper);
        probe->host->send(kMsgRedrawParam, 0, routeOfStrip(0), kParamTempo, 0, liveParams[0].tempo);
    }
};


// A host message as the tests send it.
struct SentMessage {
    int32_t code, argA, argB, argC;
};
inline void sendToModule(FxHost& host, const SentMessage& m) {
    if (m.code == kMsgShutdown)
        host.shutdown();  // the host then knows not to send it again
    else
        host.send(m.code, m.argA, m.argB, m.argC);
}

// A window of the host on the panel's thread. Another thread sends it a host
// message, which the panel's thread then handles inside whatever loop it is
// in (the wait for a release, a menu, a dialog), as it would handle a message
// for a host window of its own.
class HostMessenger {
public:
    explicit HostMessenger(FxHost& host) : host_(host), panelThread_(GetCurrentThreadId()) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FxTestHostMessenger";
        RegisterClassA(&wc);  // fails harmlessly for the second messenger of a process
        window_ = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~HostMessenger() {
        finish();
        DestroyWindow(window_);
    }
    HostMessenger(const HostMessenger&) = delete;
    HostMessenger& operator=(const HostMessenger&) = delete;

    // From a thread other than the panel's: returns once the panel's thread has handled it.
    void send(const SentMessage& message) {
        SendMessageA(window_, kSendHostMessage, 0, reinterpret_cast<LPARAM>(&message));
    }
    // From a thread of its own: once `ready()` holds, sends `message`, then
    // posts a left release to the panel's thread if `releaseAfter`, then
    // calls `afterwards` if given.
    void sendWhen(bool (*ready)(), const SentMessage& message, bool releaseAfter, void (*afterwards)() = nullptr) {
        finish();
        ready_ = ready;
        later_ = message;
        releaseAfter_ = releaseAfter;
        afterwards_ = afterwards;
        sent_ = false;
        thread_ = CreateThread(nullptr, 0, sendLater, this, 0, nullptr);
    }
    // Posted behind whatever the test posted to the panel's thread before:
    // once markerSeen(), the panel's thread has handled all of that.
    void postMarker() {
        markerSeen_ = false;
        PostMessageA(window_, kMarker, 0, 0);
    }
    bool markerSeen() const { return markerSeen_; }
    bool finish() {
        if (thread_) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return sent_;
    }

private:
    static constexpr UINT kSendHostMessage = WM_APP + 0x61;
    static constexpr UINT kMarker = WM_APP + 0x62;
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<HostMessenger*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self && message == kMarker) self->markerSeen_ = true;
        if (!self || message != kSendHostMessage) return DefWindowProcA(window, message, wParam, lParam);
        sendToModule(self->host_, *reinterpret_cast<const SentMessage*>(lParam));
        return 0;
    }
    static DWORD WINAPI sendLater(LPVOID context) {
        auto* self = static_cast<HostMessenger*>(context);
        for (int waited = 0; !self->ready_() && waited < 10000; ++waited) Sleep(1);
        self->send(self->later_);
        self->sent_ = true;
        if (self->releaseAfter_) PostThreadMessageA(self->panelThread_, WM_LBUTTONUP, 0, 0);
        if (self->afterwards_) self->afterwards_();
        return 0;
    }
    FxHost& host_;
    DWORD panelThread_;
    HWND window_ = nullptr;
    HANDLE thread_ = nullptr;
    bool (*ready_)() = nullptr;
    SentMessage later_ = {};
    bool releaseAfter_ = false;
    void (*afterwards_)() = nullptr;
    volatile bool sent_ = false;
    volatile bool markerSeen_ = false;
};

// The host window's answer to the first notification of `code` after `arm`:
// a message of its own, sent from inside its window procedure as hosts do.
struct HostAnswer {
    FxHost* host;
    SentMessage answer = {};
    int32_t code = kNotifyParamChanged;
    bool armed = false;
    void arm(const SentMessage& message, int32_t onCode = kNotifyParamChanged) {
        answer = message;
        code = onCode;
        armed = true;
    }
    static void onNotification(void* self, const Notification& note) {
        auto* a = static_cast<HostAnswer*>(self);
        if (note.code != a->code || !a->armed) return;
        a->armed = false;
        sendToModule(*a->host, a->answer);
    }
};
