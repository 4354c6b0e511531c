// The panel as a host and a user see it: where it opens, what it shows, what
// it sends, and what host automation draws on it. These tests show windows,
// take the focus and move the cursor, so they never run beside each other.
#include <cstring>

#include "blackbox/blackbox.h"
#include "panel/layout.h"
#include "fxhost/panelhost.h"
#include "tests/support/panelpicture.h"
#include "fxhost/processinfo.h"

namespace {

// The placement cases work out the centring and the screen edges from this size.
constexpr int kPanelWidth = 302;
constexpr int kPanelHeight = 184;

// Takes the values in their stored units: semitones are offset by 12 and cents by 100, tempo and
// speed are hundredths of a percent. So 15, 75 and 12345 show as +3, -25 and 123.45.
PluginSettings values(int32_t bypass, int32_t semitones, int32_t cents, int32_t tempo, int32_t speed) {
    PluginSettings s;
    s.bypass = bypass;
    s.semitones = semitones;
    s.cents = cents;
    s.tempo = tempo;
    s.speed = speed;
    return s;
}

// Gives screen coordinates; the rectangle stays all zero if the window no longer exists.
RECT windowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// A plain top-level window of this thread, at a place of the test's choosing.
struct TestWindow {
    TestWindow(int x, int y, bool visible) {
        window = CreateWindowExA(0, "STATIC", "reference", WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, 100, 50,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    // DestroyWindow works only on the thread that created the window, so a TestWindow has to end
    // on the thread that made it.
    ~TestWindow() { DestroyWindow(window); }
    HWND window;
};

class PanelTest : public PluginTest {
protected:
    // Opens the panel by way of the host's messages and then looks the window up, so the result is
    // null if none appeared. With a null `reference` the panel has no window to open beside.
    HWND open(int32_t assignment, const PluginSettings& settings = PluginSettings(), HWND reference = nullptr) {
        openPanelAsHost(host, assignment, settings, reference);
        return findPanelWindow();
    }
    Image expected(const PluginSettings& shown, const char* label) {
        // The host block holds the font handle as an integer, hence the cast by way of uintptr_t.
        return expectedPanel(host.module(), reinterpret_cast<HFONT>(static_cast<uintptr_t>(host.block().hostFont)),
                             {shown, false, label});
    }
    // The panel showing `shown` on mixer strip `strip`, whose label is "In 0<strip + 2>".
    std::string differenceFrom(HWND panel, const PluginSettings& shown, int32_t strip = 0) {
        char label[16];
        // Strip 0 is on route 1 and so reads "In 02".
        snprintf(label, sizeof label, "In %02d", routeOfStrip(strip) + 1);
        // An empty string means the two pictures agree; the tests compare with "" so that a
        // failure prints the difference.
        return firstDifference(captureWindow(panel), expected(shown, label));
    }
    int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int32_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
};

}  // namespace

TEST_F(PanelTest, WindowIsATopmostOwnedPopupOfTheBitmapsSize) {
    HWND panel = open(0);
    ASSERT_NE(panel, nullptr);
    // The two masked bits may vary: the system adds WS_CLIPSIBLINGS to top-level windows itself,
    // and visibility is checked on its own below. The others must match exactly, which rules out a
    // caption or a border.
    EXPECT_EQ(GetWindowLongA(panel, GWL_STYLE) & ~(WS_VISIBLE | WS_CLIPSIBLINGS), WS_POPUP | WS_CLIPCHILDREN);
    EXPECT_TRUE(GetWindowLongA(panel, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetWindow(panel, GW_OWNER), host.window());
    EXPECT_TRUE(IsWindowVisible(panel));
    // GetFocus sees only windows of the calling thread's input queue, so this also needs the panel
    // to live on the test's thread.
    EXPECT_EQ(GetFocus(), panel);  // wheel messages reach it
    // Starts as "x", so that the empty string below must have come from the call.
    char title[8] = "x";
    GetWindowTextA(panel, title, sizeof title);
    EXPECT_STREQ(title, "");
    const RECT r = windowRect(panel);
    EXPECT_EQ(r.right - r.left, kPanelWidth);
    EXPECT_EQ(r.bottom - r.top, kPanelHeight);
}

// Each case loads the module afresh, so no geometry is saved yet.
TEST(PanelPlacement, FirstOpeningBesideTheReferenceOrCentredAndKeptOnScreen) {
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    // The panel goes 40 pixels right of and below the reference's corner: 100, 60 gives 140, 100.
    // A reference at sw - 124 would put the left edge at sw - 84 and the right one 218 pixels off
    // the screen, so it is pulled back to sw - 306. One at sw - 342 makes the right edge land on
    // sw exactly, which is still allowed.
    const struct {
        const char* name;
        bool reference;
        int refX, refY;
        int x, y;
    } cases[] = {
        {"no reference: centred at y 80", false, 0, 0, (sw - kPanelWidth) / 2, 80},
        {"reference window: its corner + 40", true, 100, 60, 140, 100},
        {"past the right and bottom edges: pulled back to 4 pixels inside", true, sw - 124, sh - 68,
         sw - kPanelWidth - 4, sh - kPanelHeight - 4},
        {"exactly at the edges: not moved", true, sw - kPanelWidth - 40, sh - kPanelHeight - 40, sw - kPanelWidth,
         sh - kPanelHeight},
        {"left and top edges are not clamped", true, -200, -100, -160, -60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FxHost host;
        ASSERT_TRUE(host.load());
        host.init();
        TestWindow reference(c.refX, c.refY, false);
        // The window is created in every case, but the module hears of it only where the case asks
        // for it; a null handle selects the centred placement.
        HWND referenceWindow = c.reference ? reference.window : nullptr;
        host.send(kMsgAssign, kPanelHostTag, 1);
        // The window handle travels as a 32-bit message argument, hence the casts.
        host.send(kMsgOpenPanel, 0, 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(referenceWindow)),
                  kPanelHostTag);
        HWND panel = findPanelWindow();
        ASSERT_NE(panel, nullptr);
        const RECT r = windowRect(panel);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, kPanelWidth);
        EXPECT_EQ(r.bottom - r.top, kPanelHeight);
    }
}

TEST_F(PanelTest, ReopensWhereItWasClosedEvenPartlyOffTheScreen) {
    HWND panel = open(0);
    ASSERT_NE(panel, nullptr);
    // Leaves only 100 of the 302 pixels of width on the screen and the top 30 rows above it. The
    // clamping of a first opening would move such a panel, so the test notices if it is applied to
    // a saved place.
    const int x = screenWidth - 100, y = -30;
    // SWP_NOSIZE makes the two zeros for width and height count for nothing; without it the panel
    // would shrink.
    SetWindowPos(panel, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    host.send(kMsgClosePanel);
    EXPECT_EQ(findPanelWindow(), nullptr);
    // As a first opening this reference would put the panel at 50, 50; the saved place has to win
    // over it.
    TestWindow reference(10, 10, false);
    host.send(kMsgOpenPanel, 0, 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(reference.window)));
    panel = findPanelWindow();
    ASSERT_NE(panel, nullptr);
    const RECT r = windowRect(panel);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, kPanelWidth);
    EXPECT_EQ(r.bottom - r.top, kPanelHeight);
}

TEST_F(PanelTest, ReTargetingKeepsTheWindowItsPlaceAndTheFocus) {
    const PluginSettings second = values(0, 10, 90, 8000, 9000);
    const PluginSettings fifth = values(1, 15, 75, 12345, 20000);
    HWND panel = open(5, fifth);  // assignments 0 to 5
    ASSERT_NE(panel, nullptr);
    // In the order of the parameter numbers 0 to 4, since the index below is sent as the number of
    // the parameter to set.
    const int32_t set[] = {second.bypass, second.semitones, second.cents, second.tempo, second.speed};
    for (int32_t n = 0; n < 5; ++n) host.send(kMsgApplyLiveParam, 2, routeOfStrip(2), n, 0, set[n]);
    host.send(kMsgOpenPanel, 2, routeOfStrip(2));
    EXPECT_EQ(findPanelWindow(), panel);
    // The window's extra bytes at offset 0 hold the number of the assignment the panel shows.
    EXPECT_EQ(GetWindowLongA(panel, 0), 2);
    EXPECT_EQ(differenceFrom(panel, second, 2), "");
    const RECT before = windowRect(panel);
    // The panel has the focus from its opening, so a retarget that grabbed it would go unnoticed.
    // Moving it to another window first makes the check below mean something.
    TestWindow focus(0, 0, true);
    SetFocus(focus.window);
    ASSERT_EQ(GetFocus(), focus.window);

    host.send(kMsgOpenPanel, 5, routeOfStrip(5));
    EXPECT_EQ(findPanelWindow(), panel);
    const RECT after = windowRect(panel);
    // RECT is four LONGs without padding, so comparing the bytes compares position and size.
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(GetWindowLongA(panel, 0), 5);
    EXPECT_EQ(GetFocus(), focus.window);
    EXPECT_EQ(differenceFrom(panel, fifth, 5), "");
}

TEST_F(PanelTest, RepaintShowsTheBackgroundFacesAndValues) {
    const PluginSettings cases[] = {
        PluginSettings(),                     // 0, 0, 100.00, 100.00
        values(1, 15, 75, 12345, 10000),      // bypassed, +3, -25, 123.45
        values(0, 0, 0, 5000, 20000),         // -12, -100, 50.00, 200.00
        values(0, 24, 200, 20000, 5000),      // 12, 100, 200.00, 50.00
    };
    HWND panel = open(0);
    ASSERT_NE(panel, nullptr);
    for (const PluginSettings& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bypass << " " << c.semitones << " " << c.cents << " " << c.tempo);
        // Indexed by parameter number, like the messages that carry it.
        const int32_t set[] = {c.bypass, c.semitones, c.cents, c.tempo, c.speed};
        for (int32_t n = 0; n < 5; ++n) host.send(kMsgSetLiveParam, 0, 1, n, 0, set[n]);
        // Invalidates the whole panel, and UpdateWindow sends the WM_PAINT before it returns. The
        // capture therefore shows a full repaint, whatever the messages above may have drawn.
        InvalidateRect(panel, nullptr, TRUE);
        UpdateWindow(panel);
        EXPECT_EQ(differenceFrom(panel, c), "");
    }
}

