// The Options menu, About, Help and the Track Link field, with real window
// messages and menus. Suites named Panel* hold the display.
#include <cstring>

#include "host/module.h"
#include "panel/options.h"
#include "panel/tracklink.h"
#include "fxhost/menudriver.h"
#include "whitebox/paneledit.h"

namespace {

// Both points are in the panel's client coordinates. The toggle point has x 260, to the right of
// the strip up to x 237 where a press opens the track menu instead.
constexpr POINT kOptions = {250, 110};
constexpr POINT kTrackToggle = {260, 150};
// The position counts from 0 and includes the two separators, so the sixth entry is 5.
constexpr int kAboutItem = 5;  // the Options menu's last entry

// The right and bottom edges are included, as in pointInRect. Each image is indexed by its own
// width, so the widths may differ, but the region must lie inside both.
bool sameRegion(const Image& a, const Image& b, const RECT& r) {
    for (LONG y = r.top; y <= r.bottom; ++y)
        for (LONG x = r.left; x <= r.right; ++x)
            if (a.pixels[y * a.width + x] != b.pixels[y * b.width + x]) return false;
    return true;
}

// Returning TRUE goes on to the next window and FALSE stops at the first visible match. Without a
// match the caller's handle is left as it was.
BOOL CALLBACK matchAbout(HWND w, LPARAM out) {
    char name[32] = {};
    GetClassNameA(w, name, sizeof name);
    if (strcmp(name, kAboutClassName) != 0 || !IsWindowVisible(w)) return TRUE;
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
}

// Searches the windows of the panel's thread, whichever thread calls it, so the driver thread can
// poll it while the panel's thread is inside the About loop.
HWND findAboutWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetWindowThreadProcessId(panelWindow, nullptr), matchAbout, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The help requests that Wine's WinHelpA hands to a window of class "MS_WINHELP".
struct HelpRequest {
    WORD command;
    std::string file;
};
// The window procedure gets no pointer to the test, so requests are collected here. The test that
// uses the list clears it first.
std::vector<HelpRequest> helpRequests;

LRESULT CALLBACK helpProgramProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_COPYDATA) return DefWindowProcA(w, m, wp, lp);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const auto* bytes = static_cast<const char*>(data->lpData);
    WORD command, fileOffset;
    // The data holds the command at byte 2 and, at byte 12, the offset of the file name counted
    // from the start of the data. Copying the words avoids any assumption about alignment.
    memcpy(&command, bytes + 2, 2);
    memcpy(&fileOffset, bytes + 12, 2);
    // The name is copied into a string because the sender's data is valid only while WM_COPYDATA
    // is being handled.
    helpRequests.push_back({command, bytes + fileOffset});
    return TRUE;
}

class PanelOptionsTest : public PanelEditTest {
public:
    // Built from the live values and trackLinkOn at the time of the call, so call it after the
    // change under test. A link value of 0 selects the red face.
    Image restingPanel() {
        const HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(host->block().hostFont));
        return expectedPanel(GetModuleHandleA(nullptr), font, {shownSettings(liveParams[0]), trackLinkOn == 0});
    }
};

}  // namespace

