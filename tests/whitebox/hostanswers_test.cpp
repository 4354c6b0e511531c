// Hosts that answer back: a host re-targets or closes the panel inside its
// answer to code 23, or sends a message that the panel's thread handles while
// it waits for a release or holds a drag. Every edit stays on the assignment
// it began on. Suites named Panel* hold the display.
#include <functional>

#include "fxhost/menudriver.h"
#include "fxhost/settingsfile.h"
#include "panel/editing.h"
#include "panel/tracking.h"
#include "tests/support/filedialogdriver.h"
#include "whitebox/paneledit.h"

namespace {

// Speed: its right edge at x 107, rows 48 to 66, the middle at 57.
constexpr POINT kSpeedUp = {100, 50};
constexpr int32_t kSpeedMiddle = 57;
constexpr POINT kSemitonesUp = {100, 101};
constexpr POINT kTempoUp = {180, 50};

const SentMessage kShowStrip1 = {kMsgSelectTrack, 2, 0, 0};  // route of strip 1
const SentMessage kOpenOn1 = {kMsgOpenPanel, 1, 2, 0};
const SentMessage kShowStrip0 = {kMsgSelectTrack, 1, 0, 0};
const SentMessage kOpenOn0 = {kMsgOpenPanel, 0, 1, 0};
const SentMessage kClose = {kMsgClosePanel, 0, 0, 0};
const SentMessage kRemove0 = {kMsgRemove, 0, 0, 0};
const SentMessage kRemove1 = {kMsgRemove, 1, 0, 0};

// The release wait's clock stands still until the host's message has been
// handled (and the release posted): however slow the machine, the wait is
// still running when the message comes.
volatile LONG clockHeld;
DWORD heldAt;
DWORD WINAPI heldClock() { return clockHeld ? heldAt : GetTickCount(); }
void holdTheClock() {
    heldAt = GetTickCount();
    InterlockedExchange(&clockHeld, 1);
}
void letTheClockRun() {
    Sleep(50);  // the wait's next turns take the release first
    InterlockedExchange(&clockHeld, 0);
}

// A main window of the host's that owns the panel and is then destroyed:
// it counts the notifications that reach it while it is on its way out.
struct DoomedOwner {
    HWND window = nullptr;
    UINT notifyId = RegisterWindowMessageA(kNotifyMessageName);
    WNDPROC staticProc = nullptr;
    bool destroying = false;
    int notesWhileDestroyed = 0;
    DoomedOwner() {
        window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        staticProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
    ~DoomedOwner() {
        if (IsWindow(window)) DestroyWindow(window);
    }
    void destroy() {
        destroying = true;
        DestroyWindow(window);
    }
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<DoomedOwner*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self && self->destroying && message == self->notifyId) ++self->notesWhileDestroyed;
        return CallWindowProcA(self ? self->staticProc : DefWindowProcA, window, message, wParam, lParam);
    }
};

// Message 6 from a thread of its own, which then ends: the panel's window
// goes with it (under Wine without a message to its procedure).
DWORD WINAPI openOnAThread(LPVOID host) {
    static_cast<FxHost*>(host)->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
    return 0;
}

const ParamSet kValuesOf0 = {0, 20, 150, 10000, 10000};
const ParamSet kValuesOf1 = {1, 3, 40, 6000, 17000};
const ParamSet kDefaults = {0, 12, 100, 10000, 10000};

