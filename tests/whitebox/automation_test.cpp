// Host automation: the inward messages 100 to 105 and reportParamEdit.
#include "params/automation.h"
#include "panel/panel.h"
#include "whitebox/whitebox.h"

namespace {
// Plays short sequences of host messages into the module and compares what comes out: the engine
// calls, the parameter notifications and the live values of one slot. The fixture first puts three
// slots on known routes and clears the records, so that only a test's own steps are counted. The
// table covers the message sequences. The two later tests check which slots a load for all
// touches, and whether an edit ends up in the stored values or in an event.
struct Step {
    // The gap between argC and argE is the fourth argument, which the loop sends as 0.
    int32_t code, argA, argB, argC, argE;
};

struct ExpectedCall {
    EngineOp op;
    double value;
};

struct AutomationCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<ExpectedCall> calls;
    // Counts kNotifyParamChanged alone; the loop passes over other notification codes.
    int paramNotifications;
    int32_t slot;  // whose liveParams are checked
    ParamSet live;
};

// In order: bypass, semitones, cents, tempo, speed. Semitones and cents are offset, so 12 and 100
// mean no shift; tempo and speed are hundredths of a percent, so 10000 is 100 %.
const ParamSet kDefaults = {0, 12, 100, 10000, 10000};
// Differs from kDefaults in all but bypass, so that loading it gives four differences: +2
// semitones, +20 cents, tempo +20 % and speed -10 %.
const ParamSet kStored1 = {0, 14, 120, 12000, 9000};

class AutomationTest : public ModuleTest {
protected:
    // Slots 0, 1 and 2 on routes 10, 11 and 12; slot 1's stored values differ from its live ones.
    void SetUp() override {
        ModuleTest::SetUp();
        for (int32_t route : {10, 11, 12}) host->send(kMsgAssign, 0, route);
        storedParams[1] = kStored1;
        // Cleared last, so that the three assignments above leave nothing in the counts.
        host->clearRecords();
        clearEngineCalls();
    }
};
}  // namespace

TEST_F(AutomationTest, InwardMessageSequences) {
    // Message 100 copies live to snapshot before it loads the stored values, and 103 applies where
    // live differs from snapshot. For slot 1 that gives two pitch calls, 2^(2/12) = 1.122462 with
    // the semitones alone and then 2^(2.2/12) = 1.135504 with the cents added. 103 leaves the
    // snapshot as it was, so a second 103 repeats its calls.
    const AutomationCase cases[] = {
        {"setLiveParam then applyChangedParams applies only the speed",
         {{100, 0, 10, 0, 0}, {101, 0, 10, 4, 15000}, {103, 0, 10, 0, 0}},
         {{EngineOp::RateChange, 50.0}}, 1, 0, {0, 12, 100, 10000, 15000}},
        {"applyChangedParams with nothing changed does nothing",
         {{100, 0, 10, 0, 0}, {103, 0, 10, 0, 0}}, {}, 0, 0, kDefaults},
        {"applyChangedParams again applies the same difference again",
         {{100, 0, 10, 0, 0}, {101, 0, 10, 3, 12000}, {103, 0, 10, 0, 0}, {103, 0, 10, 0, 0}},
         {{EngineOp::TempoChange, 20.0}, {EngineOp::TempoChange, 20.0}}, 2, 0, {0, 12, 100, 12000, 10000}},
        {"a bypass difference is reported but reaches no engine",
         {{100, 0, 10, 0, 0}, {101, 0, 10, 0, 1}, {103, 0, 10, 0, 0}}, {}, 1, 0, {1, 12, 100, 10000, 10000}},
        {"loadStoredParams for all loads the stored values", {{100, -1, 0, 0, 0}}, {}, 0, 1, kStored1},
        {"loadStoredParams with a wrong route does nothing", {{100, 1, 99, 0, 0}}, {}, 0, 1, kDefaults},
        {"applyChangedParams against the loaded snapshot applies every difference",
         {{100, 1, 11, 0, 0}, {103, 1, 11, 0, 0}},
         {{EngineOp::Pitch, 1.122462}, {EngineOp::Pitch, 1.135504}, {EngineOp::TempoChange, 20.0},
          {EngineOp::RateChange, -10.0}},
         4, 1, kStored1},
        {"applyLiveParam sets and applies one value", {{104, 0, 10, 3, 12000}},
         {{EngineOp::TempoChange, 20.0}}, 1, 0, {0, 12, 100, 12000, 10000}},
        {"applyLiveParam clamps a value from outside its range", {{104, 2, 12, 1, 99}},
         {{EngineOp::Pitch, 2.0}}, 1, 2, {0, 24, 100, 10000, 10000}},
        {"applyLiveParam with parameter 7 does nothing", {{104, 0, 10, 7, 1}}, {}, 0, 0, kDefaults},
        {"applyLiveParam with a wrong route does nothing", {{104, 0, 11, 3, 12000}}, {}, 0, 0, kDefaults},
        {"applyLiveParam for a free slot does nothing", {{104, 5, -1, 3, 12000}}, {}, 0, 5, kDefaults},
        {"setLiveParam clamps and applies nothing", {{101, 0, 10, 3, 999999}}, {}, 0, 0,
         {0, 12, 100, 20000, 10000}},
        {"setLiveParam with a bad parameter or index does nothing",
         {{101, 0, 10, 5, 1}, {101, 0, 10, -1, 1}, {101, 16, 10, 3, 6000}, {101, -1, 10, 3, 6000}}, {}, 0, 0,
         kDefaults},
        {"messages for no index or all where there is no form for all do nothing",
         {{103, -1, 10, 0, 0}, {104, -1, 10, 3, 6000}, {105, -1, 10, 3, 6000}, {102, 16, 10, 0, 0},
          {100, 40, 10, 0, 0}},
         {}, 0, 0, kDefaults},
        {"redraws with the panel closed change nothing",
         {{101, 0, 10, 4, 6000}, {102, -1, 0, 0, 0}, {102, 0, 10, 0, 0}, {105, 0, 10, 3, 7550}}, {}, 0, 0,
         {0, 12, 100, 10000, 6000}},
    };
    for (const AutomationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and runs TearDown after the body, so this order
        // keeps the pairs balanced while each case gets a fresh fixture.
        TearDown();
        SetUp();
        for (const Step& s : c.steps) host->send(s.code, s.argA, s.argB, s.argC, 0, s.argE);
        const std::vector<EngineCall> calls = engineCalls();
        // Must stop here on a mismatch, since the loop below indexes both lists by k.
        ASSERT_EQ(calls.size(), c.calls.size());
        for (size_t k = 0; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].op, c.calls[k].op) << k;
            EXPECT_NEAR(calls[k].value, c.calls[k].value, 1e-5) << k;
        }
        int paramNotifications = 0;
        for (const Notification& n : host->notifications()) paramNotifications += n.code == kNotifyParamChanged;
        EXPECT_EQ(paramNotifications, c.paramNotifications);
        EXPECT_TRUE(liveParams[c.slot] == c.live);
    }
}