TEST_F(PanelOptionsTest, MenuListsItsSixEntriesBesideTheCursorWhileTheFaceIsLit) {
    struct Seen {
        PanelOptionsTest* test;
        MenuDriver* driver = nullptr;
        RECT menu = {};
        bool lit = false;
        // Called by the menu driver while the menu is open. The face counts as lit if any pixel
        // inside optionsRect differs from the resting picture.
        static void record(void* self) {
            auto* seen = static_cast<Seen*>(self);
            GetWindowRect(seen->driver->menuWindow, &seen->menu);
            seen->lit = !sameRegion(captureWindow(panelWindow), seen->test->restingPanel(), optionsRect);
        }
    } seen = {this};
    MenuDriver driver(MenuDriver::kEscape, 0, {}, Seen::record, &seen);
    // The driver is built with a pointer to seen, and seen needs the driver's menu window, so this
    // link is made afterwards. It must be set before the press, which can lead to the callback.
    seen.driver = &driver;
    // The press is handled inside its own pump, which does not return until the menu has closed.
    // The driver therefore has to be ready beforehand.
    press(kOptions.x, kOptions.y);
    driver.finish();
    ASSERT_TRUE(driver.shown);
    const struct {
        const char* text;
        UINT id;
        bool separator;
    } expected[] = {{"Help", 5006, false},         {"", 0, true},           {"Load Presets", 5000, false},
                    {"Save Presets", 5002, false}, {"", 0, true},           {"About", 5004, false}};
    // The loop below indexes six items, so a different number ends the test here.
    ASSERT_EQ(driver.items.size(), 6u);
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(driver.items[k].text, expected[k].text);
        EXPECT_EQ(driver.items[k].id, expected[k].id);
        EXPECT_EQ((driver.items[k].state & MF_SEPARATOR) != 0, expected[k].separator);
    }
    const POINT cursor = onScreen(kOptions.x, kOptions.y);
    // The menu opens 4 pixels right of and 4 below the pressed point, in screen coordinates.
    EXPECT_EQ(seen.menu.left, cursor.x + 4);
    EXPECT_EQ(seen.menu.top, cursor.y + 4);
    EXPECT_TRUE(seen.lit);
    // Compares the whole panel, so the face must be back to normal once the menu is gone.
    EXPECT_EQ(firstDifference(captureWindow(panelWindow), restingPanel()), "");
    EXPECT_TRUE(host->notifications().empty());
}

// The click that dismissed the menu lands on Tempo's up arrow: it must not step it.
TEST_F(PanelOptionsTest, ClickOutsideDismissesTheMenuAndGoesNoFurther) {
    start(kParamTempo, 10000);
    // The outside click is given in screen coordinates, because it is aimed at the screen and not
    // at the panel's client area.
    MenuDriver driver(MenuDriver::kClickOutside, 0, onScreen(180, 50));
    press(kOptions.x, kOptions.y);
    driver.finish();
    // The checks below look for things that must not happen, so a click passed on late gets 300 ms
    // to show itself.
    host->pump(300);
    ASSERT_TRUE(driver.shown);
    EXPECT_EQ(liveParams[0].tempo, 10000);
    EXPECT_TRUE(engineCalls().empty());
    EXPECT_TRUE(host->notifications().empty());
    EXPECT_EQ(firstDifference(captureWindow(panelWindow), restingPanel()), "");
}