class PanelHostAnswersTest : public PanelEditTest {
protected:
    void SetUp() override {
        PanelEditTest::SetUp();
        answer.host = host.get();
        host->setNotificationHandler(HostAnswer::onNotification, &answer);
        prepare();
    }
    void TearDown() override {
        host->setNotificationHandler(nullptr, nullptr);
        editTickCount = GetTickCount;
        ClipCursor(nullptr);
        PanelEditTest::TearDown();
    }
    // Both assignments in use with values of their own, the panel open on 0, nothing recorded.
    void prepare() {
        if (!inUse[0]) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(0));
        if (!inUse[1]) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(1));
        host->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
        host->block().automationOn = 0;
        for (int32_t a : {0, 1}) liveParams[a] = storedParams[a] = a == 0 ? kValuesOf0 : kValuesOf1;
        editField = 0;
        repaint();
        host->pump();
        answer.armed = false;
        clearEngineCalls();
        host->clearRecords();
    }
    static bool clipIsFree() {
        RECT r;
        GetClipCursor(&r);
        return r.left == 0 && r.top == 0 && r.right == GetSystemMetrics(SM_CXSCREEN) &&
               r.bottom == GetSystemMetrics(SM_CYSCREEN);
    }
    void holdAt(int32_t offset, DWORD milliseconds) {
        const POINT p = onScreen(speedRect.right, kSpeedMiddle + offset);
        SetCursorPos(p.x, p.y);
        host->pump(milliseconds);
    }
    void releaseButton() {
        PostMessageA(panelWindow ? panelWindow : host->window(), WM_LBUTTONUP, 0, 0);
        host->pump(100);
    }
    // Notifications of `code` from the `from`th on.
    int count(int32_t code, size_t from = 0) {
        const std::vector<Notification> notes = host->notifications();
        int n = 0;
        for (size_t k = from; k < notes.size(); ++k) n += notes[k].code == code;
        return n;
    }
    // Every code 100 event names assignment 0, on strip 0's route.
    void expectEventsOfAssignment0Only() {
        for (const Notification& note : host->notifications()) {
            if (note.code != kNotifyAutomationEvent) continue;
            EXPECT_EQ(note.event.assignment, 0);
            EXPECT_EQ(note.event.routeId, routeOfStrip(0));
        }
    }
    std::string pictureOf1() {
        const HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(host->block().hostFont));
        return firstDifference(captureWindow(panelWindow),
                               expectedPanel(GetModuleHandleA(nullptr), font, {shownSettings(liveParams[1]), false, "In 03"}));
    }
    HostAnswer answer;
};

}  // namespace

// The host answers the edit's code 23 by showing another assignment: the edit
// is stored on (or reported for) the assignment it began on, the other keeps
// its values and the panel draws them.
TEST_F(PanelHostAnswersTest, EditStaysOnItsAssignmentWhenCode23IsAnsweredWithARetarget) {
    struct Edit {
        const char* name;
        int32_t field, after;
        std::function<void()> run;
    };
    const Edit edits[] = {
        {"click on Tempo's up arrow", kParamTempo, 10001, [&] { click(kTempoUp.x, kTempoUp.y); }},
        {"wheel up over Cents", kParamCents, 151, [&] { wheel(130, 108, 120, false); }},
        {"Tempo 75 from the value list", kParamTempo, 7500,
         [&] {
             MenuDriver driver(MenuDriver::kChoose, 25);
             press(130, 57);
         }},
        {"a drag step on Speed", kParamSpeed, 10004,
         [&] {
             press(kSpeedUp.x, kSpeedUp.y);
             holdAt(-9, 1000);  // the first step's answer ends the drag: no second step
             releaseButton();
         }},
        {"a reset during a drag on Semitones", kParamSemitones, 12,
         [&] {
             press(kSemitonesUp.x, kSemitonesUp.y);  // held at the middle: no step
             PostMessageA(panelWindow, WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, MAKELPARAM(107, 108));
             host->pump(100);
             releaseButton();
         }},
    };
    const struct {
        const char* name;
        SentMessage message;
    } answers[] = {{"message 15 for strip 1", kShowStrip1}, {"message 6 on assignment 1", kOpenOn1}};
    for (const Edit& e : edits) {
        for (const auto& a : answers) {
            for (int32_t recording : {0, 1}) {
                SCOPED_TRACE(std::string(e.name) + ", answered with " + a.name + (recording ? ", recording" : ""));
                prepare();
                host->block().automationOn = recording;
                answer.arm(a.message);
                e.run();
                EXPECT_FALSE(answer.armed);
                EXPECT_TRUE(panelShows(1));
                EXPECT_EQ(dragging, 0);
                EXPECT_TRUE(clipIsFree());
                EXPECT_EQ(paramField(liveParams[0], e.field), e.after);
                const int32_t storedOf0 = recording ? paramField(kValuesOf0, e.field) : e.after;
                EXPECT_EQ(paramField(storedParams[0], e.field), storedOf0);
                EXPECT_TRUE(liveParams[1] == kValuesOf1);
                EXPECT_TRUE(storedParams[1] == kValuesOf1);
                for (const EngineCall& call : engineCalls()) EXPECT_EQ(call.engine, 0);
                expectEventsOfAssignment0Only();
                EXPECT_EQ(count(kNotifyAutomationEvent), recording);
                EXPECT_EQ(pictureOf1(), "");
            }
        }
    }
}

