// Messages 10 and 11 against the module's own tables: a refused block
// changes nothing anywhere, and what a block without records keeps.
#include <cstring>

#include "panel/panel.h"
#include "presets/settingsblock.h"
#include "whitebox/whitebox.h"

namespace {

// Five int32_t members leave no padding, so the memcmp in operator== compares the values and
// nothing else.
struct PanelGeometry {
    int32_t x, y, width, height, trackLink;
    static PanelGeometry capture() { return {panelX, panelY, panelWidth, panelHeight, trackLinkOn}; }
    bool operator==(const PanelGeometry& o) const { return memcmp(this, &o, sizeof o) == 0; }
};

class SettingsModuleTest : public ModuleTest {
protected:
    // The base SetUp has to run first because it creates the host that send uses. Clearing the
    // recorded calls comes last, so a test sees just the engine calls its own messages cause.
    void SetUp() override {
        ModuleTest::SetUp();
        for (int32_t k = 0; k < 3; ++k) host->send(kMsgAssign, 40 + k, 300 + k);
        // Slot 1 gets values unlike the cleared ones (0, 12, 100, 10000, 10000), so a restore that
        // skips it shows up.
        storedParams[1] = liveParams[1] = paramSet(1, 3, 150, 7000, 12000);
        panelX = 50, panelY = 60, panelWidth = 302, panelHeight = 184;
        trackLinkOn = 0;
        clearEngineCalls();
    }
    // Message 10 with `block` at dataPtr (null: no buffer); argC.
    int32_t restore(int32_t argA, uint8_t* block) {
        host->block().dataPtr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
        // -7 is neither 0 (accepted) nor 1 (refused), so a handler that leaves argC unwritten
        // fails the test.
        host->block().argC = -7;
        host->send(kMsgRestoreSettings, argA, 0, host->block().argC);
        return host->block().argC;
    }
    // The buffer has room for the largest block and starts zeroed, so bytes after the last written
    // record are 0.
    std::vector<uint8_t> blockOf(const AllAssignments& settings) {
        std::vector<uint8_t> block(kAllAssignmentsMaxBytes, 0);
        writeAllAssignments(settings, block.data());
        return block;
    }
    SettingsRecord record(int32_t index) { return {index, 9u, 9, paramSet(0, 1, 2, 6000, 7000), {1, 2, 3, 4, 0, 1}}; }
};

}  // namespace

TEST_F(SettingsModuleTest, RefusedBlockTouchesNoTableGeometryOrEngine) {
    std::vector<uint8_t> wrongSignature = blockOf({1, {record(4)}});
    wrongSignature[0] = 'c';
    std::vector<uint8_t> outsideIndex = blockOf({2, {record(4), record(3)}});
    // The second record starts one header plus one record into the block, and its index changes
    // here from 3 to 16. The record for slot 4 before it stays good, so applying records while
    // still checking them would alter the tables before the refusal.
    outsideIndex[kHeaderBytes + kRecordBytes] = 16;
    const std::vector<uint8_t> twice = blockOf({2, {record(4), record(4)}});
    const struct {
        const char* name;
        int32_t argA;
        const std::vector<uint8_t>* block;
    } cases[] = {
        {"wrong signature", -1, &wrongSignature},
        {"index 16 after a good record", -1, &outsideIndex},
        {"one slot twice", -1, &twice},
        {"no buffer, all assignments", -1, nullptr},
        {"no buffer, one assignment", 1, nullptr},
    };
    // Captured once, ahead of the loop, so a change left by one case also fails the cases after
    // it.
    const ModuleTables tables = ModuleTables::capture();
    const PanelGeometry geometry = PanelGeometry::capture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> copy = c.block ? *c.block : std::vector<uint8_t>();
        EXPECT_EQ(restore(c.argA, c.block ? copy.data() : nullptr), 1);
        EXPECT_TRUE(tables == ModuleTables::capture());
        EXPECT_TRUE(geometry == PanelGeometry::capture());
        EXPECT_TRUE(engineCalls().empty());
    }
    // Message 11 without a buffer writes nothing and says so.
    host->block().dataPtr = 0;
    // 77 is a marker: the 0 expected below can only appear if the handler writes it.
    host->block().argB = 77;
    host->send(kMsgSaveSettings, -1, host->block().argB);
    EXPECT_EQ(host->block().argB, 0);
}

TEST_F(SettingsModuleTest, BlockWithoutRecordsClearsTheTableAndKeepsGeometryAndTrackLink) {
    std::vector<uint8_t> empty = blockOf({0, {}});
    const PanelGeometry geometry = PanelGeometry::capture();
    EXPECT_EQ(restore(-1, empty.data()), 0);
    EXPECT_EQ(usedCount, 0);
    for (int32_t k = 0; k < kAssignmentCount; ++k) EXPECT_EQ(inUse[k], 0) << k;
    EXPECT_TRUE(storedParams[1] == paramSet(0, 12, 100, 10000, 10000));
    EXPECT_TRUE(geometry == PanelGeometry::capture());
}

// Slot 7 is outside the three assignments from SetUp, so the settings must be stored without
// marking it used or raising usedCount.
TEST_F(SettingsModuleTest, OneAssignmentFormForAFreeSlotConfiguresItsEngineOnly) {
    std::vector<uint8_t> block(kOneAssignmentBytes, 0);
    writeOneAssignment({0x55u, 12, paramSet(0, 14, 100, 15000, 10000)}, block.data());
    // Read before the restore, since the block carries its own route, 0x55, which must not replace
    // this one.
    const uint32_t route = routeId[7];
    EXPECT_EQ(restore(7, block.data()), 0);
    EXPECT_EQ(inUse[7], 0);
    EXPECT_EQ(usedCount, 3);
    EXPECT_EQ(hostTag[7], 12);
    EXPECT_EQ(routeId[7], route);  // the block's route is not used
    EXPECT_TRUE(storedParams[7] == paramSet(0, 14, 100, 15000, 10000));
    EXPECT_TRUE(liveParams[7] == storedParams[7]);
    bool tempoSet = false;
    // Other calls to engine 7 are allowed; one TempoChange among them is enough. The loop below
    // demands silence from the other engines.
    for (const EngineCall& call : engineCallsOf(7)) tempoSet |= call.op == EngineOp::TempoChange;
    EXPECT_TRUE(tempoSet);
    for (int32_t k = 0; k < kAssignmentCount; ++k)
        if (k != 7) EXPECT_TRUE(engineCallsOf(k).empty()) << k;
}