// About over a panel at (400, 200); a driver thread checks it, tries what
// must leave it open, then closes it one way.
TEST_F(PanelOptionsTest, AboutStaysUntilAKeyOrAPressAndSwallowsIt) {
    enum Close { kKey, kLeftOnPanel, kRightOnPanel, kCaption, kHostClosesPanel, kHostSendsClose };
    const struct {
        const char* name;
        Close close;
    } cases[] = {{"a key", kKey}, {"a left press on Tempo's arrow", kLeftOnPanel},
                 {"a right press on the panel", kRightOnPanel}, {"a press on the caption", kCaption},
                 {"the host closing the panel with message 7", kHostClosesPanel},
                 {"message 7 sent from another thread while the loop sleeps", kHostSendsClose}};
    // Shared by the test and its driver thread. It lives on the test's stack, so the thread must
    // be joined before it goes out of scope. The results are read after that join, while
    // pressReturned is the one field the test writes as the thread runs.
    struct AboutDriver {
        Close close;
        HWND hostWindow;
        UINT notifyMessage;
        HANDLE mainThread;
        RECT rect = {};
        // This result and busyShare start at failing values. If About never appears, the thread
        // returns early and the checks fail.
        bool openAfterMoveAndRelease = false;
        double busyShare = 1.0;
        HostMessenger* messenger;
        DWORD mainThreadId;
        volatile LONG pressReturned = 0;
        bool loopStayedAsleep = false;
        // Returns the thread's kernel and user time together, in units of 100 ns. Each FILETIME is
        // joined from two 32-bit halves before adding.
        static ULONGLONG cpu(HANDLE thread) {
            FILETIME created, ended, kernel, user;
            GetThreadTimes(thread, &created, &ended, &kernel, &user);
            return (static_cast<ULONGLONG>(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
                   (static_cast<ULONGLONG>(user.dwHighDateTime) << 32 | user.dwLowDateTime);
        }
        static DWORD WINAPI run(LPVOID self) {
            auto* d = static_cast<AboutDriver*>(self);
            HWND about = nullptr;
            for (int waited = 0; !about && waited < 5000; waited += 10, Sleep(10)) about = findAboutWindow();
            if (!about) return 0;
            GetWindowRect(about, &d->rect);
            // A mouse move, a button release and a host message must each leave About open. Code
            // 77 must also turn up in the notifications, which shows that the loop still serves
            // other windows.
            PostMessageA(about, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
            PostMessageA(panelWindow, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
            PostMessageA(d->hostWindow, d->notifyMessage, 77, 0);  // a host message of its own
            const ULONGLONG before = cpu(d->mainThread);
            Sleep(500);
            // 500 ms are 5,000,000 units, so 2,500,000 units of processor time give 0.5, the limit
            // checked later. A loop that polls without sleeping would come close to 1.
            d->busyShare = (cpu(d->mainThread) - before) / 5.0e6;  // 100 ns units over 500 ms
            d->openAfterMoveAndRelease = IsWindow(about) && IsWindowVisible(about);
            switch (d->close) {
            case kKey: PostMessageA(about, WM_KEYDOWN, 'A', 0); break;
            // The point lies on Tempo's up arrow. If the press got through to the panel, the tempo
            // would move away from 10000.
            case kLeftOnPanel: PostMessageA(panelWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(180, 50)); break;
            case kRightOnPanel: PostMessageA(panelWindow, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 150)); break;
            // Messages for the non-client area carry screen coordinates, so the point is derived
            // from the window's screen rectangle: (420, 205) for a window at (400, 200).
            case kCaption: PostMessageA(about, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(d->rect.left + 20, d->rect.top + 5)); break;
            case kHostClosesPanel: PostMessageA(d->hostWindow, d->notifyMessage, 78, 0); break;
            case kHostSendsClose:
                // Handled inside the loop's sleep, with nothing posted after it.
                d->messenger->send({kMsgClosePanel, 0, 0, 0});
                // Waits up to about 2 seconds for the press to return, which shows that the loop
                // noticed its window was gone.
                for (int waited = 0; !d->pressReturned && waited < 2000; waited += 10) Sleep(10);
                d->loopStayedAsleep = !d->pressReturned;
                // Wakes a loop that is still asleep, so the test goes on to report the failure
                // instead of hanging.
                if (d->loopStayedAsleep) PostThreadMessageA(d->mainThreadId, WM_NULL, 0, 0);
                break;
            }
            return 0;
        }
    };
    HANDLE mainThread = nullptr;
    // GetCurrentThread gives a pseudo handle that means whichever thread uses it. The driver would
    // measure itself with it, so it gets a real handle to this thread.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    // The host answers its own message 78 with message 7, from inside the About loop.
    host->setNotificationHandler(
        [](void* h, const Notification& n) {
            if (n.code == 78) static_cast<FxHost*>(h)->send(kMsgClosePanel);
        },
        host.get());
    // Moves the panel to a known place, since About is expected with its top left corner on the
    // panel's.
    SetWindowPos(panelWindow, nullptr, 400, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Created on this thread because a window's messages are handled by the thread that created
    // it. That makes message 7 run inside the About loop.
    HostMessenger messenger(*host);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!panelWindow)  // the case before closed it; it reopens where it was
            host->send(kMsgOpenPanel, 0, routeOfStrip(0), static_cast<int32_t>(reinterpret_cast<uintptr_t>(host->window())));
        // Besides setting the tempo, this clears the engine calls and notifications, so each case
        // is judged on its own records.
        start(kParamTempo, 10000);
        AboutDriver about = {c.close, host->window(), RegisterWindowMessageA(kNotifyMessageName), mainThread};
        about.messenger = &messenger;
        about.mainThreadId = GetCurrentThreadId();
        // Started before the press, because press does not return until About has closed and this
        // thread is what closes it.
        HANDLE thread = CreateThread(nullptr, 0, AboutDriver::run, &about, 0, nullptr);
        MenuDriver menu(MenuDriver::kChoose, kAboutItem);
        press(kOptions.x, kOptions.y);  // returns once About is closed
        InterlockedExchange(&about.pressReturned, 1);
        menu.finish();
        // Joins the driver before its results are read and before the struct it uses goes out of
        // scope.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        // Lets a press that was not swallowed reach the panel before the checks.
        host->pump(100);
        EXPECT_EQ(about.rect.left, 400);
        EXPECT_EQ(about.rect.top, 200);
        // With the corner at (400, 200), a right edge of 700 and a bottom of 370 mean a window of
        // 300 by 170.
        EXPECT_EQ(about.rect.right, 700);
        EXPECT_EQ(about.rect.bottom, 370);
        EXPECT_TRUE(about.openAfterMoveAndRelease);
        EXPECT_FALSE(about.loopStayedAsleep) << "the About loop slept on after its window was gone";
        EXPECT_LT(about.busyShare, 0.5) << "the message thread spins while About is shown";
        EXPECT_EQ(findAboutWindow(), nullptr);
        EXPECT_EQ(aboutWindowHandle(), nullptr);
        EXPECT_EQ(liveParams[0].tempo, 10000);
        EXPECT_TRUE(engineCalls().empty());
        // Keys and presses close About alone. The two host cases take the panel away as well.
        const bool closedByHost = c.close == kHostClosesPanel || c.close == kHostSendsClose;
        EXPECT_EQ(panelWindow == nullptr, closedByHost);
        // Code 78 appears in one case only: the other host case sends its message through the
        // messenger, which leaves no notification.
        EXPECT_EQ(codesOf(host->notifications()),
                  c.close == kHostClosesPanel ? (std::vector<int32_t>{77, 78}) : std::vector<int32_t>{77});  // handled, nothing else
    }
    host->setNotificationHandler(nullptr, nullptr);
    CloseHandle(mainThread);
}

// 143 rows: bands of 3 from 240, 3 darker each, the last cut at the limit.
TEST(PanelGradient, BandsOfFallingGreyCutAtTheLimit) {
    constexpr int kWidth = 8, kRows = 150;
    BITMAPINFO info = {};
    // The negative height makes the bitmap top-down, so row y starts at pixels[y * kWidth].
    info.bmiHeader = {sizeof info.bmiHeader, kWidth, -kRows, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, canvas);
    uint32_t* pixels = static_cast<uint32_t*>(bits);
    // Magenta is no shade of grey, so a row that was skipped, or one painted past the limit, shows
    // up in the comparison.
    std::fill(pixels, pixels + kWidth * kRows, 0x00FF00FFu);
    fillGradient(dc, {0, 0, kWidth, 143}, 143, 240, 240, 240);
    // GDI may batch its drawing. The flush completes it before the pixels are read directly from
    // memory.
    GdiFlush();
    for (int y = 0; y < kRows; ++y) {
        // The integer division gives the band: row 4 is in band 1, with grey 237. Row 142 is in
        // band 47, with 240 - 141 = 99, and that band has just two rows, 141 and 142.
        const uint32_t grey = 240 - 3 * (y / 3);
        const uint32_t expected = y < 143 ? grey | grey << 8 | grey << 16 : 0x00FF00FFu;
        EXPECT_EQ(pixels[y * kWidth + 3] & 0xFFFFFF, expected) << "row " << y;
    }
    EXPECT_EQ(pixels[142 * kWidth] & 0xFF, 99u);  // the cut last band
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(dc, previous);
    DeleteObject(canvas);
    DeleteDC(dc);
}

// Under Wine a window of class "MS_WINHELP" receives help requests as
// WM_COPYDATA: no help program starts and nothing blocks.
TEST_F(PanelOptionsTest, HelpAsksForTheFullPathAndMessage7ForTheBareName) {
    std::vector<HelpRequest>& requests = helpRequests;
    requests.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = helpProgramProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MS_WINHELP";
    RegisterClassA(&wc);
    // The window must exist before Help is chosen, so that the request finds it.
    HWND helpProgram = CreateWindowExA(0, "MS_WINHELP", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(helpProgram, nullptr);

    MenuDriver menu(MenuDriver::kChoose, 0);  // Help
    press(kOptions.x, kOptions.y);
    menu.finish();
    host->pump(200);
    // Closing the panel is what produces the second request, the one that carries the bare file
    // name.
    host->send(kMsgClosePanel);
    host->pump(200);
    DestroyWindow(helpProgram);
    UnregisterClassA("MS_WINHELP", wc.hInstance);

    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, HELP_FINDER);
    EXPECT_EQ(requests[0].file, helpFilePath);
    const std::string tail = "\\clwm\\clwm.hlp";
    // The full path depends on where the test executable lies, so its fixed ending is checked
    // separately.
    EXPECT_EQ(requests[0].file.substr(requests[0].file.size() - tail.size()), tail);
    EXPECT_EQ(requests[1].command, HELP_QUIT);
    EXPECT_EQ(requests[1].file, "clwm.hlp");
    EXPECT_TRUE(host->notifications().empty());
}

TEST_F(ModuleTest, RouteLabelNamesEachKindFromOne) {
    // The labels in the table hold only for these two bounds, so the test stops if they differ.
    ASSERT_EQ(firstReturnRoute, 32u);
    ASSERT_EQ(firstOutputRoute, 40u);
    const struct {
        uint32_t route;
        const char* label;
    } cases[] = {{0, "In 01"},   {9, "In 10"},   {31, "In 32"},    {32, "Rtn 01"},     {39, "Rtn 08"},
                 {40, "Out 01"}, {140, "Out 101"}, {0xFFFFFFFEu, "Out 4294967255"}, {0xFFFFFFFFu, "- - -"}};
    for (const auto& c : cases) {
        char text[kRouteLabelBytes];
        // The number counts from one within its kind and has at least two digits: route 39 gives
        // 39 - 32 + 1 = 8, shown as "Rtn 08", and route 140 gives 140 - 40 + 1 = 101. The highest
        // value stands for no route and gives dashes; the one below it still counts as an output.
        routeLabel(c.route, text);
        EXPECT_STREQ(text, c.label) << c.route;
    }
}

// Toggling draws the red face and the label on it, or the plain field;
// code 23 follows; the host's track selection is followed only while on.
TEST_F(PanelOptionsTest, TrackLinkToggleWithItsFaceLabelAndSelection) {
    // Track Link is on after start-up, so the first click turns it off and the second turns it on
    // again.
    for (int32_t expected : {0, 1}) {
        SCOPED_TRACE(expected);
        host->clearRecords();
        click(kTrackToggle.x, kTrackToggle.y);
        EXPECT_EQ(trackLinkOn, expected);
        EXPECT_EQ(codesOf(host->notifications()), std::vector<int32_t>{kNotifyParamChanged});
        EXPECT_EQ(firstDifference(captureWindow(panelWindow), restingPanel()), "");
        host->send(kMsgSelectTrack, routeOfStrip(1));
        EXPECT_EQ(panelAssignment, expected ? 1 : 0);
        // Returns the panel to assignment 0, so the next pass can tell whether the selection moved
        // it.
        host->send(kMsgOpenPanel, 0, routeOfStrip(0));
    }
    const struct {
        int x;
        bool menu;
    } edges[] = {{221, true}, {237, true}, {238, false}};
    // Pixel 237 still opens the menu and 238 already toggles. The link value is read afresh for
    // each edge, so no case relies on the one before.
    for (const auto& e : edges) {
        SCOPED_TRACE(e.x);
        const int32_t link = trackLinkOn;
        if (e.menu) {
            MenuDriver driver(MenuDriver::kEscape);
            press(e.x, 150);
            driver.finish();
            EXPECT_TRUE(driver.shown);
            EXPECT_EQ(trackLinkOn, link);
        } else {
            click(e.x, 150);
            EXPECT_EQ(trackLinkOn, link ? 0 : 1);
        }
    }
}

TEST_F(PanelOptionsTest, TrackMenuListsTheAssignmentsInUseAndSwitchesThePanel) {
    const struct {
        const char* name;
        std::vector<int32_t> slots;
        int32_t shown;
        // This is a position in the menu, not a slot: with slots 0, 2 and 5 in use, slot 2 is item
        // 1.
        size_t checked;
        int choose;  // item, -1 to dismiss
        int32_t link;
    } cases[] = {
        {"one assignment, dismissed", {0}, 0, 0, -1, 1},
        {"0, 2 and 5 on 2, the third chosen, Track Link on", {0, 2, 5}, 2, 1, 2, 1},
        {"0, 2 and 5 on 2, the third chosen, Track Link off", {0, 2, 5}, 2, 1, 2, 0},
        {"sixteen on 15, the first chosen", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 15, 15, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->send(kMsgClosePanel);
        for (int32_t k = 0; k < kAssignmentCount; ++k)
            if (inUse[k]) host->send(kMsgRemove, k);
        // Fills the slots from 0 up to the last one wanted, then removes those not listed. For 0,
        // 2 and 5 it makes six assignments and removes 1, 3 and 4. This relies on each assignment
        // taking the lowest free slot, hence the removal of all old ones first.
        for (int32_t k = 0; k <= c.slots.back(); ++k) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(k) + 30 * (k % 2));
        for (int32_t k = 0; k <= c.slots.back(); ++k)
            if (std::find(c.slots.begin(), c.slots.end(), k) == c.slots.end()) host->send(kMsgRemove, k);
        host->send(kMsgOpenPanel, c.shown, routeId[c.shown]);
        // Set directly instead of by a click, so no toggle takes place. The records are cleared
        // after the pump, just before the menu is tried.
        trackLinkOn = c.link;
        host->pump();
        host->clearRecords();

        MenuDriver driver(c.choose < 0 ? MenuDriver::kEscape : MenuDriver::kChoose, c.choose);
        press(225, 150);
        driver.finish();
        host->pump();
        ASSERT_TRUE(driver.shown);
        ASSERT_EQ(driver.items.size(), c.slots.size());
        for (size_t k = 0; k < c.slots.size(); ++k) {
            char label[kRouteLabelBytes];
            routeKindLabel(routeId[c.slots[k]], label);
            EXPECT_EQ(driver.items[k].text, label);
            // The identifiers follow the menu position and not the slot: slots 0, 2 and 5 get
            // 5100, 5101 and 5102.
            EXPECT_EQ(driver.items[k].id, 5100 + k);
            EXPECT_EQ((driver.items[k].state & MF_CHECKED) != 0, k == c.checked) << k;
        }
        const std::vector<Notification> notes = host->notifications();
        std::vector<int32_t> expected = {kNotifyPopupOpens, kNotifyPopupClosed};
        const int32_t chosen = c.choose < 0 ? c.shown : c.slots[c.choose];
        // The host is told of the chosen track only if an item was picked with Track Link on. Code
        // 23 ends the sequence in all cases, even after a dismissal.
        if (c.choose >= 0 && c.link) expected.push_back(kNotifyTrackChosen);
        expected.push_back(kNotifyParamChanged);
        EXPECT_EQ(codesOf(notes), expected);
        // The two popup codes come first, so the chosen track is at index 2 and carries the route
        // of the chosen slot.
        if (c.choose >= 0 && c.link) EXPECT_EQ(static_cast<uint32_t>(notes[2].lParam), routeId[chosen]);
        // With Track Link off the panel still switches, although the host is not told which track
        // was chosen.
        EXPECT_EQ(panelAssignment, chosen);
        // The window keeps the shown assignment in its extra bytes at offset 0, and this must
        // agree with panelAssignment.
        EXPECT_EQ(GetWindowLongA(panelWindow, 0), chosen);
    }
}