TEST_F(PanelTest, RightPressSendsTheCodeOfTheRunMode) {
    HWND panel = open(0);
    ASSERT_NE(panel, nullptr);
    // Only run mode 1 gives the running code; 5 shows that being non-zero is not enough.
    const struct {
        int32_t runMode, code;
    } cases[] = {{0, kNotifyRightClick}, {1, kNotifyRightClickRunning}, {5, kNotifyRightClick}};
    for (const auto& c : cases) {
        host.block().runMode = c.runMode;
        host.send(kMsgStartProcessing, 0);
        // Dropped after the start message, so that the one notification counted below can only
        // come from the press.
        host.clearRecords();
        // Sent rather than posted: the panel has handled the press by the time the call returns,
        // and the records can be read at once.
        SendMessageA(panel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 150));
        const std::vector<Notification> sent = host.notifications();
        ASSERT_EQ(sent.size(), 1u) << c.runMode;
        EXPECT_EQ(sent[0].code, c.code) << c.runMode;
        EXPECT_EQ(sent[0].lParam, 0);
    }
}

// Automation draws into the open panel at once; a repaint shows liveParams again.
TEST_F(PanelTest, AutomationRedrawsTheShownAssignmentOnly) {
    // One message to the module. For 101 and 105, argC is the parameter number and argE the value;
    // argD is always sent as 0.
    struct Step {
        int32_t code, argA, argB, argC, argE;
    };
    const PluginSettings defaults;
    // 105 only draws: tempo 7550 shows as 75.50 until a repaint brings back the stored 100.00. 101
    // stores a value, and 102 or 103 then draws it, so there the picture survives the repaint:
    // speed 15000 is 150.00 both times. An argA of -1 in 100 and 102 means every assignment. In
    // the last four cases the message names another assignment or a route that does not match, so
    // both pictures stay at the defaults.
    const struct {
        const char* name;
        std::vector<Step> steps;
        PluginSettings shown;    // right after the steps
        PluginSettings repaint;  // after a full repaint
    } cases[] = {
        {"105 draws a tempo that liveParams does not hold", {{105, 0, 1, 3, 7550}},
         values(0, 12, 100, 7550, 10000), defaults},
        {"105 draws a tempo beyond the range as it is", {{105, 0, 1, 3, 25000}},
         values(0, 12, 100, 25000, 10000), defaults},
        {"105 lights the Bypass face", {{105, 0, 1, 0, 1}}, values(1, 12, 100, 10000, 10000), defaults},
        {"102 redraws what differs from the snapshot", {{100, 0, 1, 0, 0}, {101, 0, 1, 4, 15000}, {102, 0, 1, 0, 0}},
         values(0, 12, 100, 10000, 15000), values(0, 12, 100, 10000, 15000)},
        {"102 for all assignments", {{100, -1, 0, 0, 0}, {101, 0, 1, 1, 20}, {102, -1, 0, 0, 0}},
         values(0, 20, 100, 10000, 10000), values(0, 20, 100, 10000, 10000)},
        {"103 applies and redraws", {{100, 0, 1, 0, 0}, {101, 0, 1, 0, 1}, {101, 0, 1, 2, 40}, {103, 0, 1, 0, 0}},
         values(1, 12, 40, 10000, 10000), values(1, 12, 40, 10000, 10000)},
        {"105 for another assignment draws nothing", {{105, 1, 2, 3, 7550}}, defaults, defaults},
        {"102 for another assignment draws nothing", {{100, 1, 2, 0, 0}, {101, 1, 2, 3, 6000}, {102, 1, 2, 0, 0}},
         defaults, defaults},
        {"103 for another assignment draws nothing", {{100, 1, 2, 0, 0}, {101, 1, 2, 0, 1}, {103, 1, 2, 0, 0}},
         defaults, defaults},
        {"a wrong route draws nothing", {{105, 0, 2, 3, 7550}}, defaults, defaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh module for each case, since stored values and snapshots would otherwise carry
        // over into the next.
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        // Opening on 1 leaves both assignments in place, and the message below turns the panel to
        // 0. The cases for another assignment thus address one that exists but is not shown.
        openPanelAsHost(fresh, 1, PluginSettings());  // assignments 0 and 1
        fresh.send(kMsgOpenPanel, 0, 1);
        HWND panel = findPanelWindow();
        ASSERT_NE(panel, nullptr);
        for (const Step& s : c.steps) fresh.send(s.code, s.argA, s.argB, s.argC, 0, s.argE);
        const HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(fresh.block().hostFont));
        // Captured before anything is invalidated, so this is what the messages drew by
        // themselves.
        EXPECT_EQ(firstDifference(captureWindow(panel), expectedPanel(fresh.module(), font, {c.shown, false})), "");
        // FALSE asks for no erasing, so the paint itself has to cover whatever automation left on
        // the panel.
        InvalidateRect(panel, nullptr, FALSE);
        UpdateWindow(panel);
        EXPECT_EQ(firstDifference(captureWindow(panel), expectedPanel(fresh.module(), font, {c.repaint, false})),
                  "");
    }
}

