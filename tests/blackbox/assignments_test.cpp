// The assignment warnings as the host sees them.
#include "blackbox/blackbox.h"

TEST_F(PluginTest, SeventeenthAssignmentWarnsAndGetsNoSlot) {
    for (int32_t k = 0; k < 16; ++k) {
        host.send(kMsgAssign, 4, 100 + k);
        EXPECT_EQ(host.block().resultIndex, k);
    }
    EXPECT_TRUE(host.warnings().empty());
    host.send(kMsgAssign, 4, 300);
    EXPECT_EQ(host.block().resultIndex, -1);
    EXPECT_EQ(host.warnings(), std::vector<std::string>{"This Effect Has Reached Its Maximum Assignments!"});
}

// It opens the panel: a Panel* suite, so it holds the display to itself.
using PanelOpeningTest = PluginTest;

TEST_F(PanelOpeningTest, OpeningAnUnknownAssignmentWarnsOnce) {
    host.send(kMsgOpenPanel, 2, 40, 0, 4);
    host.send(kMsgOpenPanel, 2, 40, 0, 4);
    EXPECT_EQ(host.warnings(),
              std::vector<std::string>{"Corrupted Data Settings For This PlugIn\nPlease Reset Parameters!"});
    // The repaired slot is in use: the next assignment takes the first other one.
    host.send(kMsgAssign, 4, 41);
    EXPECT_EQ(host.block().resultIndex, 0);
    host.send(kMsgAssign, 4, 42);
    EXPECT_EQ(host.block().resultIndex, 1);
    host.send(kMsgAssign, 4, 43);
    EXPECT_EQ(host.block().resultIndex, 3);
}
