// The per-assignment parameter copies and their reset.
#include "host/assignments.h"
#include "panel/panel.h"
#include "params/paramset.h"

// Loading copies live to snapshot, then stored to live; the redraw and apply steps then act only
// on fields where live and snapshot differ.
ParamSet liveParams[kAssignmentCount];
ParamSet storedParams[kAssignmentCount];
ParamSet snapshotParams[kAssignmentCount];
int32_t appliedSemitones[kAssignmentCount];
int32_t appliedCents[kAssignmentCount];

void resetAssignments(int32_t index) {
    int32_t first = index;
    int32_t last = index;
    if (index == -1) {
        usedCount = 0;
        first = 0;
        last = kAssignmentCount - 1;
    } else if (inUse[index] && usedCount > 0) {
        // Counted down only while inUse is still set, so resetting a free slot leaves the count
        // alone.
        --usedCount;
    }
    const ParamSet defaults = defaultParams();
    for (int32_t i = first; i <= last; ++i) {
        hostTag[i] = kFreeHostTag;
        routeId[i] = kNoRoute;
        inUse[i] = 0;
        ++slotFrees[i];
        // snapshotParams and the applied pitch values keep their old contents; loadStoredParams
        // and configureEngine overwrite them.
        storedParams[i] = defaults;
        liveParams[i] = defaults;
    }
    panelSlotsFreed(first, last);
}
