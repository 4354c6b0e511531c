// The panel's state as the module keeps it: saved geometry, the shown
// assignment, the Track Link face and the layout's edges. Suites named Panel*
// show windows and run one at a time.
#include "host/assignments.h"
#include "panel/layout.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "fxhost/panelhost.h"
#include "tests/support/panelpicture.h"
#include "whitebox/whitebox.h"

namespace {
class PanelModuleTest : public ModuleTest {
protected:
    void openOn(int32_t assignment, HWND reference) {
        // The reference window travels as a 32-bit message argument, hence the casts. A null
        // handle means that none is given.
        host->send(kMsgOpenPanel, assignment, routeOfStrip(assignment),
                   static_cast<int32_t>(reinterpret_cast<uintptr_t>(reference)));
    }
    RECT panelRect() {
        RECT rect = {};
        GetWindowRect(panelWindow, &rect);
        return rect;
    }
};
}  // namespace

// A restored record of a closed panel leaves width 0: the next opening is a first one.
TEST_F(PanelModuleTest, SavedWidthZeroGivesTheFirstOpeningPlacement) {
    for (int32_t k = 0; k < 2; ++k) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(k));
    openOn(0, host->window());
    SetWindowPos(panelWindow, nullptr, 500, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Closing stores the panel's place and size, which the next two checks read back.
    closePanel();
    EXPECT_EQ(panelX, 500);
    EXPECT_EQ(panelWidth, 302);

    // The saved position of 500 remains, so the placement below shows that a width of 0 makes the
    // module ignore it.
    panelWidth = 0;
    openOn(1, nullptr);
    ASSERT_NE(panelWindow, nullptr);
    const RECT r = panelRect();
    // Centred across the screen: a screen 1024 wide gives (1024 - 302) / 2 = 361.
    EXPECT_EQ(r.left, (screenWidth - 302) / 2);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.right - r.left, 302);
    EXPECT_EQ(r.bottom - r.top, 184);
}

TEST_F(PanelModuleTest, ShownAssignmentIsKeptWhileClosedAndNotMovedByTrackSelection) {
    for (int32_t k = 0; k < 4; ++k) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(k));
    openOn(3, nullptr);
    EXPECT_TRUE(panelShows(3));
    closePanel();
    EXPECT_EQ(panelAssignment, 3);
    // The number is kept after closing, but panelShows also needs an open panel and so turns
    // false.
    EXPECT_FALSE(panelShows(3));
    host->send(kMsgSelectTrack, routeOfStrip(1));
    EXPECT_EQ(panelAssignment, 3);
}

TEST_F(PanelModuleTest, TrackLinkOffShowsTheRedFaceUnderTheValues) {
    host->send(kMsgAssign, kPanelHostTag, routeOfStrip(0));
    const HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(host->block().hostFont));
    for (int32_t link : {0, 1}) {
        trackLinkOn = link;
        openOn(0, nullptr);
        // Marks the whole panel for repainting. UpdateWindow then paints it at once, so the
        // capture shows the link value just set.
        InvalidateRect(panelWindow, nullptr, FALSE);
        UpdateWindow(panelWindow);
        EXPECT_EQ(firstDifference(captureWindow(panelWindow),
                                  expectedPanel(GetModuleHandleA(nullptr), font, {PluginSettings(), link == 0})),
                  "")
            << "trackLinkOn " << link;
    }
}

TEST(PanelLayout, PointInRectCountsAllFourEdgesIn) {
    const struct {
        int32_t x, y;
        bool inside;
    } cases[] = {{279, 92, true},  {280, 92, false}, {228, 65, true},  {227, 65, false},
                 {228, 64, false}, {279, 93, false}, {250, 80, true}};
    for (const auto& c : cases) {
        // pointInRect takes the point from these globals and not from its arguments. The cases put
        // the rectangle at x 228 to 279 and y 65 to 92, so with both edges counted it covers 52 by
        // 28 points.
        mouseX = c.x;
        mouseY = c.y;
        EXPECT_EQ(pointInRect(bypassRect), c.inside) << c.x << ", " << c.y;
    }
}
