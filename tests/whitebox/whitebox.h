#pragma once
// White-box fixture: the module's exports linked into the test executable,
// driven by the test host library, with every engine call recorded.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/assignments.h"
#include "host/exports.h"
#include "host/messages.h"
#include "host/module.h"
#include "params/engine.h"
#include "params/paramset.h"
#include "fxhost/fxhost.h"

// Everything the host messages may change, for "changes nothing" checks.
struct ModuleTables {
    ParamSet live[kAssignmentCount], stored[kAssignmentCount], snapshot[kAssignmentCount];
    int32_t semis[kAssignmentCount], cents[kAssignmentCount];
    int32_t used[kAssignmentCount], tags[kAssignmentCount];
    uint32_t routes[kAssignmentCount];
    int32_t count, trackLink, runMode, rate, audioSetting;
    static ModuleTables capture();
    bool operator==(const ModuleTables& other) const;
};

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual FxHostOptions hostOptions() const { return FxHostOptions(); }

    std::vector<EngineCall> engineCalls() const;  // since SetUp or the last clearEngineCalls
    std::vector<EngineCall> engineCallsOf(int32_t engine) const;
    void clearEngineCalls();
    int countCalls(EngineOp op) const;

    std::unique_ptr<FxHost> host;
};

ParamSet paramSet(int32_t bypass, int32_t semitones, int32_t cents, int32_t tempo, int32_t speed);
bool operator==(const ParamSet& a, const ParamSet& b);