TEST_F(PanelTest, ValuesChangedWhileClosedShowAtTheNextOpening) {
    ASSERT_NE(open(0), nullptr);
    host.send(kMsgClosePanel);
    host.clearRecords();
    host.send(kMsgApplyLiveParam, 0, 1, 3, 0, 12000);
    // Only the apply above may notify the host and change what is stored. If this value of 70.00
    // were kept, the reopened panel would show it instead of 120.00.
    host.send(kMsgRedrawParam, 0, 1, 3, 0, 7000);  // nothing to draw into
    ASSERT_EQ(host.notifications().size(), 1u);
    EXPECT_EQ(host.notifications()[0].code, kNotifyParamChanged);
    host.send(kMsgOpenPanel, 0, 1);
    HWND panel = findPanelWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(differenceFrom(panel, values(0, 12, 100, 12000, 10000)), "");
}

TEST_F(PanelTest, SelectedTrackRetargetsWhileTrackLinkIsOn) {
    // A semitone value of 18 shows as +6, which tells the second assignment's picture from the
    // defaults of the first.
    const PluginSettings second = values(0, 18, 100, 10000, 10000);
    HWND panel = open(1, second);  // assignments 0 and 1 on routes 1 and 2
    ASSERT_NE(panel, nullptr);
    // The number sent is the assignment's route: 1 selects assignment 0, and 2 selects assignment
    // 1.
    host.send(kMsgSelectTrack, 1);
    EXPECT_EQ(findPanelWindow(), panel);
    EXPECT_EQ(GetWindowLongA(panel, 0), 0);
    EXPECT_EQ(differenceFrom(panel, PluginSettings()), "");
    host.send(kMsgSelectTrack, 2);
    EXPECT_EQ(GetWindowLongA(panel, 0), 1);
    EXPECT_EQ(differenceFrom(panel, second, 1), "");
    // With nothing to turn to, the panel stays on the assignment it showed last.
    host.send(kMsgSelectTrack, 9);  // no assignment on that strip
    EXPECT_EQ(GetWindowLongA(panel, 0), 1);
}