// The host closes, removes or re-targets the panel while its thread waits
// for the release: the press neither clicks nor drags, and the cursor is free.
TEST_F(PanelHostAnswersTest, HostMessageDuringTheReleaseWaitEndsThePress) {
    const struct {
        const char* name;
        SentMessage message;
        bool panelOpen;
        ParamSet of0;
    } cases[] = {
        {"message 7", kClose, false, kValuesOf0},
        {"message 9 on the pressed assignment", kRemove0, false, kDefaults},
        {"message 9 on another assignment", kRemove1, false, kValuesOf0},
        {"message 15 for strip 1", kShowStrip1, true, kValuesOf0},
        {"message 6 on assignment 1", kOpenOn1, true, kValuesOf0},
    };
    HostMessenger messenger(*host);
    editTickCount = heldClock;
    for (const auto& c : cases) {
        for (bool released : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (released ? ", then the release" : ", the button held"));
            prepare();
            holdTheClock();
            messenger.sendWhen([] { return editField != 0; }, c.message, released, letTheClockRun);
            press(kSpeedUp.x, kSpeedUp.y);
            EXPECT_TRUE(messenger.finish());
            host->pump(300);
            EXPECT_EQ(dragging, 0);
            EXPECT_TRUE(clipIsFree());
            EXPECT_EQ(panelWindow != nullptr, c.panelOpen);
            EXPECT_TRUE(liveParams[0] == c.of0);
            EXPECT_TRUE(storedParams[0] == c.of0);
            if (c.message.argA != 1 || c.message.code != kMsgRemove) {
                EXPECT_TRUE(liveParams[1] == kValuesOf1);
                EXPECT_TRUE(storedParams[1] == kValuesOf1);
            }
            EXPECT_TRUE(engineCalls().empty());
            EXPECT_EQ(count(kNotifyParamChanged), 0);
            ClipCursor(nullptr);
        }
    }
}

// A message of the host between the drag's steps: a re-target or a close ends
// the drag as a release would (clip free, arrow cursor, one code 23); the
// value reached stays on the dragged assignment and later steps change nothing.
TEST_F(PanelHostAnswersTest, DragEndsWhenTheHostRetargetsOrClosesThePanel) {
    const struct {
        const char* name;
        SentMessage message;
        bool recording;
        bool ends;
        bool removesDragged;
    } cases[] = {
        {"message 15 for strip 1", kShowStrip1, false, true, false},
        {"message 15 for strip 1, recording", kShowStrip1, true, true, false},
        {"message 6 on assignment 1", kOpenOn1, false, true, false},
        {"message 7", kClose, false, true, false},
        {"message 7, recording", kClose, true, true, false},
        {"message 9 on another assignment", kRemove1, false, true, false},
        {"message 9 on the dragged assignment", kRemove0, false, true, true},
        {"message 15 for the strip shown", kShowStrip0, false, false, false},
        {"message 6 on the assignment shown", kOpenOn0, false, false, false},
    };
    const HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        host->block().automationOn = c.recording ? 1 : 0;
        press(kSpeedUp.x, kSpeedUp.y);
        ASSERT_EQ(dragging, 1);
        holdAt(-9, 600);
        const int32_t reached = liveParams[0].speed;
        ASSERT_GT(reached, 10000);
        const size_t sentAt = host->notifications().size();
        sendToModule(*host, c.message);
        if (!c.ends) {
            EXPECT_EQ(dragging, 1);
            holdAt(-9, 600);
            releaseButton();
            EXPECT_GT(liveParams[0].speed, reached);
            EXPECT_TRUE(clipIsFree());
            continue;
        }
        EXPECT_EQ(dragging, 0);
        EXPECT_TRUE(clipIsFree());
        EXPECT_EQ(GetCursor(), arrow);
        EXPECT_EQ(count(kNotifyParamChanged, sentAt), 1);
        holdAt(-9, 400);
        releaseButton();
        EXPECT_EQ(count(kNotifyParamChanged, sentAt), 1);  // no step after the end, nothing at the release
        const int32_t kept = c.removesDragged ? kDefaults.speed : reached;
        EXPECT_EQ(liveParams[0].speed, kept);
        EXPECT_EQ(storedParams[0].speed, c.recording ? kValuesOf0.speed : kept);
        if (c.message.code != kMsgRemove || c.message.argA != 1) {
            EXPECT_TRUE(liveParams[1] == kValuesOf1);
            EXPECT_TRUE(storedParams[1] == kValuesOf1);
        }
        expectEventsOfAssignment0Only();
        for (const EngineCall& call : engineCalls()) EXPECT_EQ(call.engine, 0);
    }
}

