// The value drag with a held press and the real cursor: the clip strip, the
// step for each distance from the field's middle, its ends, and the thread
// under the host's other threads and at shutdown. Suites named Panel* hold the display.
#include <cstdio>

#include "panel/editing.h"
#include "panel/tracking.h"
#include "whitebox/paneledit.h"

namespace {

// Speed: its right edge at x 107, rows 48 to 66, the middle at 57.
constexpr POINT kSpeedUp = {100, 50};
constexpr int32_t kSpeedMiddle = 57;
// Semitones: rows 99 to 117, the middle at 108.
constexpr POINT kSemitonesUp = {100, 101};
constexpr int32_t kSemitonesMiddle = 108;

class PanelDragTest : public PanelEditTest {
protected:
    void SetUp() override {
        PanelEditTest::SetUp();
        host->setNotificationHandler(recordValue, this);
    }
    void TearDown() override {
        host->setNotificationHandler(nullptr, nullptr);
        PanelEditTest::TearDown();
    }
    // The field's value at every code 23, as the host sees it then.
    static void recordValue(void* self, const Notification& note) {
        auto* test = static_cast<PanelDragTest*>(self);
        if (note.code == kNotifyParamChanged) test->committed.push_back(paramField(liveParams[0], test->field));
    }
    void beginDrag(int32_t dragged, int32_t value, POINT at) {
        field = dragged;
        start(field, value);
        committed.clear();
        press(at.x, at.y);
        ASSERT_EQ(dragging, 1);
    }
    // The cursor `offset` rows below the middle (negative: above), for a while.
    void holdAt(int32_t middle, int32_t offset, DWORD milliseconds, bool shift = false) {
        const POINT p = onScreen(kValueFieldRects[field]->right, middle + offset);
        SetCursorPos(p.x, p.y);
        if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
        host->pump(milliseconds);
        if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    }
    void release() {
        PostMessageA(panelWindow, WM_LBUTTONUP, 0, 0);
        host->pump();
    }
    RECT strip(const RECT& field) {
        const POINT a = onScreen(field.right, field.top), b = onScreen(field.right + 1, field.bottom + 1);
        return {a.x, a.y, b.x, b.y};
    }
    static RECT clip() {
        RECT r;
        GetClipCursor(&r);
        return r;
    }
    static bool sameRect(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    static RECT wholeScreen() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

    int32_t field = kParamSpeed;
    std::vector<int32_t> committed;
};

}  // namespace

TEST_F(PanelDragTest, HeldPressPinsTheCursorToTheFieldsRightEdge) {
    beginDrag(kParamSpeed, 10000, kSpeedUp);
    EXPECT_TRUE(sameRect(clip(), strip(speedRect)));
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, onScreen(107, kSpeedMiddle).x);
    EXPECT_EQ(cursor.y, onScreen(107, kSpeedMiddle).y);
    EXPECT_EQ(GetCursor(), plusMinusCursor);
    SendMessageA(panelWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(panelWindow), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), plusMinusCursor);  // the drag's cursor stays
    holdAt(kSpeedMiddle, 0, 300);
    EXPECT_TRUE(committed.empty());  // at the middle nothing runs

    release();
    EXPECT_TRUE(sameRect(clip(), wholeScreen()));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    EXPECT_EQ(dragging, 0);
    EXPECT_EQ(committed, std::vector<int32_t>{10000});  // the release tells the host, the value stays
    EXPECT_EQ(liveParams[0].speed, 10000);
}

// The step is the distance from the middle / 2, ten times that with Shift;
// up above the middle, down below it.
TEST_F(PanelDragTest, StepGrowsWithTheDistanceFromTheMiddle) {
    const struct {
        int32_t offset;
        bool shift;
        int32_t step;
    } cases[] = {{-1, false, 0}, {-2, false, 1}, {-5, false, 2}, {9, false, -4}, {-5, true, 20}, {9, true, -40}};
    constexpr DWORD kHeldMs = 800;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << (c.shift ? " with Shift" : ""));
        beginDrag(kParamSpeed, 10000, kSpeedUp);
        holdAt(kSpeedMiddle, c.offset, kHeldMs, c.shift);
        release();
        ASSERT_FALSE(committed.empty());
        committed.pop_back();  // the release's code 23
        if (c.step == 0) {
            EXPECT_TRUE(committed.empty());
            continue;
        }
        ASSERT_GE(committed.size(), 2u);
        int32_t previous = 10000;
        for (int32_t value : committed) {
            EXPECT_EQ(value - previous, c.step);
            previous = value;
        }
        printf("      offset %+d%s: step %+d, %.1f steps per second\n", c.offset, c.shift ? " with Shift" : "", c.step,
               committed.size() * 1000.0 / kHeldMs);
    }
}

