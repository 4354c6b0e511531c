// Editing on the panel with real window messages: clicks, the wheel, the
// value list, the buttons; what reaches liveParams, storedParams, the engine,
// the host and the picture. Suites named Panel* hold the display.
#include "panel/editing.h"
#include "fxhost/menudriver.h"
#include "whitebox/paneledit.h"

// Centre rows: 57 in the upper fields, 108 in the lower ones; the arrows
// from x 69 in Semitones and Speed and from x 161 in Cents and Tempo.
TEST_F(PanelEditTest, ClickOnTheArrowsStepsByOneAndCommitsAtTheRangeEnds) {
    // The row picks the direction, and the centre row 57 already counts as the lower half. A step
    // is one raw unit, so Tempo goes from 10000 to 10001, which is 0.01 %. At a range end the
    // value stays, but a commit is still expected.
    const struct {
        const char* name;
        int32_t field, before, x, y, after;
    } cases[] = {
        {"Tempo, upper half", kParamTempo, 10000, 180, 50, 10001},
        {"Tempo, lower half", kParamTempo, 10000, 180, 62, 9999},
        {"Tempo, centre row", kParamTempo, 10000, 180, 57, 9999},
        {"Tempo, x 161", kParamTempo, 10000, 161, 49, 10001},
        {"Speed at its lowest", kParamSpeed, 5000, 100, 60, 5000},
        {"Semitones at its highest", kParamSemitones, 24, 90, 100, 24},
        {"Semitones, x 69", kParamSemitones, 12, 69, 100, 13},
        {"Cents, lower half", kParamCents, 100, 190, 116, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.field, c.before);
        click(c.x, c.y);
        expectCommitted(c.field, c.after);
        EXPECT_EQ(editField, 0);
    }
}

TEST_F(PanelEditTest, WheelStepsByOneOrTenWithShift) {
    // Only the sign of the delta counts: -240 is two notches of 120 and still moves Cents by one.
    // With Shift the step is ten and is cut at the range end, so 195 + 10 gives 200.
    const struct {
        const char* name;
        int32_t field, before, x, y, delta;
        bool shift;
        int32_t after;
    } cases[] = {
        {"Cents up with Shift", kParamCents, 195, 130, 108, 120, true, 200},
        {"Cents, a delta of -240 is one step", kParamCents, 100, 130, 108, -240, false, 99},
        {"Tempo up", kParamTempo, 10000, 130, 57, 120, false, 10001},
        {"Tempo up with Shift", kParamTempo, 10000, 130, 57, 120, true, 10010},
        {"Speed at its highest", kParamSpeed, 20000, 40, 57, 120, true, 20000},
        {"Semitones at its lowest", kParamSemitones, 0, 40, 108, -120, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.field, c.before);
        wheel(c.x, c.y, c.delta, c.shift);
        expectCommitted(c.field, c.after);
    }
}

