// The assignment table and its host messages.
#include "whitebox/whitebox.h"

namespace {
// The tests take a SampleRate call as the sign that a slot's engine was configured.
bool sampleRateSetOn(const std::vector<EngineCall>& calls, int32_t engine) {
    for (const EngineCall& call : calls)
        if (call.engine == engine && call.op == EngineOp::SampleRate) return true;
    return false;
}
}  // namespace

TEST_F(ModuleTest, SixteenAssignmentsThenTheTableIsFull) {
    for (int32_t k = 0; k < kAssignmentCount; ++k) {
        clearEngineCalls();
        // Tag and route differ for each slot, so a value stored in the wrong place shows: slot 3
        // must hold 53 and 203.
        host->send(kMsgAssign, 50 + k, 200 + k);
        EXPECT_EQ(host->block().resultIndex, k);
        EXPECT_EQ(hostTag[k], 50 + k);
        EXPECT_EQ(routeId[k], static_cast<uint32_t>(200 + k));
        EXPECT_TRUE(sampleRateSetOn(engineCalls(), k));
    }
    EXPECT_EQ(usedCount, 16);
    EXPECT_TRUE(host->warnings().empty());

    // Taken with the table full, so the comparison proves that the refused seventeenth assignment
    // changed nothing. The last result was 15, so the -1 must come from this message.
    const ModuleTables tables = ModuleTables::capture();
    clearEngineCalls();
    host->send(kMsgAssign, 99, 99);
    EXPECT_EQ(host->block().resultIndex, -1);
    EXPECT_EQ(host->warnings(), std::vector<std::string>{kTableFullText});
    EXPECT_TRUE(tables == ModuleTables::capture());
    EXPECT_TRUE(engineCalls().empty());
}

TEST_F(ModuleTest, RemovedSlotIsReusedWithItsDefaults) {
    // With all sixteen slots taken, the one removed below is the only free one, so the next
    // assignment has to return 3.
    for (int32_t k = 0; k < kAssignmentCount; ++k) host->send(kMsgAssign, 0, k);
    // Written straight into the tables, away from the defaults, so anything left over from the old
    // assignment would show after reuse.
    liveParams[3] = storedParams[3] = paramSet(1, 0, 0, 5000, 20000);
    trackLinkOn = 0;

    host->send(kMsgRemove, 3);
    EXPECT_EQ(usedCount, 15);
    EXPECT_EQ(trackLinkOn, 1);
    EXPECT_EQ(inUse[3], 0);

    clearEngineCalls();
    host->send(kMsgAssign, 8, 77);
    EXPECT_EQ(host->block().resultIndex, 3);
    // Semitones 12 and cents 100 are the neutral settings, which the panel shows as 0, so the
    // applied shifts must be 0 too.
    EXPECT_TRUE(liveParams[3] == paramSet(0, 12, 100, 10000, 10000));
    EXPECT_EQ(appliedSemitones[3], 0);
    EXPECT_EQ(appliedCents[3], 0);
    EXPECT_TRUE(sampleRateSetOn(engineCalls(), 3));
}

// It opens the panel: a Panel* suite, so it holds the display to itself.
using PanelOpeningTest = ModuleTest;

TEST_F(PanelOpeningTest, OpenPanelForAFreeSlotWarnsOnceAndRepairsIt) {
    host->send(kMsgOpenPanel, 5, 321, 0, 9);
    EXPECT_EQ(host->warnings(), std::vector<std::string>{kCorruptSlotText});
    EXPECT_EQ(inUse[5], 1);
    EXPECT_EQ(routeId[5], 321u);
    EXPECT_EQ(hostTag[5], 9);
    EXPECT_EQ(usedCount, 1);
    EXPECT_TRUE(sampleRateSetOn(engineCalls(), 5));

    clearEngineCalls();
    // The first message left slot 5 in use, so repeating it must neither warn, count the slot
    // again nor touch an engine. The warning list was not cleared, hence one entry and not none.
    host->send(kMsgOpenPanel, 5, 321, 0, 9);
    EXPECT_EQ(host->warnings().size(), 1u);
    EXPECT_EQ(usedCount, 1);
    EXPECT_TRUE(engineCalls().empty());
}

TEST_F(ModuleTest, IndicesOutsideTheTableChangeNothing) {
    // Slot 0 is occupied so that an index wrongly wrapped into the table, such as 16 to 0, would
    // have something to change.
    host->send(kMsgAssign, 0, 1);
    for (int32_t code : {kMsgOpenPanel, kMsgRemove, kMsgReapply, kMsgStartProcessing, kMsgStopProcessing}) {
        // -1 and 16 lie just outside the valid 0 to 15; the others are far out on either side.
        for (int32_t index : {-1, 16, 1000, INT32_MIN}) {
            SCOPED_TRACE(testing::Message() << code << " " << index);
            const ModuleTables tables = ModuleTables::capture();
            clearEngineCalls();
            host->block().runMode = 0;
            host->send(code, index, 1, 0, 2);
            EXPECT_TRUE(tables == ModuleTables::capture());
            EXPECT_TRUE(engineCalls().empty());
        }
    }
    EXPECT_TRUE(host->warnings().empty());
}

TEST_F(ModuleTest, ReapplyConfiguresAFreeSlotsEngineAndLeavesItFree) {
    // Slot 6 was never assigned: its engine is set up all the same, but the slot must not become
    // used or counted.
    host->send(kMsgReapply, 6);
    EXPECT_TRUE(sampleRateSetOn(engineCalls(), 6));
    EXPECT_EQ(inUse[6], 0);
    EXPECT_EQ(usedCount, 0);
}

TEST_F(ModuleTest, SampleRateAndAudioSettingReconfigureOnlySlotsInUseOnARealChange) {
    host->send(kMsgAssign, 0, 1);
    host->send(kMsgAssign, 0, 2);
    host->send(kMsgAssign, 0, 3);
    host->send(kMsgRemove, 1);  // slots 0 and 2 in use

    const struct {
        int32_t code, value;
        bool reconfigures;
        int32_t rateAfter;
    } cases[] = {
        {kMsgSampleRate, 44100, false, 44100},  // the rate in force
        {kMsgSampleRate, 48000, true, 48000},
        {kMsgSampleRate, 0, false, 48000},  // rates SoundTouch cannot take
        {kMsgSampleRate, -44100, false, 48000},
        {kMsgSampleRate, 192001, false, 48000},
        {kMsgSampleRate, 192000, true, 192000},
        {kMsgAudioSetting, 0, false, 192000},  // the value kept at FxInit
        {kMsgAudioSetting, 5, true, 192000},
        {kMsgAudioSetting, 5, false, 192000},
    };
    // The rows run in order on one module and build on each other: 0 must leave 48000 because the
    // row before set it, and the second 5 is no change only because the first was kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.value);
        clearEngineCalls();
        host->send(c.code, c.value);
        EXPECT_EQ(sampleRate, c.rateAfter);
        EXPECT_EQ(sampleRateSetOn(engineCalls(), 0), c.reconfigures);
        EXPECT_EQ(sampleRateSetOn(engineCalls(), 2), c.reconfigures);
        for (const EngineCall& call : engineCalls()) {
            // Checks calls of every kind, so any work on the removed slot 1 fails the test.
            EXPECT_TRUE(call.engine == 0 || call.engine == 2) << call.engine;
            // A changed audio setting sets the rate again, so the row with 5 expects 192000 here,
            // not 5.
            if (call.op == EngineOp::SampleRate) EXPECT_EQ(call.value, c.rateAfter);
        }
    }
}