// The host switches the panel while the Options menu is shown: the command
// chosen in it was meant for the assignment shown before, and does nothing.
TEST_F(PanelHostAnswersTest, OptionsCommandChosenAfterTheHostSwitchedThePanelDoesNothing) {
    HostMessenger messenger(*host);
    struct Switch {
        HostMessenger* messenger;
        static void onShown(void* self) { static_cast<Switch*>(self)->messenger->send(kShowStrip1); }
    } onMenu = {&messenger};
    MenuDriver menu(MenuDriver::kChoose, 2, {}, Switch::onShown, &onMenu);  // Load Presets
    FileDialogDriver dialog("Load PlugIn Preset", FileDialogDriver::kCancel);
    click(250, 110);
    menu.finish();
    EXPECT_TRUE(menu.shown);
    EXPECT_TRUE(panelShows(1));
    EXPECT_FALSE(dialog.finish().shown);
}

// The host closes the panel in its answer to code 26 after the track menu:
// the strip chosen in it does not open the panel again.
TEST_F(PanelHostAnswersTest, TrackChosenAfterTheHostClosedThePanelOpensNothing) {
    answer.arm(kClose, kNotifyPopupClosed);
    MenuDriver menu(MenuDriver::kChoose, 1);  // strip 1
    click(trackLinkRect.left + 4, trackLinkRect.top + 10);
    menu.finish();
    EXPECT_TRUE(menu.shown);
    EXPECT_FALSE(answer.armed);
    EXPECT_EQ(panelWindow, nullptr);
}

// The panel's window destroyed by someone else: with the host's main window
// that owns it, during a drag, or with the thread that opened it. No window
// and no clip are left, no notification reaches the dying owner, the value
// reached stays, message 7 keeps the last good geometry, and message 6 opens
// a whole panel where the last one was.
TEST_F(PanelHostAnswersTest, PanelDestroyedBySomeoneElseLeavesNothingBehind) {
    const struct {
        const char* name;
        bool byOwner;
        bool sixFirst;  // message 6 on the vanished panel before any 7
    } cases[] = {
        {"the owner destroyed during a drag", true, false},
        {"the thread that opened the panel ends, then message 7", false, false},
        {"the thread that opened the panel ends, then message 6", false, true},
    };
    const HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        RECT where;
        GetWindowRect(panelWindow, &where);
        host->send(kMsgClosePanel);
        int32_t reached = liveParams[0].speed;
        if (c.byOwner) {
            DoomedOwner owner;
            hostWindow = owner.window;
            host->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
            press(kSpeedUp.x, kSpeedUp.y);
            ASSERT_EQ(dragging, 1);
            holdAt(-9, 600);
            reached = liveParams[0].speed;
            ASSERT_GT(reached, kValuesOf0.speed);
            owner.destroy();
            hostWindow = host->window();
            EXPECT_EQ(owner.notesWhileDestroyed, 0);
            EXPECT_EQ(panelWindow, nullptr);
            EXPECT_EQ(GetCursor(), arrow);
        } else {
            HANDLE thread = CreateThread(nullptr, 0, openOnAThread, host.get(), 0, nullptr);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            EXPECT_TRUE(panelWindow == nullptr || !IsWindow(panelWindow));
            host->send(kMsgRedrawParam, 0, routeOfStrip(0), kParamTempo, 0, 12000);  // draws into no freed DC
        }
        EXPECT_EQ(dragging, 0);
        EXPECT_TRUE(clipIsFree());
        // The next message 6 opens a whole panel where the last one was.
        auto reopensWhereItWas = [&] {
            host->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
            ASSERT_TRUE(IsWindow(panelWindow));
            host->pump();
            RECT reopened;
            GetWindowRect(panelWindow, &reopened);
            EXPECT_TRUE(EqualRect(&reopened, &where));
            EXPECT_EQ(pictureDifference(), "");
        };
        if (c.sixFirst) reopensWhereItWas();
        host->send(kMsgClosePanel);
        EXPECT_EQ(panelWindow, nullptr);
        EXPECT_EQ(panelX, where.left);
        EXPECT_EQ(panelY, where.top);
        EXPECT_EQ(panelWidth, where.right - where.left);
        EXPECT_EQ(panelHeight, where.bottom - where.top);
        holdAt(-9, 300);  // a step still in flight changes nothing
        EXPECT_EQ(liveParams[0].speed, reached);
        EXPECT_EQ(storedParams[0].speed, reached);
        reopensWhereItWas();
    }
}