TEST_F(AutomationTest, LoadStoredParamsSnapshotsExactlyTheSlotsInUse) {
    host->send(kMsgRemove, 0);
    host->send(kMsgRemove, 2);
    storedParams[0] = storedParams[2] = kStored1;  // free slots: untouched by message 100
    // Captured after the stored values are changed, so that a later difference can only come from
    // the message.
    const ModuleTables before = ModuleTables::capture();
    host->send(kMsgLoadStoredParams, -1);
    // The snapshot holds the live values from before the load, not the loaded ones.
    EXPECT_TRUE(snapshotParams[1] == kDefaults);
    EXPECT_TRUE(liveParams[1] == kStored1);
    for (int32_t i : {0, 2}) {
        EXPECT_TRUE(liveParams[i] == before.live[i]);
        EXPECT_TRUE(snapshotParams[i] == before.snapshot[i]);
    }
    EXPECT_TRUE(engineCalls().empty());
    EXPECT_TRUE(host->notifications().empty());

    // With the last slot gone, a load for all has nothing to act on and must leave every captured
    // table equal.
    host->send(kMsgRemove, 1);
    const ModuleTables empty = ModuleTables::capture();
    host->send(kMsgLoadStoredParams, -1);
    EXPECT_TRUE(empty == ModuleTables::capture());
}

TEST_F(AutomationTest, ReportParamEditStoresOrSendsAnEvent) {
    panelAssignment = 0;  // the edit's own assignment counts, not the one shown
    host->block().automationOn = 0;
    reportParamEdit(1, kParamTempo, 12000, 5000, 20000);
    EXPECT_EQ(storedParams[1].tempo, 12000);
    EXPECT_TRUE(host->notifications().empty());

    host->block().automationOn = 1;
    const struct {
        int32_t param, value, lowest, highest;
    } edits[] = {{kParamCents, 150, 0, 200}, {kParamBypass, 1, 0, 1}};
    for (const auto& e : edits) {
        host->clearRecords();
        // Taken for each edit, to show at the end that an edit sent as an event leaves the stored
        // set alone.
        const ParamSet stored = storedParams[1];
        reportParamEdit(1, e.param, e.value, e.lowest, e.highest);
        const std::vector<Notification> sent = host->notifications();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].code, kNotifyAutomationEvent);
        const AutomationEvent& ev = sent[0].event;
        EXPECT_EQ(ev.pluginId, host->block().pluginId);
        EXPECT_EQ(ev.assignment, 1);
        // Slot 1's route from SetUp; the slot shown on the panel, 0, would have given 10.
        EXPECT_EQ(ev.routeId, 11);
        EXPECT_EQ(ev.param, e.param);
        EXPECT_EQ(ev.value, e.value);
        EXPECT_EQ(ev.lowest, e.lowest);
        EXPECT_EQ(ev.highest, e.highest);
        EXPECT_TRUE(storedParams[1] == stored);
    }
}
