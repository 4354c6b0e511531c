#include "params/automation.h"

#include "host/assignments.h"
#include "host/messages.h"
#include "host/module.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "params/engine.h"
#include "params/paramset.h"

namespace {

// argA names an assignment in use whose routeId the host gave in argB.
bool addressesSlotInUse() {
    const int32_t i = hostBlock->argA;
    return isAssignmentIndex(i) && inUse[i] && routeId[i] == static_cast<uint32_t>(hostBlock->argB);
}

// The assignments a message 100 or 102 covers: all with argA -1, else argA
// when its routeId matches. False when there are none.
bool messageRange(int32_t& first, int32_t& last) {
    const int32_t i = hostBlock->argA;
    if (i == -1) {
        first = 0;
        last = kAssignmentCount - 1;
        return true;
    }
    if (!isAssignmentIndex(i) || routeId[i] != static_cast<uint32_t>(hostBlock->argB)) return false;
    first = last = i;
    return true;
}

bool liveDiffersFromSnapshot(int32_t i, int32_t n) {
    return paramField(liveParams[i], n) != paramField(snapshotParams[i], n);
}

// Redraws parameter n of the shown assignment with value v.
void redrawField(int32_t n, int32_t value) {
    if (n == kParamBypass)
        drawBypassFace(value);
    else
        drawValueField(panelDC, n, value, true);
}

// Host values enter liveParams only through here.
void storeLiveParam(int32_t i, int32_t n, int32_t value) { paramField(liveParams[i], n) = clampParam(n, value); }

}  // namespace

// The panel's thread, from commitEdit and the Bypass button.
void reportParamEdit(int32_t assignment, int32_t param, int32_t value, int32_t lowest, int32_t highest) {
    if (!hostBlock->automationOn) {
        paramField(storedParams[assignment], param) = value;
        return;
    }
    hostBlock->autoPluginId = pluginId;
    hostBlock->autoAssignment = assignment;
    hostBlock->autoRouteId = static_cast<int32_t>(routeId[assignment]);
    hostBlock->autoParam = param;
    hostBlock->autoValue = value;
    hostBlock->autoMin = lowest;
    hostBlock->autoMax = highest;
    notifyHost(kNotifyAutomationEvent);
}

// The handlers below run on the host's message thread.

void loadStoredParams() {
    int32_t first, last;
    if (usedCount == 0 || !messageRange(first, last)) return;
    for (int32_t i = first; i <= last; ++i) {
        if (!inUse[i]) continue;
        snapshotParams[i] = liveParams[i];
        liveParams[i] = storedParams[i];
    }
}

void setLiveParam() {
    if (!addressesSlotInUse() || !isParamNumber(hostBlock->argC)) return;
    storeLiveParam(hostBlock->argA, hostBlock->argC, hostBlock->argE);
}

void redrawChangedParams() {
    int32_t first, last;
    if (usedCount == 0 || !messageRange(first, last)) return;
    for (int32_t i = first; i <= last; ++i) {
        if (!inUse[i] || !panelShows(i)) continue;
        for (int32_t n = 0; n < kParamCount; ++n)
            if (liveDiffersFromSnapshot(i, n)) redrawField(n, paramField(liveParams[i], n));
    }
}

// Each change's code 23 lets the host answer: one that frees the slot or
// shuts the module down ends the loop (panelLock and the engine are gone with message 1).
void applyChangedParams() {
    if (!addressesSlotInUse()) return;
    const AssignmentUse use = currentUse(hostBlock->argA);
    const int32_t i = use.index;
    for (int32_t n = 0; n < kParamCount && !useEnded(use); ++n) {
        if (!liveDiffersFromSnapshot(i, n)) continue;
        applyParams(i, n);
        if (panelShows(i)) redrawField(n, paramField(liveParams[i], n));
    }
}

void applyLiveParam() {
    if (!addressesSlotInUse() || !isParamNumber(hostBlock->argC)) return;
    storeLiveParam(hostBlock->argA, hostBlock->argC, hostBlock->argE);
    applyParams(hostBlock->argA, hostBlock->argC);
}

void redrawParam() {
    if (!addressesSlotInUse() || !panelShows(hostBlock->argA) || !isParamNumber(hostBlock->argC)) return;
    redrawField(hostBlock->argC, hostBlock->argE);
}