// A full restore (message 10 with -1) during a drag frees the dragged slot
// and takes it again with the restored values: the drag ends, and a right
// press afterwards resets nothing. What plays equals what is stored.
TEST_F(PanelHostAnswersTest, FullRestoreDuringADragEndsItAndARightPressResetsNothing) {
    host->send(kMsgRemove, 1);
    host->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
    liveParams[0] = storedParams[0] = paramSet(0, 20, 150, 10000, 12000);
    const std::vector<uint8_t> restored = saveSettings(*host, -1);  // assignment 0 alone, at 120 %, panel open on it
    liveParams[0] = storedParams[0] = kValuesOf0;
    repaint();
    press(kSpeedUp.x, kSpeedUp.y);  // held at the middle: no step
    ASSERT_EQ(dragging, 1);
    ASSERT_TRUE(restoreSettings(*host, -1, restored));
    EXPECT_EQ(dragging, 0);
    EXPECT_TRUE(clipIsFree());
    clearEngineCalls();
    PostMessageA(panelWindow, WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, MAKELPARAM(107, kSpeedMiddle));
    host->pump(100);
    releaseButton();
    EXPECT_EQ(liveParams[0].speed, 12000);
    EXPECT_EQ(storedParams[0].speed, 12000);
    EXPECT_TRUE(engineCalls().empty());
    EXPECT_EQ(pictureDifference(), "");
}

// Message 103 applies each changed parameter with its own code 23: a host
// that answers the first by freeing the slot or shutting the module down
// gets nothing more applied (message 1 last: it ends the module).
TEST_F(PanelHostAnswersTest, AutomationStopsWhenCode23FreesTheSlotOrShutsTheModuleDown) {
    const struct {
        const char* name;
        SentMessage message;
    } answers[] = {{"message 9", kRemove0}, {"message 1", {kMsgShutdown, 0, 0, 0}}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        prepare();
        snapshotParams[0] = liveParams[0];
        snapshotParams[0].speed = 11000;  // differs from the freed slot's default too
        liveParams[0].tempo = 12000;
        liveParams[0].speed = 9000;
        answer.arm(a.message);
        host->send(kMsgApplyChangedParams, 0, routeOfStrip(0));
        EXPECT_FALSE(answer.armed);
        ASSERT_EQ(engineCalls().size(), 1u);
        EXPECT_EQ(engineCalls()[0].op, EngineOp::TempoChange);
        EXPECT_EQ(count(kNotifyParamChanged), 1);
    }
}

namespace {
POINT speedUpOnScreen() {
    POINT p = kSpeedUp;
    ClientToScreen(panelWindow, &p);
    return p;
}

// Message 6 and a held press on Speed's arrows from a thread of its own,
// which then ends with the drag running: its exit code is `dragging` then.
DWORD WINAPI dragOnAThreadThenEnd(LPVOID host) {
    static_cast<FxHost*>(host)->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
    const POINT p = speedUpOnScreen();
    SetCursorPos(p.x, p.y);
    PostMessageA(panelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kSpeedUp.x, kSpeedUp.y));
    const DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < kClickOrDragMs + 300) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(5);
    }
    return static_cast<DWORD>(dragging);
}
}  // namespace

