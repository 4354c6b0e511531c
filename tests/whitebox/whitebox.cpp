/*
 * Gives tests a view into the module by copying its global tables and logging its engine calls.
 * SetUp attaches the module to a new host and installs recordCall as the observer, after which
 * calls collect in recordedCalls in the order they happen. That list is shared by the tests and is
 * emptied by SetUp or clearEngineCalls.
 */
#include "whitebox/whitebox.h"

#include <cstring>

namespace {
std::vector<EngineCall> recordedCalls;
void recordCall(const EngineCall& call) { recordedCalls.push_back(call); }
}  // namespace

ModuleTables ModuleTables::capture() {
    ModuleTables t;
    // Zeroes any padding too, as operator== compares raw bytes and stray ones would make equal
    // tables differ.
    memset(&t, 0, sizeof t);
    memcpy(t.live, liveParams, sizeof t.live);
    memcpy(t.stored, storedParams, sizeof t.stored);
    memcpy(t.snapshot, snapshotParams, sizeof t.snapshot);
    memcpy(t.semis, appliedSemitones, sizeof t.semis);
    memcpy(t.cents, appliedCents, sizeof t.cents);
    memcpy(t.used, inUse, sizeof t.used);
    memcpy(t.tags, hostTag, sizeof t.tags);
    memcpy(t.routes, routeId, sizeof t.routes);
    t.count = usedCount;
    t.trackLink = trackLinkOn;
    t.runMode = hostRunMode;
    t.rate = sampleRate;
    t.audioSetting = hostAudioSetting;
    return t;
}

bool ModuleTables::operator==(const ModuleTables& other) const { return memcmp(this, &other, sizeof other) == 0; }

void ModuleTest::SetUp() {
    host = std::make_unique<FxHost>(hostOptions());
    host->attach(FxInit, FxMainHandler, FxProcessBuffer, FxChangePosition);
    recordedCalls.clear();
    // Set before init so that engine calls made during init are recorded as well.
    engineCallObserver = recordCall;
    host->init();
}

void ModuleTest::TearDown() {
    // The host goes first, so calls made while it is destroyed still reach the observer.
    host.reset();
    engineCallObserver = nullptr;
}

std::vector<EngineCall> ModuleTest::engineCalls() const { return recordedCalls; }

std::vector<EngineCall> ModuleTest::engineCallsOf(int32_t engine) const {
    std::vector<EngineCall> calls;
    for (const EngineCall& call : recordedCalls)
        if (call.engine == engine) calls.push_back(call);
    return calls;
}

void ModuleTest::clearEngineCalls() { recordedCalls.clear(); }

int ModuleTest::countCalls(EngineOp op) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const EngineCall& call : recordedCalls) n += call.op == op;
    return n;
}

ParamSet paramSet(int32_t bypass, int32_t semitones, int32_t cents, int32_t tempo, int32_t speed) {
    return ParamSet{bypass, semitones, cents, tempo, speed};
}

bool operator==(const ParamSet& a, const ParamSet& b) { return memcmp(&a, &b, sizeof a) == 0; }