TEST_F(PanelTest, ClosedByTheHostItsRemoveMessageWmCloseAndShutdown) {
    // Each way to close is a lambda without captures, so it converts to the plain function
    // pointer.
    const struct {
        const char* name;
        void (*close)(FxHost&, HWND);
    } cases[] = {
        {"message 7", [](FxHost& h, HWND) { h.send(kMsgClosePanel); }},
        {"message 9", [](FxHost& h, HWND) { h.send(kMsgRemove, 0); }},
        {"WM_CLOSE", [](FxHost&, HWND p) { SendMessageA(p, WM_CLOSE, 0, 0); }},
        {"message 1", [](FxHost& h, HWND) { h.shutdown(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Message 1 shuts the module down, so no case can share its host with the next.
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        openPanelAsHost(fresh, 0, PluginSettings());
        HWND panel = findPanelWindow();
        ASSERT_NE(panel, nullptr);
        c.close(fresh, panel);
        // IsWindow is false only once the window is destroyed; a hidden one would fail here.
        EXPECT_FALSE(IsWindow(panel));
    }
}

// The system's move loop follows the real cursor from the press to the release.
TEST_F(PanelTest, PressOnTheBodyMovesThePanel) {
    HWND panel = open(0);
    ASSERT_NE(panel, nullptr);
    const RECT before = windowRect(panel);
    const POINT body = {10, 170};  // outside every control
    // The move is measured from where the cursor is when the loop begins, so the cursor has to
    // stand on the pressed point first. The panel has no border, so client and window coordinates
    // share one origin.
    SetCursorPos(before.left + body.x, before.top + body.y);
    // Posted, because a sent press would return only when the move loop ends, and this thread
    // could not go on to move the cursor and release the button.
    PostMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(body.x, body.y));
    moveCursorAndRelease(host, panel, 40, 20);
    const RECT after = windowRect(panel);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 20);
}

// Hosts load and unload their plug-ins, when they scan them too: message 1
// leaves no window class that points into the unloaded code, and its
// "MYMUTEX" handle closed, cycle after cycle.
TEST(PanelLifecycle, ShutdownUnregistersTheClassesAndClosesTheMutex) {
    // Taken as a baseline because the process may hold such handles already; a negative count
    // stops the test.
    const int mutexesBefore = processHandlesNamed("MYMUTEX");
    ASSERT_GE(mutexesBefore, 0);
    // Repeated so that anything a cycle leaves behind also meets the next load.
    for (int cycle = 1; cycle <= 5; ++cycle) {
        SCOPED_TRACE(cycle);
        FxHost host;
        ASSERT_TRUE(host.load());
        host.init();
        // Only whether the lookup succeeds matters; the structure it fills is not read.
        WNDCLASSA about;
        EXPECT_TRUE(GetClassInfoA(host.module(), "FX_PLUGIN", &about));
        openPanelAsHost(host, 0, PluginSettings());
        ASSERT_NE(findPanelWindow(), nullptr);
        host.shutdown();
        // Asked before the unload, because the classes are looked up under the module's handle.
        EXPECT_FALSE(GetClassInfoA(host.module(), "FX_PLUGIN", &about));
        EXPECT_FALSE(GetClassInfoA(host.module(), "FX_PLUGIN_MSG", &about));
        // Also before the unload, so it is message 1 that must have closed the handle.
        EXPECT_EQ(processHandlesNamed("MYMUTEX"), mutexesBefore);
        host.unload();
    }
}