// The cursor is the real one: the system's move loop follows it.
TEST_F(PanelEditTest, WheelOverTheBodyMovesThePanel) {
    RECT before;
    GetWindowRect(panelWindow, &before);
    // A point on the panel's body, outside the value fields. It serves both as a client position
    // and as an offset from the window's corner, which agree only while the client area starts at
    // that corner.
    const POINT body = {10, 170};
    SetCursorPos(before.left + body.x, before.top + body.y);
    // Posted, not sent: the move loop returns only when the move is over, so a sent message would
    // block before the cursor could be moved. The wheel message has 0 for its position; the real
    // cursor and this mouse move give the place.
    PostMessageA(panelWindow, WM_MOUSEMOVE, 0, MAKELPARAM(body.x, body.y));
    PostMessageA(panelWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    moveCursorAndRelease(*host, panelWindow, 30, 10);
    RECT after;
    GetWindowRect(panelWindow, &after);
    // The window must have followed the cursor by exactly the distance given to
    // moveCursorAndRelease.
    EXPECT_EQ(after.left - before.left, 30);
    EXPECT_EQ(after.top - before.top, 10);
    EXPECT_EQ(GetFocus(), panelWindow);
    EXPECT_TRUE(engineCalls().empty());
}

TEST_F(PanelEditTest, ValueListHoldsEveryValueInColumnsOfThirty) {
    // The counts follow from the ranges: -12 to 12 is 25 items, -100 to 100 is 201, and 50 to 200
    // is 151. Tempo 12345 is 123.45 %, which is no item of the list, so none may be checked.
    const struct {
        const char* name;
        int32_t field, value, x, y;
        size_t count;
        const char *first, *last, *checked;
    } cases[] = {
        {"Semitones, x 68", kParamSemitones, 12, 68, 108, 25, "-12", "12", "0"},
        {"Cents", kParamCents, 100, 130, 108, 201, "-100", "100", "0"},
        {"Tempo", kParamTempo, 10000, 130, 57, 151, "50", "200", "100"},
        {"Tempo off the whole percents", kParamTempo, 12345, 130, 57, 151, "50", "200", nullptr},
        {"Speed", kParamSpeed, 7500, 40, 57, 151, "50", "200", "75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.field, c.value);
        const ParamSet before = liveParams[0];
        // Copies the codes sent up to the driver's callback, which shows that the opening was
        // reported by then and the closing was not.
        struct Seen {
            FxHost* host;
            std::vector<int32_t> codes;
            static void record(void* self) {
                auto* seen = static_cast<Seen*>(self);
                seen->codes = codesOf(seen->host->notifications());
            }
        } seen = {host.get(), {}};
        // Must exist before the press: the list runs its own loop until it is closed, and the
        // driver is what closes it, here with Escape.
        MenuDriver driver(MenuDriver::kEscape, 0, {}, Seen::record, &seen);
        press(c.x, c.y);
        driver.finish();
        ASSERT_TRUE(driver.shown);
        EXPECT_EQ(seen.codes, std::vector<int32_t>{kNotifyPopupOpens});
        EXPECT_EQ(codesOf(host->notifications()), (std::vector<int32_t>{kNotifyPopupOpens, kNotifyPopupClosed}));
        // Stops on a wrong count, because front, back and items[30] below need the items to be
        // there.
        ASSERT_EQ(driver.items.size(), c.count);
        EXPECT_EQ(driver.items.front().text, c.first);
        EXPECT_EQ(driver.items.back().text, c.last);
        int checkedItems = 0;
        for (size_t k = 0; k < driver.items.size(); ++k) {
            const ShownMenuItem& item = driver.items[k];
            // The ids run on without a gap, so an item's id less kFirstValueItem is its place in
            // the list.
            EXPECT_EQ(item.id, kFirstValueItem + k);
            // Items 30, 60, 90 and so on begin a new column; the first item must not carry the
            // flag.
            EXPECT_EQ((item.state & MF_MENUBARBREAK) != 0, k > 0 && k % 30 == 0) << item.text;
            // The default item is the neutral value, "0" for Semitones and Cents and "100" for
            // Tempo and Speed, whatever the field holds now.
            EXPECT_EQ((item.state & MF_DEFAULT) != 0, item.text == (c.field <= kParamCents ? "0" : "100")) << item.text;
            if (item.state & MF_CHECKED) {
                ++checkedItems;
                EXPECT_EQ(item.text, c.checked);
            }
        }
        EXPECT_EQ(checkedItems, c.checked ? 1 : 0);
        // The first item of the second column: -100 + 30.
        if (c.field == kParamCents) EXPECT_EQ(driver.items[30].text, "-70");
        expectNothingCommitted(before);
    }
}

TEST_F(PanelEditTest, ChoiceFromTheValueListCommitsOnlyANewValue) {
    // The item is an index into the list. For Tempo, item 25 is 50 + 25 = 75 %, stored as 7500;
    // for Cents and Semitones the index is itself the raw value, so Cents item 30 is stored as 30
    // and shown as -70.
    const struct {
        const char* name;
        int32_t field, before, x, y, item, after;
    } cases[] = {
        {"Tempo 75", kParamTempo, 10000, 130, 57, 25, 7500},
        {"Tempo 100, the marked item", kParamTempo, 10000, 130, 57, 50, 10000},
        {"Tempo 100 from 123.45", kParamTempo, 12345, 130, 57, 50, 10000},
        {"Cents -70, in the second column", kParamCents, 100, 130, 108, 30, 30},
        {"Semitones 12", kParamSemitones, 12, 40, 108, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.field, c.before);
        const ParamSet before = liveParams[0];
        MenuDriver driver(MenuDriver::kChoose, c.item);
        press(c.x, c.y);
        driver.finish();
        ASSERT_TRUE(driver.shown);
        // Choosing the value the field already has reports the list's opening and closing and
        // nothing else.
        if (c.after == c.before) {
            EXPECT_EQ(codesOf(host->notifications()), (std::vector<int32_t>{kNotifyPopupOpens, kNotifyPopupClosed}));
            expectNothingCommitted(before);
            continue;
        }
        EXPECT_EQ(paramField(liveParams[0], c.field), c.after);
        EXPECT_EQ(paramField(storedParams[0], c.field), c.after);
        EXPECT_EQ(engineCalls().size(), 1u);
        // The change is reported only after the list's closing.
        EXPECT_EQ(codesOf(host->notifications()),
                  (std::vector<int32_t>{kNotifyPopupOpens, kNotifyPopupClosed, kNotifyParamChanged}));
        EXPECT_EQ(pictureDifference(), "");
    }
}

// A real click outside the list closes it; it must not also step Tempo.
TEST_F(PanelEditTest, TheClickThatClosesTheListDoesNotReachThePanel) {
    start(kParamTempo, 10000);
    const ParamSet before = liveParams[0];
    // The click lands on Tempo's upper arrow, so if it got through to the panel the value would
    // become 10001.
    MenuDriver driver(MenuDriver::kClickOutside, 0, onScreen(180, 50));
    press(130, 57);
    driver.finish();
    // Gives a click that was passed on time to arrive before the checks.
    host->pump(300);
    ASSERT_TRUE(driver.shown);
    EXPECT_EQ(codesOf(host->notifications()), (std::vector<int32_t>{kNotifyPopupOpens, kNotifyPopupClosed}));
    expectNothingCommitted(before);
}

TEST_F(PanelEditTest, BypassTogglesItsFaceAndIsReportedWithoutAnEngineCall) {
    // Two clicks in a row: the first turns Bypass on, and the second starts from that state and
    // turns it off.
    for (int32_t expected : {1, 0}) {
        SCOPED_TRACE(expected);
        host->clearRecords();
        click(250, 78);
        EXPECT_EQ(liveParams[0].bypass, expected);
        EXPECT_EQ(storedParams[0].bypass, expected);
        EXPECT_TRUE(engineCalls().empty());
        EXPECT_EQ(codesOf(host->notifications()), std::vector<int32_t>{kNotifyParamChanged});
        EXPECT_EQ(pictureDifference(), "");
    }
}

TEST_F(PanelEditTest, CloseAndOptionsWhileRunningSendNothing) {
    // Compared after the panel has closed, so it covers both clicks: neither may change the
    // module's tables.
    const ModuleTables tables = ModuleTables::capture();
    hostRunMode = 1;
    click(250, 110);  // Options: no menu while the host runs
    EXPECT_EQ(findShownMenu(), nullptr);
    hostRunMode = 0;
    click(260, 45);  // close
    EXPECT_EQ(panelWindow, nullptr);
    EXPECT_TRUE(host->notifications().empty());
    EXPECT_TRUE(tables == ModuleTables::capture());
    EXPECT_TRUE(engineCalls().empty());
}

// While the host records, an edit is an automation event, not a stored value.
TEST_F(PanelEditTest, EditWhileTheHostRecordsIsSentAsAnEvent) {
    start(kParamTempo, 10000);
    host->block().automationOn = 1;
    click(180, 50);
    host->block().automationOn = 0;
    EXPECT_EQ(liveParams[0].tempo, 10001);
    EXPECT_EQ(storedParams[0].tempo, 10000);
    const std::vector<Notification> notes = host->notifications();
    // The change is reported before the event. The size must be right before notes[1] is read.
    ASSERT_EQ(codesOf(notes), (std::vector<int32_t>{kNotifyParamChanged, kNotifyAutomationEvent}));
    const AutomationEvent& e = notes[1].event;
    EXPECT_EQ(e.pluginId, host->block().pluginId);
    EXPECT_EQ(e.assignment, 0);
    EXPECT_EQ(e.routeId, routeOfStrip(0));
    EXPECT_EQ(e.param, kParamTempo);
    EXPECT_EQ(e.value, 10001);
    // The event carries Tempo's whole range in raw units, 50 % to 200 %.
    EXPECT_EQ(e.lowest, 5000);
    EXPECT_EQ(e.highest, 20000);
}

// The wait for the release takes only the release: what else the thread
// was sent meanwhile is still there for its own loop.
TEST_F(PanelEditTest, WaitForTheReleaseLeavesOtherMessagesQueued) {
    start(kParamTempo, 10000);
    constexpr UINT kHostOwn = WM_APP + 7;
    PostMessageA(panelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(180, 50));
    // A thread message belongs to no window, so a wait that peeks for the panel's messages alone
    // would not see it, while one that drains the whole queue would lose it.
    PostThreadMessageA(GetCurrentThreadId(), kHostOwn, 1, 2);
    PostMessageA(panelWindow, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    PostMessageA(panelWindow, WM_LBUTTONUP, 0, MAKELPARAM(180, 50));
    MSG press;
    // Takes the press alone, so that the other three messages are still queued when its handler
    // starts to wait for the release.
    ASSERT_TRUE(PeekMessageA(&press, panelWindow, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    DispatchMessageA(&press);
    EXPECT_EQ(liveParams[0].tempo, 10001);  // the click was recognised, at the press's position
    MSG left;
    EXPECT_TRUE(PeekMessageA(&left, nullptr, kHostOwn, kHostOwn, PM_REMOVE));
    EXPECT_TRUE(PeekMessageA(&left, panelWindow, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    // The release must be gone: the handler's wait has used it up.
    EXPECT_FALSE(PeekMessageA(&left, panelWindow, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
}


using PanelEditLocks = PanelEditTest;

TEST_F(PanelEditLocks, EditsAndMessagesWhileAnotherThreadFeedsBuffers) {
    host->block().runMode = 1;
    host->send(kMsgStartProcessing, 0);
    LockProbe probe = {host.get()};
    host->setNotificationHandler(LockProbe::onNotification, &probe);
    AudioFeeder feeder(*host, 0);
    for (int k = 0; k < 5; ++k) {
        click(180, 50);                 // Tempo up
        wheel(130, 108, 120, false);    // Cents up
        // The value rises from 12000 to 12004 over the five rounds; the last one is checked at the
        // end.
        host->send(kMsgApplyLiveParam, 0, routeOfStrip(0), kParamSpeed, 0, 12000 + k);
    }
    // Processing is stopped and started again while the feeder is still running.
    host->send(kMsgStopProcessing, 0);
    host->send(kMsgStartProcessing, 0);
    {
        // Has a block of its own so that the driver is gone before the Bypass clicks.
        MenuDriver driver(MenuDriver::kChoose, 25);  // Tempo 75
        press(130, 57);
    }
    click(250, 78);  // Bypass on and off
    click(250, 78);
    const LONG buffers = feeder.stop();
    // The probe is a local variable, so the handler that points to it must be removed before the
    // test returns.
    host->setNotificationHandler(nullptr, nullptr);

    // Without a buffer fed meanwhile, the lock checks below would show nothing about contention.
    EXPECT_GT(buffers, 0);
    // One probe for each change: five each of Tempo, Cents and Speed, one from the list and two
    // from Bypass, 18 in all. The list's opening and closing do not count.
    EXPECT_EQ(probe.probes, 5 + 5 + 5 + 1 + 2);
    // Both locks must be free at every probe; a notification sent while holding either would leave
    // these counts short.
    EXPECT_EQ(probe.mutexTaken, probe.probes);
    EXPECT_EQ(probe.panelLockTaken, probe.probes);
    // Cents went up by five to 105. Tempo's five steps were replaced by the 7500 chosen from the
    // list, and Bypass is off again after two clicks.
    EXPECT_TRUE(liveParams[0] == paramSet(0, 12, 105, 7500, 12004));
}

// Every single-parameter engine change takes panelLock, then the mutex: a
// change made while another thread holds either waits until it lets go.
TEST_F(ModuleTest, SingleParameterChangeWaitsForEitherLockHeldElsewhere) {
    host->send(kMsgAssign, 1, 1);
    // Static, because neither the local struct's thread function nor the observer, a lambda
    // without captures, can reach the test's automatic variables.
    static volatile LONG released;
    static LONG releasedAtCall;
    struct Holder {
        bool mutex;
        HANDLE held;
        static DWORD WINAPI run(LPVOID self) {
            auto* holder = static_cast<Holder*>(self);
            HANDLE m = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kEngineMutexName);
            if (holder->mutex)
                WaitForSingleObject(m, INFINITE);
            else
                EnterCriticalSection(&panelLock);
            // Set only once the lock is held, so that the test sends its message against a lock
            // that is really taken.
            SetEvent(holder->held);
            Sleep(300);
            // Must come before the lock is let go. A change that waited then finds 1 at its engine
            // call, and one that did not wait finds 0.
            InterlockedExchange(&released, 1);
            if (holder->mutex)
                ReleaseMutex(m);
            else
                LeaveCriticalSection(&panelLock);
            CloseHandle(m);
            return 0;
        }
    };
    engineCallObserver = [](const EngineCall&) { releasedAtCall = released; };
    for (bool mutex : {false, true}) {
        SCOPED_TRACE(mutex ? "MYMUTEX" : "panelLock");
        released = 0;
        // Tells a missing engine call, which leaves -1, from one made too early, which records 0.
        releasedAtCall = -1;
        Holder holder = {mutex, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
        HANDLE thread = CreateThread(nullptr, 0, Holder::run, &holder, 0, nullptr);
        WaitForSingleObject(holder.held, INFINITE);
        host->send(kMsgApplyLiveParam, 0, 1, kParamTempo, 0, 12000);
        EXPECT_EQ(releasedAtCall, 1);
        // The thread uses holder on this stack frame, so it must have ended before the round does.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(holder.held);
    }
}