TEST_F(PanelDragTest, RangeEndIsCommittedAgainOnEveryTurn) {
    beginDrag(kParamSpeed, 5100, kSpeedUp);
    holdAt(kSpeedMiddle, 9, 1000, true);
    release();
    committed.pop_back();
    ASSERT_GE(committed.size(), 5u);
    EXPECT_EQ(std::vector<int32_t>(committed.begin(), committed.begin() + 3), (std::vector<int32_t>{5060, 5020, 5000}));
    for (size_t k = 3; k < committed.size(); ++k) EXPECT_EQ(committed[k], 5000);
    EXPECT_EQ(storedParams[0].speed, 5000);
}

TEST_F(PanelDragTest, RightPressReturnsTheDefaultAndTheReleaseChangesNothingMore) {
    field = kParamSemitones;
    beginDrag(kParamSemitones, 20, kSemitonesUp);
    holdAt(kSemitonesMiddle, -5, 300);
    ASSERT_FALSE(committed.empty());
    PostMessageA(panelWindow, WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, MAKELPARAM(107, kSemitonesMiddle - 5));
    host->pump(300);
    EXPECT_EQ(dragging, 0);
    EXPECT_EQ(committed.back(), 12);
    EXPECT_EQ(liveParams[0].semitones, 12);
    EXPECT_EQ(storedParams[0].semitones, 12);
    EXPECT_TRUE(sameRect(clip(), wholeScreen()));
    const size_t commits = committed.size();
    release();
    host->pump(300);
    EXPECT_EQ(committed.size(), commits);
    EXPECT_EQ(liveParams[0].semitones, 12);
    for (const Notification& n : host->notifications()) EXPECT_NE(n.code, kNotifyRightClick);
}

// Each drag starts within a turn of the last one's end: the thread must wake.
TEST_F(PanelDragTest, DragStartedAtOnceAfterTheLastStillSteps) {
    int32_t value = 10000;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        committed.clear();
        PostMessageA(panelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kSpeedUp.x, kSpeedUp.y));
        host->pump();
        ASSERT_EQ(dragging, 1);
        holdAt(kSpeedMiddle, -9, 400);
        release();
        EXPECT_GT(liveParams[0].speed, value);
        value = liveParams[0].speed;
    }
}

TEST_F(PanelDragTest, DragWhileAnotherThreadFeedsBuffersAndTheHostAnswers) {
    host->block().runMode = 1;
    host->send(kMsgStartProcessing, 0);
    LockProbe probe = {host.get()};
    host->setNotificationHandler(LockProbe::onNotification, &probe);
    AudioFeeder feeder(*host, 0);
    beginDrag(kParamTempo, 10000, {180, 50});
    holdAt(kSpeedMiddle, -9, 800);
    release();
    const LONG buffers = feeder.stop();
    EXPECT_GT(buffers, 0);
    EXPECT_GE(probe.probes, 3);  // steps, and the release
    EXPECT_EQ(probe.mutexTaken, probe.probes);
    EXPECT_EQ(probe.panelLockTaken, probe.probes);
    EXPECT_GT(liveParams[0].tempo, 10000);
}

TEST_F(PanelDragTest, ShutdownDuringADragReturnsAndTheThreadHasEnded) {
    beginDrag(kParamSpeed, 10000, kSpeedUp);
    holdAt(kSpeedMiddle, -5, 200);
    HANDLE thread = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), trackingThread, GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE,
                                0));
    host->shutdown();
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(dragging, 0);
    EXPECT_TRUE(sameRect(clip(), wholeScreen()));
}