// The thread that opened the panel ends during a drag: the window goes with
// it, untold, and the drag ends within a turn of the tracking thread with
// nothing else happening; the next panel edits as usual.
TEST_F(PanelHostAnswersTest, DragEndsAtOnceWhenTheThreadThatOpenedThePanelEnds) {
    host->send(kMsgClosePanel);
    HANDLE thread = CreateThread(nullptr, 0, dragOnAThreadThenEnd, host.get(), 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD dragged = 0;
    GetExitCodeThread(thread, &dragged);
    CloseHandle(thread);
    ASSERT_EQ(dragged, 1u);
    Sleep(3 * kTrackingTurnMs);  // no call into the module meanwhile
    EXPECT_EQ(dragging, 0);
    EXPECT_TRUE(clipIsFree());
    host->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
    const int32_t before = liveParams[0].speed;
    wheel(kSpeedUp.x, kSpeedUp.y, 120, false);
    EXPECT_EQ(liveParams[0].speed, before + 1);  // not refused: the drag's edit has ended
}

namespace {
struct NestedPress {
    static void onNotification(void* self, const Notification& note) {
        auto* armed = static_cast<bool*>(self);
        if (note.code != kNotifyParamChanged || !*armed) return;
        *armed = false;
        PostMessageA(panelWindow, WM_LBUTTONUP, 0, MAKELPARAM(kSpeedUp.x, kSpeedUp.y));
        SendMessageA(panelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kSpeedUp.x, kSpeedUp.y));
    }
};

struct NestedWheel {
    HWND panel;
    static DWORD WINAPI run(LPVOID self) {
        for (int k = 0; k < 2000 && editField == 0; ++k) Sleep(1);
        const POINT p = speedUpOnScreen();
        SendMessageA(static_cast<NestedWheel*>(self)->panel, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)),
                     MAKELPARAM(p.x, p.y));
        PostMessageA(static_cast<NestedWheel*>(self)->panel, WM_LBUTTONUP, 0, MAKELPARAM(kSpeedUp.x, kSpeedUp.y));
        letTheClockRun();
        return 0;
    }
};
}  // namespace

// Edits do not nest, in either order: a wheel turn sent while a press waits
// for its release, and a press the host sends in its answer to a wheel
// turn's code 23, are refused; the edit under way commits its own step.
TEST_F(PanelHostAnswersTest, AnEditInsideAnotherIsRefusedAndTheOuterOneCommits) {
    {
        SCOPED_TRACE("a wheel turn down during a click up");
        editTickCount = heldClock;
        holdTheClock();
        NestedWheel nested = {panelWindow};
        HANDLE thread = CreateThread(nullptr, 0, NestedWheel::run, &nested, 0, nullptr);
        press(kSpeedUp.x, kSpeedUp.y);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        host->pump(100);
        editTickCount = GetTickCount;
        EXPECT_EQ(dragging, 0);
        EXPECT_EQ(editField, 0);
        EXPECT_EQ(liveParams[0].speed, kValuesOf0.speed + 1);
        EXPECT_EQ(storedParams[0].speed, kValuesOf0.speed + 1);
    }
    prepare();
    {
        SCOPED_TRACE("a click up inside a wheel turn down's code 23");
        bool armed = true;
        host->setNotificationHandler(NestedPress::onNotification, &armed);
        wheel(kSpeedUp.x, kSpeedUp.y, -120, false);
        host->pump(100);
        host->setNotificationHandler(HostAnswer::onNotification, &answer);
        EXPECT_FALSE(armed);
        EXPECT_EQ(dragging, 0);
        EXPECT_EQ(editField, 0);
        EXPECT_EQ(liveParams[0].speed, kValuesOf0.speed - 1);
        EXPECT_EQ(storedParams[0].speed, kValuesOf0.speed - 1);
    }
}
